#pragma once

#include "host/clap/ClapAbi.h"

// The host side's window for CLAP editor tests, per system:
//   POSIX    plain Xlib (loaded at run time) on a connection of its own; like a real host it keeps X errors
//            from ending the process (see WindowSystemErrors.h);
//   Windows  a Win32 top-level window of the test thread, whose messages the test host dispatches.
namespace testing_support
{
// A window a host gives a plug-in editor as its parent.
class HostWindow
{
public:
    HostWindow (unsigned width, unsigned height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool isOpen() const noexcept { return open; }

    // The window API the plug-in is asked for on this system, and this window as that API hands it over.
    static const char* clapApi();
    clap_window_t clapWindow() const;

    // Windows directly inside this one.
    unsigned childCount();

private:
    struct Native;
    Native* native = nullptr;
    bool open = false;
};
} // namespace testing_support
