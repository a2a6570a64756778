// The editor through the CLAP gui extension: embedded into a host's X11 window, sized, scaled, hidden
// and destroyed, with the framework's event loop running from the host's reactor, from its timer, or,
// in a host that lends neither, from the plug-in's own message thread.

#include "ClapTestSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <thread>

using namespace clap_test;

namespace
{
// The host side's window, made with plain Xlib (loaded at run time) on a connection of its own. Like a
// real host it keeps X errors from ending the process: on a bare X server without a window manager the
// framework asks for window-manager atoms that do not exist.
class HostWindow
{
public:
    HostWindow (unsigned width, unsigned height)
    {
        lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        // Leaves display null, so isOpen reports false and the test stops there.
        if (lib == nullptr)
            return;
        int (*setErrorHandler) (int (*) (void*, void*)) = nullptr;
        load (setErrorHandler, "XSetErrorHandler");
        // Xlib keeps one error handler per process, not per connection, so this also covers errors
        // on the framework's own connection. A lambda without captures converts to the plain
        // function pointer that Xlib expects.
        setErrorHandler ([] (void*, void*) { return 0; });
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (defaultRoot, "XDefaultRootWindow");
        load (createWindow, "XCreateSimpleWindow");
        load (destroyWindow, "XDestroyWindow");
        load (mapWindow, "XMapWindow");
        load (sync, "XSync");
        load (queryTree, "XQueryTree");
        load (xfree, "XFree");

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;
        window = createWindow (display, defaultRoot (display), 0, 0, width, height, 0, 0, 0);
        mapWindow (display, window);
        // Waits until the server has handled the requests. The window's id is about to be used
        // over another connection, where it must already be valid.
        sync (display, 0);
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            destroyWindow (display, window);
            closeDisplay (display);
        }
    }

    bool isOpen() const { return display != nullptr && window != 0; }
    unsigned long handle() const { return window; }

    unsigned childCount()
    {
        // A round trip to the server before asking, so the answer reflects requests sent earlier
        // on this connection.
        sync (display, 0);
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // Counts direct children only, and a failed query counts as none.
        if (queryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        // Xlib allocates the list and leaves it null when there are no children. It has to be
        // released with Xlib's own function.
        if (children != nullptr)
            xfree (children);
        return count;
    }

private:
    template <typename Fn>
    void load (Fn& fn, const char* name)
    {
        // The type comes from the pointer passed in, and dlsym cannot check it against the real
        // function.
        fn = reinterpret_cast<Fn> (dlsym (lib, name));
    }

    void* lib = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
    // These signatures repeat Xlib's with void* for the display and unsigned long for window ids,
    // so no X11 header is needed. They must match the C functions exactly, as the compiler has
    // nothing to compare them with.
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

const clap_plugin_factory_t& factory()
{
    // Loaded on first use and kept until the process ends, because the factory and the plug-ins it
    // makes point into the module's code.
    static ClapModule module (OSTREL_CLAP_MODULE);
    return *module.getFactory();
}

// Runs the host's loop in 5 ms steps, so 200 ms means 40 pumps. The time spent in the pumps comes
// on top.
void pumpFor (TestHost& host, const clap_plugin_t* plugin, int milliseconds)
{
    for (int t = 0; t < milliseconds; t += 5)
    {
        host.pump (plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

struct HostLoop
{
    const char* name;
    bool posixFd;
    bool timers;
};

// The four combinations of what a host can lend. The test runs once for each and must give the
// same editor every time.
const HostLoop hostLoops[] {
    { "DescriptorsAndTimers", true, true },
    { "DescriptorsOnly", true, false },
    { "TimersOnly", false, true },
    { "Neither", false, false },
};

struct ClapGui : testing::TestWithParam<HostLoop>
{
};
std::string loopName (const testing::TestParamInfo<HostLoop>& point) { return point.param.name; }
} // namespace

TEST_P (ClapGui, EditorEmbedsInTheHostWindowAndFollowsItsSizeAndScale)
{
    // Declared before the session, so it is destroyed after it and the editor never outlives its
    // parent window.
    HostWindow hostWindow (2400, 1800);
    ASSERT_TRUE (hostWindow.isOpen()) << "no X display";

    const auto& loop = GetParam();
    HostOptions options;
    options.posixFd = loop.posixFd;
    options.timers = loop.timers;
    TestHost host (options);
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto* p = session.get();
    const auto* gui = extensionOf<clap_plugin_gui_t> (p, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true)) << "no floating window";
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (p, &width, &height)) << "no size before create";
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    // Checked without a pump in between, so the descriptors must be registered by the time create
    // returns.
    EXPECT_EQ (! host.fds.empty(), loop.posixFd) << "create hands the host the framework's descriptors";
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = hostWindow.handle();
    ASSERT_TRUE (gui->set_parent (p, &window));
    EXPECT_TRUE (gui->show (p));
    // Window requests pass through the X server and the framework's loop, so the host has to run
    // for a while before the child can be counted.
    pumpFor (host, p, 200);

    EXPECT_EQ (hostWindow.childCount(), 1u) << "the editor's window is not inside the host's";

    // Scale: the window grows with the host's scale.
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE (gui->get_size (p, &scaledWidth, &scaledHeight));
    // Two pixels of tolerance leave room for rounding while scaling.
    EXPECT_NEAR (scaledWidth, 2.0 * width, 2.0);
    EXPECT_NEAR (scaledHeight, 2.0 * height, 2.0);
    // Back at scale 1 the width must be exactly the first one, so scaling up and down leaves no
    // drift. The checks below build on that size.
    ASSERT_TRUE (gui->set_scale (p, 1.0));
    ASSERT_TRUE (gui->get_size (p, &scaledWidth, &scaledHeight));
    EXPECT_EQ (scaledWidth, width);

    // Resizing follows the editor: a size it cannot take is refused, one it can take is taken as adjusted.
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    // The test does not assume whether the editor can be resized. It asks once and then holds the
    // hints, adjust_size and set_size to that answer.
    const bool resizable = gui->can_resize (p);
    EXPECT_EQ (hints.can_resize_horizontally, resizable);

    // adjust_size may change both numbers in place, so the size set and then expected below is the
    // adjusted one, not necessarily 120 and 80 more.
    uint32_t wantedWidth = width + 120, wantedHeight = height + 80;
    EXPECT_EQ (gui->adjust_size (p, &wantedWidth, &wantedHeight), resizable);
    if (resizable)
    {
        ASSERT_TRUE (gui->set_size (p, wantedWidth, wantedHeight));
        pumpFor (host, p, 50);
        uint32_t nowWidth = 0, nowHeight = 0;
        ASSERT_TRUE (gui->get_size (p, &nowWidth, &nowHeight));
        EXPECT_EQ (nowWidth, wantedWidth);
        EXPECT_EQ (nowHeight, wantedHeight);
    }
    else
    {
        // A fixed editor refuses a different size but accepts the one it already has.
        EXPECT_FALSE (gui->set_size (p, width + 120, height + 80));
        EXPECT_TRUE (gui->set_size (p, width, height));
    }

    EXPECT_TRUE (gui->hide (p));
    gui->destroy (p);
    // Gives the removal time to reach the server before the children are counted again.
    pumpFor (host, p, 50);
    EXPECT_EQ (hostWindow.childCount(), 0u) << "the editor's window outlived destroy";

    // A new editor can follow.
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (p, &window));
    pumpFor (host, p, 50);
    gui->destroy (p);
}

INSTANTIATE_TEST_SUITE_P (HostLoops, ClapGui, testing::ValuesIn (hostLoops), loopName);
