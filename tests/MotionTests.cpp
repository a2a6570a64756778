/*
 * Checks how a modulation source moves one entry of the rack frame or the output level, first in
 * the plain functions and then in the whole processor. motionValue turns the source (LFO, envelope
 * or sidechain) into a value m, applyMotionTarget applies m to the chosen entry within its range
 * and returns the output factor, and applyMotion does both. The follower is passed in by the
 * caller and updated in place, so its state lasts from one sub-block to the next. The later tests
 * drive the processor and derive the expected samples from the same rules, with sub-blocks of 32
 * samples.
 */
#include "MotionDuckFixture.h"
#include "support/AllocationGuard.h"
#include "support/ToneProbe.h"

#include <cmath>

using namespace motion_testing;

namespace
{
ParamBlock lfoBlock (int rate, float depth, int target)
{
    auto block = defaultParamBlock();
    block.modSrc = static_cast<float> (dvx::motion::lfo);
    block.modRate = static_cast<float> (rate);
    block.modDepth = depth;
    block.modTarget = static_cast<float> (target);
    return block;
}

// Every frame value but the one at `changed` (null: none) must be untouched.
void expectOnlyChanged (const RackParams& before, const RackParams& after, const float* changed,
                        const char* what)
{
    // Reads the frame as a flat array of numValues floats, so this holds only while RackParams is
    // made of floats and nothing else.
    const auto* a = reinterpret_cast<const float*> (&before);
    const auto* b = reinterpret_cast<const float*> (&after);
    for (int i = 0; i < RackParams::numValues; ++i)
    {
        // The address is compared within `after`, so `changed` has to point into that frame and
        // not into `before`.
        if (b + i != changed)
        {
            EXPECT_EQ (a[i], b[i]) << what << ": frame value " << i << " changed";
        }
    }
}
} // namespace

TEST (Motion, LfoFollowsTheSongPositionAndItsCycleLength)
{
    // One cycle per `mod_rate` length; the sine peaks a quarter of the way in and is 0 at each cycle start.
    struct Case
    {
        // An index into the list of cycle lengths. The expected m is depth x sin (2 pi x position
        // / length), with the position in beats: for rate 12 at 1.125 beats, 1.125 / 1.5 is 0.75
        // of a cycle, where the sine is -1.
        int rate;
        float depth;
        double position;
        float m;
    } cases[] = {
        { 3, 0.5f, 1.0, 0.5f },         // "1 bar": a quarter of a 4-beat cycle
        { 3, 0.5f, 3.0, -0.5f },        // three quarters
        { 3, -1.0f, 1.0, -1.0f },       // negative depth turns the swing over
        { 3, 1.0f, 0.0, 0.0f },         // cycle start
        { 3, 1.0f, 8.0, 0.0f },         // later cycle start
        { 3, 1.0f, -1.0, -1.0f },       // count-in: sin (2 pi x -0.25)
        { 3, 1.0f, -3.0, 1.0f },        // count-in, three quarters back
        { 0, 1.0f, 8.0, 1.0f },         // "8 bars": 32 beats
        { 5, 1.0f, 0.25, 1.0f },        // "1/4"
        { 8, 1.0f, 0.03125, 1.0f },     // "1/32"
        { 9, 1.0f, 1.0 / 6.0, 1.0f },   // "1/4 T": 2/3 beat
        { 11, 1.0f, 1.0 / 24.0, 1.0f }, // "1/16 T": 1/6 beat
        { 12, 1.0f, 1.125, -1.0f },     // "1/4 D": 1.5 beats
        { 13, 1.0f, 0.1875, 1.0f },     // "1/8 D": 0.75 beat
        { 20, 1.0f, 0.1875, 1.0f },     // rates above 13 clamp to "1/8 D"
        { -2, 1.0f, 8.0, 1.0f },        // rates below 0 clamp to "8 bars"
    };
    for (const auto& c : cases)
    {
        auto block = lfoBlock (c.rate, c.depth, dvx::motion::reverbMix);
        // A start value below the two peaks of 0.9 passed in: had the LFO run the follower, it
        // would have jumped to 0.9.
        float follower = 0.3f;
        const float m = dvx::motionValue (block, { c.position, 0.9f, 0.9f }, 0.5f, follower);
        EXPECT_NEAR (m, c.m, 1e-5f) << "rate " << c.rate << " at " << c.position;
        EXPECT_EQ (follower, 0.3f) << "the LFO leaves the follower alone";
    }
}

