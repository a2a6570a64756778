#include "BlockingPipe.h"

#include <windows.h>

namespace testing_support
{
// Named pipes live in the system's pipe namespace; the name carries the folder's so that tests running
// at once do not meet.
BlockingPipe::BlockingPipe (const juce::File& folder, const juce::String& name)
    : fullPath ("\\\\.\\pipe\\" + folder.getFileName() + "-" + name)
{
    const auto pipe = CreateNamedPipeW (fullPath.toWideCharPointer(), PIPE_ACCESS_DUPLEX,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                        PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ready = pipe != INVALID_HANDLE_VALUE;
    handle = ready ? pipe : nullptr;
}

BlockingPipe::~BlockingPipe()
{
    if (ready)
        CloseHandle (static_cast<HANDLE> (handle));
}

juce::StringArray devicePaths() { return { "\\\\.\\NUL" }; }
} // namespace testing_support
