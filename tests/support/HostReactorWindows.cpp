#include "HostReactor.h"

#include <windows.h>

namespace testing_support
{
std::vector<int> readyDescriptors (const std::vector<int>&) { return {}; }

void dispatchWindowMessages()
{
    // Bounded, as a host's loop is between its own duties.
    MSG message;
    for (int i = 0; i < 256 && PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE); ++i)
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
}
} // namespace testing_support