TEST (Motion, TargetsMoveTheirFrameEntryWithinItsRange)
{
    // m is scaled to the width of each range and the result is clamped. The 0 to 1 entries take m
    // as it is, the feedback 0.98 x m (0.5 + 0.245 = 0.745), the high EQ 36 x m (0.25 gives 9) and
    // the width 2 x m. The cutoff moves by a factor of 2^(5m): m = -0.2 halves 20000 to 10000, and
    // from 1000 at m = -1 the result of 31.25 is held at 500.
    struct Case
    {
        int target;
        float RackParams::*entry;
        float before, m, after;
    } cases[] = {
        { dvx::motion::distortionDrive, &RackParams::distDrive, 0.5f, 0.25f, 0.75f },
        { dvx::motion::distortionDrive, &RackParams::distDrive, 0.5f, 1.0f, 1.0f },
        { dvx::motion::shifterAmount, &RackParams::shiftAmt, 0.2f, -0.5f, 0.0f },
        { dvx::motion::chorusMix, &RackParams::chorMix, 0.5f, -0.25f, 0.25f },
        { dvx::motion::phaserMix, &RackParams::phasMix, 0.5f, 0.75f, 1.0f },
        { dvx::motion::delayMix, &RackParams::dlyMix, 0.3f, 0.1f, 0.4f },
        { dvx::motion::delayFeedback, &RackParams::dlyFb, 0.5f, 0.25f, 0.745f },
        { dvx::motion::delayFeedback, &RackParams::dlyFb, 0.5f, 1.0f, 0.98f },
        { dvx::motion::delayFeedback, &RackParams::dlyFb, 0.5f, -1.0f, 0.0f },
        { dvx::motion::reverbMix, &RackParams::revMix, 0.25f, 0.5f, 0.75f },
        { dvx::motion::reverbMix, &RackParams::revMix, 0.25f, -0.5f, 0.0f },
        { dvx::motion::reverbSize, &RackParams::revSize, 0.5f, 0.6f, 1.0f },
        { dvx::motion::eqHigh, &RackParams::eqHigh, 0.0f, 0.25f, 9.0f },
        { dvx::motion::eqHigh, &RackParams::eqHigh, 6.0f, 1.0f, 18.0f },
        { dvx::motion::eqHigh, &RackParams::eqHigh, 6.0f, -1.0f, -18.0f },
        { dvx::motion::stereoWidth, &RackParams::utilWidth, 1.0f, 0.25f, 1.5f },
        { dvx::motion::stereoWidth, &RackParams::utilWidth, 1.0f, -1.0f, 0.0f },
        { dvx::motion::stereoWidth, &RackParams::utilWidth, 1.0f, 1.0f, 2.0f },
        { dvx::motion::lowPass, &RackParams::utilLp, 20000.0f, 0.5f, 20000.0f },
        { dvx::motion::lowPass, &RackParams::utilLp, 20000.0f, -0.2f, 10000.0f },
        { dvx::motion::lowPass, &RackParams::utilLp, 20000.0f, -1.0f, 625.0f },
        { dvx::motion::lowPass, &RackParams::utilLp, 1000.0f, -1.0f, 500.0f },
        { dvx::motion::lowPass, &RackParams::utilLp, 1000.0f, 0.4f, 4000.0f },
    };
    for (const auto& c : cases)
    {
        RackParams frame = defaultParamBlock().rack;
        frame.utilOn = 1.0f; // the low-pass switch rule is covered on its own
        frame.*c.entry = c.before;
        const RackParams before = frame;

        EXPECT_EQ (dvx::applyMotionTarget (frame, c.target, c.m), 1.0f) << "target " << c.target;
        EXPECT_NEAR (frame.*c.entry, c.after, 1e-3f) << "target " << c.target << ", m " << c.m;
        expectOnlyChanged (before, frame, &(frame.*c.entry), "target");
    }
}

TEST (Motion, VolumeTargetGivesTheOutputFactorAndLeavesTheFrame)
{
    // The factor is 1 + m: 0.3 gives 1.3, and the ends -1 and 1 give silence and double level.
    struct Case
    {
        int target;
        float m, factor;
    } cases[] = {
        { dvx::motion::volume, 1.0f, 2.0f },
        { dvx::motion::volume, -1.0f, 0.0f },
        { dvx::motion::volume, 0.3f, 1.3f },
        { dvx::motion::volume, -0.5f, 0.5f },
        { 12, -1.0f, 1.0f },
        { -1, 1.0f, 1.0f }, // unknown targets change nothing
    };
    for (const auto& c : cases)
    {
        RackParams frame = defaultParamBlock().rack;
        const RackParams before = frame;
        EXPECT_FLOAT_EQ (dvx::applyMotionTarget (frame, c.target, c.m), c.factor) << c.target << ", " << c.m;
        expectOnlyChanged (before, frame, nullptr, "volume");
    }
}

