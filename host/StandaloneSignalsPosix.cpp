#if ! defined(_WIN32)

#include "StandaloneSignals.h"

#include <csignal>

namespace dvx
{
namespace
{
// The handler SIGINT had when SIGTERM was routed to it. The framework's handler only records the
// break for its message loop, which then quits, so calling it from here is as safe as SIGINT itself.
void (*volatile interruptHandler) (int) = nullptr;

void onTerminate (int) { interruptHandler (SIGINT); }
} // namespace

// SIGTERM goes to the handler the framework gave SIGINT; while SIGINT keeps its default action, nothing
// changes.
void quitCleanlyWhenTheSessionEnds() noexcept
{
    struct sigaction interrupt
    {
    };
    if (sigaction (SIGINT, nullptr, &interrupt) != 0 || (interrupt.sa_flags & SA_SIGINFO) != 0
        || interrupt.sa_handler == SIG_DFL || interrupt.sa_handler == SIG_IGN)
        return;

    interruptHandler = interrupt.sa_handler;

    struct sigaction terminate
    {
    };
    terminate.sa_handler = onTerminate;
    sigemptyset (&terminate.sa_mask);
    terminate.sa_flags = 0; // no restart: a wait of the message loop returns at once
    sigaction (SIGTERM, &terminate, nullptr);
}
} // namespace dvx

#endif
