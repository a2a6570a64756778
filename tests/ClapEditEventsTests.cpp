// Edits made inside the plug-in (its editor, undo, chain loads) reach a CLAP host as gesture and value
// events, and changes that came from the host never come back as edits. The layer runs in-process here so
// a test can make the edits an editor makes.

#include "ClapTestSession.h"
#include "core/DravixFxProcessor.h"
#include "host/clap/ClapFactory.h"
#include "host/clap/ClapPlugin.h"

#include <gtest/gtest.h>

using namespace clap_test;

namespace
{
// Holds a fake host and a session on the plug-in made by the linked-in factory. Sharing the
// process lets a test reach the processor behind the CLAP interface and edit it directly.
struct ClapEdits : testing::Test
{
    ClapEdits()
        : session (dvx::clap::pluginFactory(), host)
    {
    }

    juce::AudioProcessor& processor() { return *dvx::clap::ClapPlugin::from (session.get())->getProcessor(); }

    // What a knob's attachment does when the user drags it to `plain`.
    void userDrags (const juce::String& id, std::initializer_list<float> plainValues)
    {
        auto* p = findParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The gesture calls enclose the values, and each one must come out as an event of its own
        // in this order. The values are given in plain units and normalised for the parameter.
        p->beginChangeGesture();
        for (float v : plainValues)
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    // Searches by id and gives null for an unknown one, so callers check the result before use.
    juce::RangedAudioParameter* findParameter (const juce::String& id)
    {
        for (auto* p : processor().getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->paramID == id)
                return ranged;
        return nullptr;
    }

    // Declared before session, which is built with it. Destruction runs in reverse, so the plug-in
    // is gone before its host.
    TestHost host;
    ClapSession session;
};

using Event = OutputEvents::Event;
} // namespace

TEST_F (ClapEdits, EditorEditReachesTheHostAsGestureAndValuesDuringProcessing)
{
    ASSERT_TRUE (session.isReady());
    ASSERT_TRUE (session.activate (48000.0, 256));
    const auto id = session.idOf ("fxM_rev_mix");

    userDrags ("fxM_rev_mix", { 0.4f, 0.55f });
    // A flush is requested even though the plug-in is active, yet here the edits leave with the
    // next audio block.
    EXPECT_GE (host.flushRequests, 1);

    OutputEvents out;
    auto audio = makeSine (256, 48000.0, 220.0, 0.3f);
    session.process (audio, nullptr, nullptr, &out);

    const std::vector<Event> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 },
                                        { CLAP_EVENT_PARAM_VALUE, id, 0.4 },
                                        { CLAP_EVENT_PARAM_VALUE, id, 0.55 },
                                        { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (out.events, expected);

    // A fresh list for a second block: anything in it would mean the first block had not emptied
    // the queue.
    OutputEvents later;
    session.process (audio, nullptr, nullptr, &later);
    EXPECT_TRUE (later.events.empty()) << "edits are sent once";
}

TEST_F (ClapEdits, EditWhileInactiveGoesOutThroughARequestedFlush)
{
    ASSERT_TRUE (session.isReady());
    // Earlier steps may already have asked for a flush, so only an increase over this count proves
    // that the edit did.
    const int requestsBefore = host.flushRequests;
    userDrags ("fxM_dly_mode", { 2.0f });
    EXPECT_GT (host.flushRequests, requestsBefore);

    OutputEvents out;
    // The temporary event list lives until the end of this full expression, long enough for the
    // call that uses it.
    session.params->flush (session.get(), InputEvents().get(), out.get());
    const auto id = session.idOf ("fxM_dly_mode");
    const std::vector<Event> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 },
                                        { CLAP_EVENT_PARAM_VALUE, id, 2.0 }, // a choice travels as its index
                                        { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 } };
    EXPECT_EQ (out.events, expected);
}

TEST_F (ClapEdits, EditsTheHostCannotTakeYetWaitInOrder)
{
    ASSERT_TRUE (session.isReady());
    userDrags ("input", { 3.0f });

    // Accepts two events and refuses the next. The edit makes three, begin, value and end, so the
    // end must wait for the second flush, with nothing lost or sent twice.
    OutputEvents two (2);
    session.params->flush (session.get(), InputEvents().get(), two.get());
    OutputEvents rest;
    session.params->flush (session.get(), InputEvents().get(), rest.get());

    ASSERT_EQ (two.events.size(), 2u);
    EXPECT_EQ (two.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (two.events[1].type, CLAP_EVENT_PARAM_VALUE);
    ASSERT_EQ (rest.events.size(), 1u);
    EXPECT_EQ (rest.events[0].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F (ClapEdits, HostChangesAreHeardByTheProcessorButNeverEchoed)
{
    ASSERT_TRUE (session.isReady());
    auto* mix = findParameter ("fxM_dly_mix");
    ASSERT_NE (mix, nullptr);

    OutputEvents whileInactive;
    // First path for a host change: the plug-in is not active yet. The second, further down, goes
    // through an audio block. Neither may produce output events.
    session.apply ({ { "fxM_dly_mix", 0.8f } }, &whileInactive);
    EXPECT_NEAR (mix->convertFrom0to1 (mix->getValue()), 0.8f, 1e-6);

    ASSERT_TRUE (session.activate (48000.0, 128));
    InputEvents in;
    // Time 0 puts the change at the first sample of the block.
    in.addParamValue (0, session.idOf ("fxM_dly_mix"), hostValueFor ("fxM_dly_mix", 0.1f));
    OutputEvents whileProcessing;
    auto audio = makeSine (128, 48000.0, 220.0, 0.3f);
    session.process (audio, nullptr, &in, &whileProcessing);

    // The value is read from the parameter tree this time, as that is what the audio code uses.
    // Checking the parameter object alone would not show that the tree was updated.
    auto* dravix = dynamic_cast<DravixFxProcessor*> (&processor());
    ASSERT_NE (dravix, nullptr);
    EXPECT_NEAR (dravix->parameters.getRawParameterValue ("fxM_dly_mix")->load(), 0.1f, 1e-6)
        << "the block driver reads the parameter tree's values";

    EXPECT_TRUE (whileInactive.events.empty());
    EXPECT_TRUE (whileProcessing.events.empty());
}