TEST (Motion, LowPassSweepSwitchesTheUtilityOnOnlyWhileGoingDown)
{
    // "1/4" cycle, full depth, at the default 20 kHz cutoff with the Utility off.
    const auto block = lfoBlock (5, 1.0f, dvx::motion::lowPass);
    // The test rests on these defaults: with the Utility already on or a lower cutoff, the
    // expectations below would not hold.
    ASSERT_EQ (block.rack.utilOn, 0.0f);
    ASSERT_EQ (block.rack.utilLp, 20000.0f);

    int downwards = 0;
    for (int step = 0; step < 64; ++step)
    {
        const double position = step / 64.0;
        // A fresh frame for each step, since applyMotion writes into it and a switch or cutoff
        // left from the last step would blur the check.
        RackParams frame = block.rack;
        float follower = 0.0f;
        const float m = dvx::motionValue (block, { position, 0.0f, 0.0f }, 0.5f, follower);
        EXPECT_EQ (dvx::applyMotion (frame, block, { position, 0.0f, 0.0f }, 0.5f, follower), 1.0f);

        EXPECT_LE (frame.utilLp, 20000.0f) << "the cutoff only moves down from 20 kHz";
        // At step 48 the position is 0.75 and m is -1, so the cutoff is 20000 / 32 = 625.
        EXPECT_NEAR (frame.utilLp, m < 0.0f ? 20000.0f * std::exp2 (5.0f * m) : 20000.0f, 0.5f) << position;
        EXPECT_EQ (frame.utilOn, m < 0.0f ? 1.0f : 0.0f) << "at " << position << ", m " << m;
        downwards += m < 0.0f ? 1 : 0;
    }
    // The second half of the cycle; sin (pi) in single precision is a hair below 0 and counts as down.
    EXPECT_GE (downwards, 31);
    EXPECT_LE (downwards, 32);

    // The switch only ever turns the Utility on for the frame; it never turns it off.
    RackParams frame = block.rack;
    frame.utilOn = 1.0f;
    dvx::applyMotionTarget (frame, dvx::motion::lowPass, 0.5f);
    EXPECT_EQ (frame.utilOn, 1.0f);
}

TEST (Motion, SourceOffModulatesNothing)
{
    auto block = lfoBlock (3, 1.0f, dvx::motion::volume);
    // Source 0 is off. At position 1.0 a running LFO would be at its peak and double the output,
    // so the factor of 1 below shows that nothing ran.
    block.modSrc = 0.0f;
    RackParams frame = block.rack;
    const RackParams before = frame;
    float follower = 0.4f;
    EXPECT_EQ (dvx::applyMotion (frame, block, { 1.0, 0.9f, 0.9f }, 0.5f, follower), 1.0f);
    EXPECT_EQ (follower, 0.4f);
    expectOnlyChanged (before, frame, nullptr, "source off");
}

TEST (Motion, FollowerRisesAtOnceAndFallsByItsCoefficient)
{
    auto block = defaultParamBlock();
    block.modDepth = 1.0f;
    const float coef = 0.9f;

    // The follower becomes the larger of the new peak and its old value times the coefficient, and
    // m is twice that, capped at 1, times the depth. In the third case 0.2 x 0.9 = 0.18 beats a
    // peak of 0, so m is 0.36; in the second, 2 x 0.6 is capped to 1.
    struct Case
    {
        int source;
        float inputPeak, sidechainPeak, followerBefore, followerAfter, m;
    } cases[] = {
        { dvx::motion::envelope, 0.25f, 0.0f, 0.0f, 0.25f, 0.5f }, // steady 0.25 peak: u = 0.5
        { dvx::motion::envelope, 0.6f, 0.0f, 0.1f, 0.6f, 1.0f },   // 0.5 or more: full modulation
        { dvx::motion::envelope, 0.0f, 0.8f, 0.2f, 0.18f, 0.36f }, // falls; ignores the sidechain
        { dvx::motion::envelope, 0.1f, 0.0f, 0.2f, 0.18f, 0.36f }, // a peak below the fall is ignored
        { dvx::motion::sidechain, 0.8f, 0.3f, 0.0f, 0.3f, 0.6f },  // follows the sidechain only
        { dvx::motion::sidechain, 0.8f, 0.0f, 0.5f, 0.45f, 0.9f }, // no sidechain: F = 0, it decays
        { 7, 0.0f, 0.4f, 0.0f, 0.4f, 0.8f },                       // sources above 3 read the sidechain
    };
    for (const auto& c : cases)
    {
        block.modSrc = static_cast<float> (c.source);
        float follower = c.followerBefore;
        const float m = dvx::motionValue (block, { 0.0, c.inputPeak, c.sidechainPeak }, coef, follower);
        EXPECT_FLOAT_EQ (follower, c.followerAfter) << "source " << c.source << ", in " << c.inputPeak;
        EXPECT_FLOAT_EQ (m, c.m) << "source " << c.source << ", in " << c.inputPeak;
    }
}

