#pragma once

#include <vector>

// What a host's own event loop does on its main thread between the calls it makes into a plug-in, per
// system: on POSIX it watches the descriptors the plug-in registered (the X server's connection among
// them); on Windows it dispatches the thread's window messages, through which the framework's own
// messages arrive there.
namespace testing_support
{
// The descriptors among `fds` that are ready to read or have failed; none where there are no descriptors.
std::vector<int> readyDescriptors (const std::vector<int>& fds);

// Dispatches the window messages waiting for this thread (Windows); nothing elsewhere.
void dispatchWindowMessages();
} // namespace testing_support
