// The editor through the CLAP gui extension: embedded into a host's window (X11, or Win32 on Windows),
// sized, scaled, hidden and destroyed, with the framework's event loop running from the host's reactor,
// from its timer, or, in a host that lends neither, from the plug-in's own message thread (on Windows from
// the host's own message loop, whatever the host lends).

#include "ClapTestSession.h"
#include "host/clap/ClapEventLoop.h"
#include "support/ClapHostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace clap_test;
using testing_support::HostWindow;

namespace
{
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
    HostWindow hostWindow (2400, 1800);
    ASSERT_TRUE (hostWindow.isOpen()) << "no display";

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

    const char* const nativeApi = HostWindow::clapApi();
    EXPECT_TRUE (gui->is_api_supported (p, nativeApi, false));
    EXPECT_FALSE (gui->is_api_supported (p, nativeApi, true)) << "no floating window";
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, nativeApi);
    EXPECT_FALSE (floating);

    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (p, &width, &height)) << "no size before create";
    ASSERT_TRUE (gui->create (p, nativeApi, false));
    EXPECT_EQ (! host.fds.empty(), loop.posixFd && dvx::clap::HostEventLoop::offersHostLoopExtensions)
        << "create hands the host the framework's descriptors";
    EXPECT_FALSE (gui->create (p, nativeApi, false)) << "one editor at a time";
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    const auto window = hostWindow.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    EXPECT_TRUE (gui->show (p));
    pumpFor (host, p, 200);

    EXPECT_EQ (hostWindow.childCount(), 1u) << "the editor's window is not inside the host's";

    // Scale: the window grows with the host's scale.
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE (gui->get_size (p, &scaledWidth, &scaledHeight));
    EXPECT_NEAR (scaledWidth, 2.0 * width, 2.0);
    EXPECT_NEAR (scaledHeight, 2.0 * height, 2.0);
    ASSERT_TRUE (gui->set_scale (p, 1.0));
    ASSERT_TRUE (gui->get_size (p, &scaledWidth, &scaledHeight));
    EXPECT_EQ (scaledWidth, width);

    // Resizing follows the editor: a size it cannot take is refused, one it can take is taken as adjusted.
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    const bool resizable = gui->can_resize (p);
    EXPECT_EQ (hints.can_resize_horizontally, resizable);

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
        EXPECT_FALSE (gui->set_size (p, width + 120, height + 80));
        EXPECT_TRUE (gui->set_size (p, width, height));
    }

    EXPECT_TRUE (gui->hide (p));
    gui->destroy (p);
    pumpFor (host, p, 50);
    EXPECT_EQ (hostWindow.childCount(), 0u) << "the editor's window outlived destroy";

    // A new editor can follow.
    ASSERT_TRUE (gui->create (p, nativeApi, false));
    ASSERT_TRUE (gui->set_parent (p, &window));
    pumpFor (host, p, 50);
    gui->destroy (p);
}

INSTANTIATE_TEST_SUITE_P (HostLoops, ClapGui, testing::ValuesIn (hostLoops), loopName);
