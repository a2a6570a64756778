#include "ClapHostWindow.h"
#include "WindowSystemErrors.h"

#include <dlfcn.h>

namespace testing_support
{
namespace
{
void* xlib() noexcept
{
    static void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib;
}

template <typename Fn>
void load (Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn> (xlib() != nullptr ? dlsym (xlib(), name) : nullptr);
}
} // namespace

struct HostWindow::Native
{
    void* display = nullptr;
    unsigned long window = 0;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*defaultRoot) (void*) = nullptr;
    unsigned long (*createWindow) (void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                   unsigned long, unsigned long) = nullptr;
    int (*destroyWindow) (void*, unsigned long) = nullptr;
    int (*mapWindow) (void*, unsigned long) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                      unsigned*) = nullptr;
    int (*xfree) (void*) = nullptr;
};

HostWindow::HostWindow (unsigned width, unsigned height)
    : native (new Native())
{
    ignoreWindowSystemErrors();
    auto& x = *native;
    load (x.openDisplay, "XOpenDisplay");
    load (x.closeDisplay, "XCloseDisplay");
    load (x.defaultRoot, "XDefaultRootWindow");
    load (x.createWindow, "XCreateSimpleWindow");
    load (x.destroyWindow, "XDestroyWindow");
    load (x.mapWindow, "XMapWindow");
    load (x.sync, "XSync");
    load (x.queryTree, "XQueryTree");
    load (x.xfree, "XFree");
    if (x.openDisplay == nullptr || x.xfree == nullptr)
        return;

    x.display = x.openDisplay (nullptr);
    if (x.display == nullptr)
        return;
    x.window = x.createWindow (x.display, x.defaultRoot (x.display), 0, 0, width, height, 0, 0, 0);
    x.mapWindow (x.display, x.window);
    x.sync (x.display, 0);
    open = x.window != 0;
}

HostWindow::~HostWindow()
{
    if (native->display != nullptr)
    {
        native->destroyWindow (native->display, native->window);
        native->closeDisplay (native->display);
    }
    delete native;
}

const char* HostWindow::clapApi() { return CLAP_WINDOW_API_X11; }

clap_window_t HostWindow::clapWindow() const
{
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = native->window;
    return window;
}

unsigned HostWindow::childCount()
{
    if (! open)
        return 0;
    native->sync (native->display, 0);
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (native->queryTree (native->display, native->window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        native->xfree (children);
    return count;
}
} // namespace testing_support
