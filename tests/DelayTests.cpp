#include "ModuleSignalKit.h"

#include <gtest/gtest.h>

using namespace module_kit;

namespace
{
RackParams delayFrame (int mode, int time, float fb = 0.0f, float mix = 1.0f, float tone = 0.55f)
{
    auto p = quietFrame();
    p.dlyOn = 1.0f;
    p.dlyMode = (float) mode;
    p.dlyTime = (float) time;
    p.dlyFb = fb;
    p.dlyTone = tone;
    p.dlyMix = mix;
    return p;
}

// Index of the first sample after the first one whose magnitude exceeds `threshold`, or -1.
int firstEcho (const std::vector<float>& x, float threshold = 0.5f)
{
    for (size_t n = 1; n < x.size(); ++n)
        if (std::abs (x[n]) > threshold)
            return (int) n;
    return -1;
}

Stereo impulse (int length, float left = 1.0f, float right = 1.0f)
{
    Stereo s (length);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// The tone low-pass's pole a for a tone setting: the corner runs from 300 Hz to 15 kHz.
double tonePole (float tone)
{
    return std::exp (-2.0 * juce::MathConstants<double>::pi * 300.0 * std::pow (50.0, (double) tone)
                     / sampleRate);
}
} // namespace

TEST (Delay, EchoLandsOnTheBeatForTempoAndNoteValue)
{
    struct Case
    {
        double rate, bpm;
        int time, expected;
    } cases[] = {
        { 48000.0, 120.0, 2, 18000 }, // 3/16 at 120 BPM: 0.375 s
        { 48000.0, 120.0, 6, 96000 }, // 1 bar
        { 48000.0, 120.0, 0, 6000 },  // 1/16
        { 48000.0, 90.0, 4, 48000 },  // 3/8 at 90 BPM: one second
        { 44100.0, 120.0, 3, 22050 }, // 1/4 at 44.1 kHz
        { 48000.0, 20.0, 6, 383996 }, // 1 bar at 20 BPM would be 12 s: held at N - 8
        { 48000.0, 5.0, 5, 288000 },  // tempos under 20 BPM count as 20: 1/2 is 6 s
        { 48000.0, 0.0, 3, 144000 },  // no tempo at all: 20 BPM
        { 48000.0, 100000.0, 0, 16 }, // absurdly fast: never shorter than 16 samples
        { 48000.0, 120.0, 9, 96000 }, // a time index past the table reads as "1 bar"
    };

    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.prepare (c.rate, blockSize);
        auto s = impulse (c.expected + 100);
        run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, c.time), c.bpm);
        EXPECT_EQ (firstEcho (s.left), c.expected) << c.bpm << " BPM, time " << c.time;
        EXPECT_FLOAT_EQ (s.left[(size_t) c.expected], 1.0f); // whole-sample times read without interpolation
    }

    EffectRack rack;
    rack.prepare (48000.0, blockSize);
    EXPECT_EQ (rack.delay.getLineLength(), 384004); // 8 s plus four samples
}

TEST (Delay, OutputLawKeepsSeventyPercentDryAtFullMix)
{
    struct Case
    {
        float mix;
        float dry, echo;
    } cases[] = { { 1.0f, 0.7f, 1.0f }, { 0.5f, 0.85f, 0.5f }, { 0.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        auto s = impulse (7000);
        run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, 0, 0.0f, c.mix));
        EXPECT_FLOAT_EQ (s.left[0], c.dry) << "mix " << c.mix;
        EXPECT_FLOAT_EQ (s.left[6000], c.echo) << "mix " << c.mix;
    }
}