TEST (Motion, PerBlockCoefficientsFollowTheSampleRate)
{
    // The coefficient is exp (-samples / (0.12 x rate)), a time constant of 120 ms: 48000 x 0.12 =
    // 5760. At twice the rate the same 32 samples last half as long, so the value lies nearer to
    // 1.
    EXPECT_FLOAT_EQ (dvx::followerCoefficient (32, 48000.0), std::exp (-32.0f / 5760.0f));
    EXPECT_NEAR (dvx::followerCoefficient (32, 48000.0), 0.99446, 1e-5);
    EXPECT_FLOAT_EQ (dvx::followerCoefficient (32, 96000.0), std::exp (-32.0f / 11520.0f));
    EXPECT_FLOAT_EQ (dvx::followerCoefficient (32, 44100.0), std::exp (-32.0f / 5292.0f));
}

TEST (Motion, SubBlockLengthIs32WhileMotionOrDuckIsActive)
{
    struct Case
    {
        float modSrc, duckOn, duckAmt;
        int prepared, expected;
    } cases[] = {
        { 0, 0, 0.6f, 512, 512 }, { 0, 0, 0.6f, 1024, 1024 }, { 1, 0, 0.6f, 512, 32 },
        { 2, 0, 0.6f, 512, 32 },  { 3, 0, 0.6f, 1024, 32 },   { 0, 1, 0.6f, 512, 32 },
        { 0, 1, 0.0f, 1024, 32 }, // DUCK with no amount still cuts the block
    };
    for (const auto& c : cases)
    {
        Driver d (sampleRate, c.prepared);
        d.h.set ("mod_src", c.modSrc);
        d.h.set ("duck_on", c.duckOn);
        d.h.set ("duck_amt", c.duckAmt);
        // One host block of 2048 is longer than either prepared length, so the processor has to
        // cut it itself: 4 pieces of 512, 2 of 1024 or 64 of 32. Each length divides it evenly, so
        // the last piece, the one read back below, has the full length.
        const auto out = d.run (2048, 0.5f, 2048);
        EXPECT_EQ (d.h.processor.getLastSubBlockLength(), c.expected)
            << "src " << c.modSrc << ", duck " << c.duckOn << ", amount " << c.duckAmt;
        // Every module is off and nothing targets the volume: unless DUCK dips, the level stays as it came.
        if (c.duckOn == 0.0f || c.duckAmt == 0.0f)
        {
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], 0.5f) << "sample " << i;
        }
    }
}

TEST (MotionDriver, VolumeRunsFromSilenceToDoubleThenTheClip)
{
    struct Case
    {
        double ppq;
        float input, expected;
    } cases[] = {
        { 1.0, 0.4f, 0.8f },                        // crest: C = 2 (+6 dB)
        { 1.0, 0.6f, 1.0f },                        // ... then the hard clip
        { 1.0, -0.7f, -1.0f }, { 3.0, 0.4f, 0.0f }, // trough: silence
        { 0.0, 0.4f, 0.4f },                        // cycle start: unity
        { 2.0, 0.4f, 0.4f },
    };
    for (const auto& c : cases)
    {
        Driver d;
        d.h.set ("mod_src", 1.0f);
        d.h.set ("mod_rate", 3.0f); // 1 bar
        d.h.set ("mod_depth", 1.0f);
        d.h.set ("mod_target", static_cast<float> (dvx::motion::volume));
        // Exactly one sub-block, so the LFO is read once at its start and the factor is the same
        // for all 32 samples. The transport plays, so the position comes from the play head: ppq 1
        // in a 4-beat cycle is the crest, and an input of 0.6 x 2 = 1.2 ends at the clip.
        const auto out = d.run (32, c.input, 32, 120.0, c.ppq, true);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (out[static_cast<size_t> (i)], c.expected, 1e-6f)
                << "ppq " << c.ppq << ", sample " << i;
    }
}

