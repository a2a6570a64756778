#include "MotionDuckFixture.h"

#include <cmath>

using namespace motion_testing;

namespace
{
constexpr int beat = 24000; // samples per quarter note at 120 BPM and 48 kHz

// DUCK on, every beat (or the sidechain), with the given amount and release.
void duckEveryBeat (Driver& d, float amount, float release, bool everyBeat = true)
{
    d.h.set ("duck_on", 1.0f);
    d.h.set ("duck_src", everyBeat ? 1.0f : 0.0f);
    d.h.set ("duck_amt", amount);
    d.h.set ("duck_rel", release);
}

// The samples of [from, to) whose output equals the fully ducked level.
std::vector<int> heldSamples (const std::vector<float>& out, float heldLevel, int from, int to)
{
    std::vector<int> held;
    for (int i = from; i < to; ++i)
        if (out[static_cast<size_t> (i)] == heldLevel)
            held.push_back (i);
    return held;
}
} // namespace

TEST (Duck, EveryBeatHolds480SamplesThenReleases)
{
    struct Case
    {
        float amount, release;
    } cases[] = { { 0.6f, 0.25f }, { 1.0f, 0.03f }, { 0.3f, 1.0f } };

    for (const auto& c : cases)
    {
        Driver d;
        duckEveryBeat (d, c.amount, c.release);
        const auto out = d.run (beat + 2000, 0.5f, 512, 120.0, 0.0, false); // the own clock from 0
        const float held = out[0];
        EXPECT_NEAR (held, 0.5f * (1.0f - c.amount), 1e-6f);

        // The first 2 % of each beat: a flat run of 480 samples, starting within a sample of the beat
        // (the running clock may put the beat's first sample a hair before it).
        for (int start : { 0, beat })
        {
            const auto run = heldSamples (out, held, juce::jmax (0, start - 10), start + 1000);
            ASSERT_EQ (run.size(), 480u) << "beat at " << start << ", amount " << c.amount;
            EXPECT_LE (std::abs (run.front() - start), 1);
            EXPECT_EQ (run.back() - run.front(), 479) << "the held run must be contiguous";
        }

        // After the hold the level recovers with the release time constant (its single-precision
        // coefficient is stepped once per sample).
        const double coef = dvx::duckReleaseCoefficient (c.release, sampleRate);
        EXPECT_NEAR (std::log (coef) * c.release * sampleRate, -1.0, 2e-3);
        for (int i : { 480, 481, 600, 2000, 12000, beat - 1 })
        {
            const double env = std::pow (coef, i - 479);
            EXPECT_NEAR (out[static_cast<size_t> (i)], 0.5 * (1.0 - c.amount * env), 2e-5)
                << "sample " << i << ", release " << c.release;
        }
    }
}

TEST (Duck, ReleaseCoefficientHasAFloorOf30ms)
{
    EXPECT_FLOAT_EQ (dvx::duckReleaseCoefficient (0.25f, 48000.0), std::exp (-1.0f / 12000.0f));
    EXPECT_FLOAT_EQ (dvx::duckReleaseCoefficient (1.0f, 96000.0), std::exp (-1.0f / 96000.0f));
    EXPECT_FLOAT_EQ (dvx::duckReleaseCoefficient (0.01f, 48000.0),
                     dvx::duckReleaseCoefficient (0.03f, 48000.0));
    EXPECT_FLOAT_EQ (dvx::duckReleaseCoefficient (-1.0f, 48000.0), std::exp (-1.0f / 1440.0f));
}