// The tone filter sits in the feedback path only: the first echo is the plain impulse, the second has been
// low-passed once, (1 - a) a^k, the third twice, (1 - a)^2 (k + 1) a^k.
TEST (Delay, PingPongBouncesLeftRightLeftFilteredOnceMorePerBounce)
{
    constexpr int d = 6000; // 1/16 at 120 BPM
    constexpr float fb = 0.5f;
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto s = impulse (3 * d + 200);
    run (rack, ModuleId::delay, s, delayFrame (DelayModule::pingPong, 0, fb));

    const double a = tonePole (0.55f), f = 1.0 - a;
    EXPECT_FLOAT_EQ (s.left[d], 1.0f); // 0.5 (left + right) of the impulse, heard on the left only
    for (int k = 0; k < 100; ++k)
    {
        SCOPED_TRACE (k);
        if (k > 0)
        {
            EXPECT_EQ (s.left[(size_t) (d + k)], 0.0f);
        }
        EXPECT_EQ (s.right[(size_t) (d + k)], 0.0f);
        EXPECT_NEAR (s.right[(size_t) (2 * d + k)], fb * f * std::pow (a, k), 1.0e-6);
        EXPECT_EQ (s.left[(size_t) (2 * d + k)], 0.0f);
        EXPECT_NEAR (s.left[(size_t) (3 * d + k)], fb * fb * f * f * (k + 1) * std::pow (a, k), 1.0e-6);
        EXPECT_EQ (s.right[(size_t) (3 * d + k)], 0.0f);
    }
}

TEST (Delay, StereoKeepsTheSidesApartAndFiltersEachRepeat)
{
    constexpr int d = 6000;
    constexpr float fb = 0.8f;
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto s = impulse (2 * d + 200, 1.0f, 0.0f);
    run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, 0, fb, 1.0f, 0.0f));

    const double a = tonePole (0.0f), f = 1.0 - a;
    EXPECT_FLOAT_EQ (s.left[d], 1.0f);
    EXPECT_EQ (*std::max_element (s.right.begin(), s.right.end()), 0.0f);
    for (int k = 0; k < 100; ++k)
        EXPECT_NEAR (s.left[(size_t) (2 * d + k)], fb * f * std::pow (a, k), 1.0e-6) << k;
}

TEST (Delay, TapeSaturatesWhatItWritesAndWobblesTheTime)
{
    // Loud input and the highest feedback: the line never holds more than R(4.5) / 1.2.
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto loud = noise (48000, 4.0f);
    const auto dry = loud;
    const auto p = delayFrame (DelayModule::tape, 0, 0.98f, 1.0f, 1.0f);
    run (rack, ModuleId::delay, loud, p);
    for (size_t n = 0; n < dry.left.size(); ++n)
        ASSERT_LE (std::abs (loud.left[n] - 0.7f * dry.left[n]), 1.01613f / 1.2f + 1.0e-5f) << n;

    // The wow stretches the time by up to 0.3 %: 1 bar at 120 BPM (96000 samples) arrives at most 288 samples
    // late. The echo is read when the wow has run on 1.2 cycles from the impulse, so starting the impulse at
    // 0.05 of a cycle reads it a quarter into the cycle, where the time is longest.
    EffectRack wobbly;
    wobbly.prepare (sampleRate, blockSize);
    Stereo warmUp (4000);
    run (wobbly, ModuleId::delay, warmUp, delayFrame (DelayModule::tape, 6));
    auto s = impulse (96000 + 400, 0.5f, 0.5f);
    run (wobbly, ModuleId::delay, s, delayFrame (DelayModule::tape, 6));
    const int echo = firstEcho (s.left, 0.1f);
    EXPECT_GT (echo, 96000 + 250);
    EXPECT_LE (echo, 96000 + 289);
}

TEST (Delay, TimeGlidesWhileOnAndJumpsAfterBeingOff)
{
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    Stereo s (blockSize);

    // The first enabled call starts at its target without a glide.
    run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, 1));
    EXPECT_EQ (rack.delay.getCurrentDelay(), 12000.0f);

    // While on, a new time is approached with the factor 0.0005 per sample.
    run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, 3));
    EXPECT_NEAR (rack.delay.getCurrentDelay(), 24000.0 - 12000.0 * std::pow (0.9995, blockSize), 0.5);

    // Off, then on with another time: no glide, the echo lands on the new time at once.
    auto off = delayFrame (DelayModule::stereo, 3);
    off.dlyOn = 0.0f;
    run (rack, ModuleId::delay, s, off);
    EXPECT_LT (rack.delay.getCurrentDelay(), 0.0f);

    auto pulse = impulse (24000 + 100);
    run (rack, ModuleId::delay, pulse, delayFrame (DelayModule::stereo, 3));
    EXPECT_EQ (firstEcho (pulse.left), 24000);
}