TEST (MotionDriver, LfoIsTakenAtEachSubBlockStartAndHeld)
{
    // "1/32" at 120 BPM is 3000 samples long, so consecutive sub-blocks clearly differ. The host blocks of
    // 100 samples cut the last sub-block of each short, and the own clock carries the position on.
    Driver d;
    d.h.set ("mod_src", 1.0f);
    d.h.set ("mod_rate", 8.0f);
    d.h.set ("mod_depth", 0.8f);
    d.h.set ("mod_target", static_cast<float> (dvx::motion::volume));
    d.h.playHead.set (120.0, 0.0, false);
    const auto out = d.run (1000, 0.5f, 100, 120.0, 0.0, false);

    for (int block = 0; block < 10; ++block)
        for (int i = 0; i < 100; ++i)
        {
            // The 32-sample grid starts again with each host block: sample 99 belongs to the piece
            // starting at 96, which has only 4 samples, and the next piece starts at 100, not at
            // 128.
            const int subStart = block * 100 + (i / 32) * 32;
            const float c =
                juce::jlimit (0.0f, 2.0f, 1.0f + 0.8f * dvx::lfoValue (subStart * beatsPerSample120, 8));
            ASSERT_NEAR (out[static_cast<size_t> (block * 100 + i)], 0.5f * c, 1e-5f)
                << "block " << block << ", sample " << i;
        }
    EXPECT_NE (out[31], out[32]);
    EXPECT_NE (out[99], out[100]);
}

TEST (MotionDriver, EnvelopeFollowerFallsByItsCoefficientPerSubBlock)
{
    // Envelope source, target "Volume" at depth 1: a steady peak of 0.25 gives u = 0.5, so C = 1.5.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Driver d (rate);
        d.h.set ("mod_src", 2.0f);
        d.h.set ("mod_depth", 1.0f);
        d.h.set ("mod_target", static_cast<float> (dvx::motion::volume));

        // The follower rises at once, so it is already at 0.25 when the last sample is read: 0.25
        // x 1.5 = 0.375.
        const auto loud = d.run (256, 0.25f, 64);
        EXPECT_FLOAT_EQ (d.h.processor.getMotionFollower(), 0.25f);
        EXPECT_NEAR (loud.back(), 0.375f, 1e-6f);

        // Written out here and not taken from followerCoefficient, so the processor itself is held
        // to the 120 ms constant at each rate.
        const float coef = std::exp (-32.0f / static_cast<float> (rate * 0.12));
        float expected = 0.25f;
        for (int subBlock = 0; subBlock < 40; ++subBlock)
        {
            // A run of 32 samples is one sub-block, so the follower falls by exactly one
            // coefficient each time. After 40 of them at 48 kHz it is at about 0.200.
            d.run (32, 0.0f, 32);
            expected *= coef;
            ASSERT_NEAR (d.h.processor.getMotionFollower(), expected, 1e-6f) << rate << " Hz, " << subBlock;
        }

        // Rises again at once.
        d.run (32, 0.3f, 32);
        EXPECT_FLOAT_EQ (d.h.processor.getMotionFollower(), 0.3f);
    }
}

