#pragma once

namespace dvx
{
// In the standalone app, the system's requests to end the app go through the framework's clean quit on the
// message thread, so every instance leaves the link on the way out: SIGTERM (what a desktop session sends at
// logout) as SIGINT on POSIX systems; closing the console, logging off and shutting down on Windows. Called
// on the message thread; safe to call more than once. One implementation per system
// (StandaloneSignalsPosix.cpp, StandaloneSignalsWindows.cpp).
void quitCleanlyWhenTheSessionEnds() noexcept;
} // namespace dvx