TEST (Delay, OldEchoesReturnAfterOffAndOn)
{
    // 1/4 at 120 BPM is 24000 samples; 10000 samples run before the switch goes off, so the echo is due
    // 14000 samples after it comes back on, however long it was off.
    const auto on = delayFrame (DelayModule::stereo, 3);
    auto off = on;
    off.dlyOn = 0.0f;

    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto before = impulse (10000);
    run (rack, ModuleId::delay, before, on);

    auto whileOff = noise (30000, 0.5f);
    const auto untouched = whileOff;
    run (rack, ModuleId::delay, whileOff, off);
    EXPECT_EQ (whileOff.left, untouched.left);

    Stereo after (20000);
    run (rack, ModuleId::delay, after, on);
    EXPECT_EQ (firstEcho (after.left), 14000);
}

TEST (Delay, ResetSilencesTheLinesButKeepsTheToneFilters)
{
    const auto p = delayFrame (DelayModule::stereo, 0, 0.5f);

    // Steady input charges the tone filters. Reset empties the lines, yet the filters' charge is fed back
    // into the first samples written afterwards and comes out one delay later.
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    Stereo steady (20000);
    std::fill (steady.left.begin(), steady.left.end(), 0.5f);
    run (rack, ModuleId::delay, steady, p);
    rack.reset();
    EXPECT_LT (rack.delay.getCurrentDelay(), 0.0f);

    Stereo silence (7000);
    run (rack, ModuleId::delay, silence, p);
    EXPECT_EQ (*std::max_element (silence.left.begin(), silence.left.begin() + 6000), 0.0f);
    EXPECT_GT (silence.left[6000], 0.1f);
    EXPECT_EQ (*std::max_element (silence.right.begin(), silence.right.end()), 0.0f);
}

TEST (Delay, ResetKeepsTheWowPhase)
{
    // A fresh wow reads the echo 1.2 cycles on, near its longest (about +274 samples); one that ran 0.55 of a
    // cycle before the reset reads it at its shortest (-288).
    const auto p = delayFrame (DelayModule::tape, 6);
    EffectRack moved, fresh;
    moved.prepare (sampleRate, blockSize);
    fresh.prepare (sampleRate, blockSize);
    Stereo warmUp (44000);
    run (moved, ModuleId::delay, warmUp, p);
    moved.reset();

    auto a = impulse (97000, 0.5f, 0.5f), b = a;
    run (moved, ModuleId::delay, a, p);
    run (fresh, ModuleId::delay, b, p);
    EXPECT_GT (firstEcho (b.left, 0.1f) - firstEcho (a.left, 0.1f), 400);
}

TEST (Delay, LongestTimeStaysInsideTheLinesThroughRatesAndWow)
{
    // The write position survives a prepare at a lower rate (shorter lines): run at 96 kHz long enough to
    // pass the 44.1 kHz line length, prepare at 44.1 kHz, and the echo still lands on the beat.
    {
        EffectRack rack;
        rack.prepare (96000.0, blockSize);
        Stereo s (400000);
        run (rack, ModuleId::delay, s, delayFrame (DelayModule::stereo, 0));
        rack.prepare (44100.0, blockSize);
        auto pulse = impulse (22050 + 100);
        run (rack, ModuleId::delay, pulse, delayFrame (DelayModule::stereo, 3)); // 1/4 at 120 BPM
        EXPECT_EQ (firstEcho (pulse.left), 22050);
    }

    // In "Tape" the wow would stretch the longest time (N - 8) past the line. The echo is read 4.8 wow cycles
    // after the impulse; starting 0.45 into a cycle reads it at the wow's longest, where the time stops at N - 8.
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        const auto p = delayFrame (DelayModule::tape, 6);
        Stereo warmUp (36000);
        run (rack, ModuleId::delay, warmUp, p, 20.0);
        const int longest = rack.delay.getLineLength() - 8;
        auto pulse = impulse (longest + 100, 0.5f, 0.5f);
        run (rack, ModuleId::delay, pulse, p, 20.0);
        const int echo = firstEcho (pulse.left, 0.1f);
        EXPECT_GE (echo, longest - 1);
        EXPECT_LE (echo, longest);
    }
}