TEST (MotionDriver, SidechainSourceReadsOnlyAnAvailableSidechain)
{
    // Without a sidechain bus Driver has no sidechain channel to fill, so it never calls this.
    const auto burst = [] (int channel, int) { return channel == 0 ? -0.3f : 0.1f; };

    // No sidechain bus: F = 0, the follower only decays, however loud the main input.
    {
        Driver d;
        d.h.set ("mod_src", 2.0f);
        d.run (32, 0.4f, 32);
        // The follower is first charged to 0.4 from the main input, then the source is switched.
        // The fall to about 0.3978 shows that the 0.9 now on the main input is not read.
        d.h.set ("mod_src", 3.0f);
        d.runWithSidechain (32, 0.9f, 32, burst);
        EXPECT_FLOAT_EQ (d.h.processor.getMotionFollower(), 0.4f * dvx::followerCoefficient (32, sampleRate));
    }

    struct Case
    {
        juce::AudioChannelSet layout;
        int loudChannel;
    } cases[] = {
        { juce::AudioChannelSet::mono(), 0 },
        { juce::AudioChannelSet::stereo(), 0 },
        { juce::AudioChannelSet::stereo(), 1 },
    };
    for (const auto& c : cases)
    {
        Driver d;
        d.enableSidechain (c.layout);
        // A failed ASSERT inside enableSidechain leaves only that helper, so the layout is checked
        // here before the test goes on.
        ASSERT_EQ (d.sidechainChannels(), c.layout.size());
        d.h.set ("mod_src", 3.0f);
        d.h.set ("mod_depth", 1.0f);
        d.h.set ("mod_target", static_cast<float> (dvx::motion::volume));
        const int loud = c.loudChannel;
        // The loud channel peaks at -0.35 and any other stays at 0.05, so the follower reaches
        // 0.35 only if the peak is taken by magnitude and across all sidechain channels. The
        // factor is then 1 + 2 x 0.35 = 1.7.
        const auto out = d.runWithSidechain (64, 0.2f, 64,
                                             [loud] (int ch, int i)
                                             { return ch == loud ? (i % 2 == 0 ? -0.35f : 0.1f) : 0.05f; });
        EXPECT_FLOAT_EQ (d.h.processor.getMotionFollower(), 0.35f)
            << c.layout.getDescription() << " " << loud;
        EXPECT_NEAR (out.back(), 0.2f * 1.7f, 1e-6f);
    }
}

TEST (MotionDriver, LowPassTargetSwitchesTheUtilityWithoutAClick)
{
    // "1/4", depth 0.5: each beat the sweep goes down (the Utility and its low-pass come on) and back. A
    // 100 Hz sine at 0.5 moves at most 0.0065 a sample; the switching must add no step of its own.
    testing_support::ProcessorHarness h;
    h.allModulesOff();
    h.set ("mod_src", 1.0f);
    h.set ("mod_rate", 5.0f);
    // At depth 0.5 the cutoff falls to 20000 x 2^-2.5, about 3536 Hz. That is far above the 100 Hz
    // tone, so the low-pass itself barely touches it.
    h.set ("mod_depth", 0.5f);
    h.set ("mod_target", static_cast<float> (dvx::motion::lowPass));

    const auto sine = testing_support::makeSine (4 * 24000, 100.0, sampleRate, 0.5f);
    float largestStep = 0.0f, previous = 0.0f;
    for (int start = 0; start < (int) sine.size(); start += 512)
    {
        const int n = std::min (512, (int) sine.size() - start);
        h.playHead.set (120.0, start * beatsPerSample120, true);
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, sine.data() + start, n);
        h.process (buffer);
        for (int i = 0; i < n; ++i)
        {
            // `previous` carries over from one host block to the next, so a step at a block
            // boundary counts too.
            largestStep = std::max (largestStep, std::abs (buffer.getSample (0, i) - previous));
            previous = buffer.getSample (0, i);
        }
    }
    EXPECT_LT (largestStep, 0.01f);
}

TEST (MotionDuck, NoAllocationWhileModulating)
{
    struct Case
    {
        float modSrc, modTarget, duckOn, duckSrc;
        bool sidechain;
    } cases[] = {
        { 1, dvx::motion::lowPass, 1, 1, false },       { 1, dvx::motion::volume, 1, 1, false },
        { 2, dvx::motion::reverbMix, 1, 0, true },      { 3, dvx::motion::eqHigh, 1, 0, true },
        { 3, dvx::motion::delayFeedback, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        testing_support::ProcessorHarness h;
        if (c.sidechain)
        {
            auto layout = h.processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (h.processor.setBusesLayout (layout));
            h.processor.prepareToPlay (sampleRate, 512);
        }
        h.set ("mod_src", c.modSrc);
        h.set ("mod_target", c.modTarget);
        h.set ("duck_on", c.duckOn);
        h.set ("duck_src", c.duckSrc);
        h.playHead.set (128.0, -0.25, true);

        const auto input = testing_support::makeNoise (c.sidechain ? 4 : 2, 512, 0.7f);
        // The first block runs outside the allocation scope, so only what later blocks allocate
        // fails the test.
        auto warmUp = input;
        h.process (warmUp);
        for (int block = 0; block < 20; ++block)
        {
            auto scratch = input; // copied before the audio-thread scope opens
            rt::ScopedAudioThread audio;
            h.process (scratch);
            ASSERT_EQ (audio.allocations(), 0) << "source " << c.modSrc << ", block " << block;
        }
    }
}
