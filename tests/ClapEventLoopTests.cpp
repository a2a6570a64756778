// Who runs the framework's messages (its timers, the link's exchange, the editor's repaints) for a CLAP
// instance, whatever event loop the host lends, and when the host is handed descriptors and timers: never
// before init has returned and the host has looked up the plug-in's extensions, and all of them back at
// destroy (on Windows none of them: the host's message loop runs the framework's messages there). The
// layer runs in-process so a test can post a message of its own.

#include "ClapTestSession.h"
#include "host/clap/ClapEventLoop.h"
#include "host/clap/ClapFactory.h"
#include "host/clap/ClapPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace clap_test;

namespace
{
enum class FirstCall
{
    onMainThread,
    activate
};

struct LoopCase
{
    const char* name;
    bool posixFd;
    bool timers;
    FirstCall firstCall = FirstCall::onMainThread;
};

const LoopCase loopCases[] {
    { "DescriptorsAndTimers", true, true },
    { "DescriptorsOnly", true, false },
    { "TimersOnly", false, true },
    { "Neither", false, false },
    { "DescriptorsAndTimersFromActivate", true, true, FirstCall::activate },
};

HostOptions optionsFor (const LoopCase& c)
{
    HostOptions options;
    options.posixFd = c.posixFd;
    options.timers = c.timers;
    return options;
}

struct ClapEventLoop : testing::TestWithParam<LoopCase>
{
};
std::string caseName (const testing::TestParamInfo<LoopCase>& point) { return point.param.name; }
} // namespace

TEST_P (ClapEventLoop, IsHandedToTheHostAfterInitAndTakenBackAtDestroy)
{
    const auto& c = GetParam();
    TestHost host (optionsFor (c));
    {
        ClapSession session (dvx::clap::pluginFactory(), host);
        ASSERT_TRUE (session.isReady());
        EXPECT_TRUE (host.fds.empty()) << "descriptors registered before the host could route them";
        EXPECT_TRUE (host.timers.empty()) << "a timer registered before the host could route it";

        if (c.firstCall == FirstCall::onMainThread)
            host.pump (session.get());
        else
            ASSERT_TRUE (session.activate (48000.0, 256));

        // Where the framework's loop runs through descriptors (not on Windows, where the host's own
        // message loop dispatches the framework's messages).
        const bool offered = dvx::clap::HostEventLoop::offersHostLoopExtensions;
        EXPECT_EQ (! host.fds.empty(), c.posixFd && offered)
            << "the framework's descriptors go to the host's reactor";
        EXPECT_EQ (host.timers.size(), c.timers && ! c.posixFd && offered ? 1u : 0u)
            << "a host without a reactor polls them from one timer";
    }
    EXPECT_TRUE (host.fds.empty()) << "descriptors left with the host after destroy";
    EXPECT_TRUE (host.timers.empty()) << "a timer left with the host after destroy";
    EXPECT_TRUE (host.breaches.empty());
}

TEST_P (ClapEventLoop, RunsTheFrameworksMessagesAndTheirEditsReachTheHost)
{
    TestHost host (optionsFor (GetParam()));
    ClapSession session (dvx::clap::pluginFactory(), host);
    ASSERT_TRUE (session.isReady());
    host.pump (session.get());

    // What the editor does on the message thread when the user picks a delay mode.
    auto& processor = *dvx::clap::ClapPlugin::from (session.get())->getProcessor();
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync (
        [&]
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                    ranged != nullptr && ranged->paramID == "fxM_dly_mode")
                {
                    ranged->beginChangeGesture();
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (2.0f));
                    ranged->endChangeGesture();
                }
            delivered = true;
        });

    // Whatever drives the loop, a posted message arrives; a generous bound only ends a failing run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! delivered && std::chrono::steady_clock::now() < giveUp)
    {
        host.pump (session.get());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (delivered);

    OutputEvents out;
    session.params->flush (session.get(), InputEvents().get(), out.get());
    const auto id = session.idOf ("fxM_dly_mode");
    const std::vector<OutputEvents::Event> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 },
                                                      { CLAP_EVENT_PARAM_VALUE, id, 2.0 },
                                                      { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (out.events, expected);
}

INSTANTIATE_TEST_SUITE_P (HostLoops, ClapEventLoop, testing::ValuesIn (loopCases), caseName);