TEST (Duck, BeatPhaseEqualsTheLibraryFmodExactly)
{
    // The per-sample phase uses x - trunc (x) in place of fmod (x, 1.0); both must agree to the bit
    // (signed zeros compare equal), including negative and very large positions.
    const double edges[] = { 0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.02,
                             -0.02,
                             0.0199999999,
                             1.02,
                             -0.50001,
                             3.999999999999,
                             -3.999999999999,
                             1e15 + 0.5,
                             -1e15 - 0.25,
                             4503599627370497.0,
                             1e300,
                             5e-324 };
    for (double x : edges)
        EXPECT_EQ (dvx::signedFraction (x), std::fmod (x, 1.0)) << x;

    juce::Random random (5);
    for (int i = 0; i < 100000; ++i)
    {
        const double x = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (12));
        ASSERT_EQ (dvx::signedFraction (x), std::fmod (x, 1.0)) << x;
    }
}

TEST (Duck, CountInStaysDuckedUntilThePositionTurnsPositive)
{
    // The host plays from just before -0.5 quarter notes: every negative position has a negative remainder,
    // so the trigger holds through the count-in and the first 2 % of the first beat.
    Driver d;
    duckEveryBeat (d, 0.6f, 0.25f);
    const double startPpq = -0.50001; // 0.24 samples off the sample grid, so no sample sits on the edge
    const auto out = d.run (16000, 0.5f, 512, 120.0, startPpq, true);
    const float held = out[0];
    EXPECT_NEAR (held, 0.2f, 1e-6f);

    // Samples 0..12000 lie before the song start, 12001..12480 in its first 2 %.
    for (int i = 0; i <= 12480; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], held) << "sample " << i;
    EXPECT_GT (out[12481], held);
    EXPECT_NEAR (out[15000], 0.5 * (1.0 - 0.6 * std::exp (-(15000 - 12480) / 12000.0)), 2e-5);
}

TEST (Duck, SidechainTriggerNeedsAnAvailableSidechain)
{
    // A burst in the second sub-block only: B = clamp (3 x peak, 0, 1) for that sub-block, released after.
    const auto burst = [] (float peak)
    {
        return [peak] (int ch, int i)
        { return (i >= 32 && i < 64 && ch == 1) ? (i % 3 == 0 ? -peak : 0.0f) : 0.0f; };
    };

    struct Case
    {
        bool enabled;
        juce::AudioChannelSet layout;
        float peak, trigger;
    } cases[] = {
        { false, {}, 0.2f, 0.0f }, // no sidechain bus: never triggers
        { true, juce::AudioChannelSet::stereo(), 0.2f, 0.6f },
        { true, juce::AudioChannelSet::stereo(), 0.1f, 0.3f },
        { true, juce::AudioChannelSet::stereo(), 0.5f, 1.0f }, // a third or more is a full trigger
    };
    for (const auto& c : cases)
    {
        Driver d;
        if (c.enabled)
            d.enableSidechain (c.layout);
        duckEveryBeat (d, 0.5f, 0.1f, false);
        const auto out = d.runWithSidechain (128, 0.5f, 128, burst (c.peak));

        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], 0.5f) << "silent sidechain, sample " << i;
        for (int i = 32; i < 64; ++i)
            ASSERT_NEAR (out[static_cast<size_t> (i)], 0.5f * (1.0f - 0.5f * c.trigger), 1e-6f)
                << "peak " << c.peak << ", sample " << i;
        const float releaseCoef = dvx::duckReleaseCoefficient (0.1f, sampleRate);
        EXPECT_NEAR (out[64], 0.5f * (1.0f - 0.5f * c.trigger * releaseCoef), 1e-6f);
        EXPECT_GE (out[127], out[64]);
    }

    // A mono sidechain: its one channel counts.
    Driver mono;
    mono.enableSidechain (juce::AudioChannelSet::mono());
    ASSERT_EQ (mono.sidechainChannels(), 1);
    duckEveryBeat (mono, 0.5f, 0.1f, false);
    const auto out = mono.runWithSidechain (64, 0.5f, 64, [] (int, int i) { return i >= 32 ? 0.2f : 0.0f; });
    EXPECT_NEAR (out[40], 0.5f * (1.0f - 0.5f * 0.6f), 1e-6f);
}

