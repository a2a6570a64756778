#pragma once

// Outside a standalone app the framework leaves Xlib's default error handler in place, which ends the
// process on any X error; on a bare X server without a window manager the framework asks for
// window-manager atoms that do not exist. Like a host, the tests ignore X errors instead. Windows has no
// such handler: nothing to do there.
namespace testing_support
{
void ignoreWindowSystemErrors();
} // namespace testing_support
