#pragma once

namespace dvx
{
// In the standalone app, SIGTERM (what a desktop session sends at logout) ends the app the way SIGINT
// does: through the framework's clean quit, so every instance leaves the link on the way out. Safe to
// call more than once; does nothing while SIGINT still has its default action.
void quitOnTerminateAsOnInterrupt() noexcept;
} // namespace dvx