TEST (Duck, GainCarriesTheMotionVolumeAndTheOutputGain)
{
    // At the crest of a "1 bar" LFO on "Volume" (C = 2), a half duck gives unity; the output gain and the
    // clip come on top.
    struct Case
    {
        float outputDb, input, expected;
    } cases[] = {
        { 0.0f, 0.4f, 0.4f },
        { 6.0f, 0.4f, 0.4f * std::pow (10.0f, 0.3f) },
        { 6.0f, 0.6f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Driver d;
        d.h.set ("output", c.outputDb);
        d.h.set ("mod_src", 1.0f);
        d.h.set ("mod_rate", 3.0f);
        d.h.set ("mod_depth", 1.0f);
        d.h.set ("mod_target", static_cast<float> (dvx::motion::volume));
        duckEveryBeat (d, 0.5f, 0.25f);
        const auto out = d.run (32, c.input, 32, 120.0, 1.0, true);
        EXPECT_NEAR (out[0], c.expected, 1e-5f) << c.outputDb << " dB, " << c.input;
    }
}

TEST (Duck, NoAmountLeavesTheLevelButStillRunsTheEnvelope)
{
    Driver d;
    duckEveryBeat (d, 0.0f, 0.25f);
    const auto out = d.run (1024, 0.5f, 512);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.5f) << "sample " << i;
    EXPECT_EQ (d.h.processor.getLastSubBlockLength(), 32);
    EXPECT_NEAR (d.h.processor.getDuckEnvelope(), std::exp (-(1023 - 479) / 12000.0), 1e-5);
}

TEST (MotionDuck, FollowersAreNeverResetAndFreezeWhileOff)
{
    Driver d;
    duckEveryBeat (d, 0.6f, 0.25f);
    d.h.set ("mod_src", 2.0f); // envelope
    d.run (1000, 0.3f, 500);
    const float follower = d.h.processor.getMotionFollower();
    const float envelope = d.h.processor.getDuckEnvelope();
    ASSERT_GT (follower, 0.0f);
    ASSERT_GT (envelope, 0.0f);
    ASSERT_LT (envelope, 1.0f);

    // Switched off: neither state moves, whatever the audio and the position do.
    d.h.set ("mod_src", 0.0f);
    d.h.set ("duck_on", 0.0f);
    d.run (24000, 0.9f, 512);
    EXPECT_EQ (d.h.processor.getMotionFollower(), follower);
    EXPECT_EQ (d.h.processor.getDuckEnvelope(), envelope);

    // LFO source: the follower is not stepped either.
    d.h.set ("mod_src", 1.0f);
    d.run (512, 0.0f, 512);
    EXPECT_EQ (d.h.processor.getMotionFollower(), follower);
    d.h.set ("mod_src", 0.0f);

    // Neither a new prepare nor a state restore resets them.
    d.h.processor.prepareToPlay (44100.0, 256);
    juce::MemoryBlock state;
    d.h.processor.getStateInformation (state);
    d.h.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    d.h.processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (d.h.processor.getMotionFollower(), follower);
    EXPECT_EQ (d.h.processor.getDuckEnvelope(), envelope);

    // Switched back on, both continue from the frozen values: the sidechain source without a sidechain
    // only lets them fall.
    d.h.set ("mod_src", 3.0f);
    d.h.set ("duck_on", 1.0f);
    d.h.set ("duck_src", 0.0f);
    const auto out = d.run (32, 0.5f, 32);
    const float releaseCoef = dvx::duckReleaseCoefficient (
        d.h.processor.parameters.getRawParameterValue ("duck_rel")->load(), sampleRate);
    EXPECT_FLOAT_EQ (d.h.processor.getMotionFollower(), follower * dvx::followerCoefficient (32, sampleRate));
    EXPECT_NEAR (out[0], 0.5f * (1.0f - 0.6f * envelope * releaseCoef), 1e-6f);
    EXPECT_NEAR (d.h.processor.getDuckEnvelope(), envelope * std::pow (releaseCoef, 32.0f), 1e-6f);
}
