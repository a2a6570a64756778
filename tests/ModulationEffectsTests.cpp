#include "ModuleSignalKit.h"

#include <gtest/gtest.h>

using namespace module_kit;

namespace
{
RackParams chorusFrame (float mix, float depth = 0.0f, float rate = 0.6f)
{
    auto p = quietFrame();
    p.chorOn = 1.0f;
    p.chorRate = rate;
    p.chorDepth = depth;
    p.chorMix = mix;
    return p;
}

RackParams phaserFrame (float mix, float depth = 0.0f, float fb = 0.0f, float rate = 0.3f)
{
    auto p = quietFrame();
    p.phasOn = 1.0f;
    p.phasRate = rate;
    p.phasDepth = depth;
    p.phasFb = fb;
    p.phasMix = mix;
    return p;
}

struct MixCase
{
    float mix, dry, wet;
};

// Half the module mix goes to the framework's linear rule: dry and wet equal at full mix.
constexpr MixCase mixCases[] = { { 1.0f, 0.5f, 0.5f }, { 0.5f, 0.75f, 0.25f }, { 0.0f, 1.0f, 0.0f } };
} // namespace

TEST (Chorus, StillDepthIsOneEchoAtSevenMillisecondsMixedByHalfTheMix)
{
    // With no depth the chorus is a plain 7 ms delay (336 samples at 48 kHz) with no feedback, so an impulse
    // comes out as the dry impulse and one wet copy; from the very first call after a prepare.
    for (const auto& c : mixCases)
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        Stereo s (1024);
        s.left[0] = s.right[0] = 1.0f;
        run (rack, ModuleId::chorus, s, chorusFrame (c.mix));

        SCOPED_TRACE (testing::Message() << "mix " << c.mix);
        EXPECT_FLOAT_EQ (s.left[0], c.dry);
        EXPECT_FLOAT_EQ (s.right[0], c.dry);
        EXPECT_NEAR (s.left[336], c.wet, 1.0e-6);
        double elsewhere = 0.0;
        for (int n = 1; n < s.size(); ++n)
            if (n != 336)
                elsewhere = std::max (elsewhere, (double) std::abs (s.left[(size_t) n]));
        EXPECT_LT (elsewhere, 1.0e-6); // no second echo: feedback 0
    }
}

TEST (Phaser, StillDepthNotchesAtNineHundredHertz)
{
    // With no depth the six all-pass stages sit at 900 Hz, where together they turn the phase by 540
    // degrees: the wet copy cancels the dry one by its share. Where the stages turn 360 degrees (each 30
    // degrees short of its corner, through the filters' bilinear mapping) dry and wet add up to 1.
    const double t = std::tan (juce::MathConstants<double>::pi * 900.0 / sampleRate);
    const double peakHz = sampleRate / juce::MathConstants<double>::pi
                          * std::atan (t * std::tan (juce::degreesToRadians (30.0)));

    for (const auto& c : mixCases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix);
        const std::pair<double, double> probes[] = { { 900.0, c.dry - c.wet }, { peakHz, 1.0 } };
        for (const auto& [hz, expected] : probes)
        {
            EffectRack rack;
            rack.prepare (sampleRate, blockSize);
            auto s = sine (hz, 0.5f, 24000);
            run (rack, ModuleId::phaser, s, phaserFrame (c.mix));
            EXPECT_NEAR (amplitudeAt (s.left, hz, 4800, 19200) / 0.5, expected, 0.01) << hz << " Hz";
        }
    }
}

namespace
{
struct ClassCase
{
    const char* name;
    unsigned id;
    RackParams wet, dry; // the same settings at mix 1 and at mix 0
};

std::vector<ClassCase> classCases()
{
    return { { "chorus", ModuleId::chorus, chorusFrame (1.0f, 0.8f, 1.3f), chorusFrame (0.0f, 0.8f, 1.3f) },
             { "phaser", ModuleId::phaser, phaserFrame (1.0f, 0.9f, 0.7f, 1.3f),
               phaserFrame (0.0f, 0.9f, 0.7f, 1.3f) } };
}
} // namespace

TEST (ModulationEffects, MixZeroReturnsTheInputWhileTheEffectRunsOn)
{
    for (const auto& c : classCases())
    {
        SCOPED_TRACE (c.name);
        const auto input = noise (24000 + 9600, 0.5f);

        // Mix 0 for half a second: the dry signal comes back bit for bit.
        EffectRack muted;
        muted.prepare (sampleRate, blockSize);
        auto a = input;
        run (muted, c.id, a, c.dry, 120.0, blockSize, 0, 24000);
        EXPECT_TRUE (std::equal (a.left.begin(), a.left.begin() + 24000, input.left.begin()));
        EXPECT_TRUE (std::equal (a.right.begin(), a.right.begin() + 24000, input.right.begin()));

        // Its oscillator and lines ran on meanwhile: once the framework's 50 ms mix ramp has passed, it sounds
        // exactly like one that was at full mix all along, and unlike one that sat switched off.
        run (muted, c.id, a, c.wet, 120.0, blockSize, 24000);

        EffectRack always;
        always.prepare (sampleRate, blockSize);
        auto b = input;
        run (always, c.id, b, c.wet);

        EffectRack late;
        late.prepare (sampleRate, blockSize);
        auto l = input;
        run (late, c.id, l, c.wet, 120.0, blockSize, 24000);

        double fromAlways = 0.0, fromLate = 0.0;
        for (size_t n = 24000 + 4800; n < a.left.size(); ++n)
        {
            fromAlways = std::max (fromAlways, (double) std::abs (a.left[n] - b.left[n]));
            fromLate = std::max (fromLate, (double) std::abs (a.left[n] - l.left[n]));
        }
        EXPECT_LT (fromAlways, 1.0e-6);
        EXPECT_GT (fromLate, 1.0e-2);
    }
}

TEST (ModulationEffects, ResetSoundsLikeAFreshPrepare)
{
    for (const auto& c : classCases())
    {
        SCOPED_TRACE (c.name);
        auto blend = c.wet;
        blend.chorMix = blend.phasMix = 0.6f;

        EffectRack used, fresh;
        used.prepare (sampleRate, blockSize);
        fresh.prepare (sampleRate, blockSize);
        auto warmUp = noise (9000, 0.7f, 11);
        run (used, c.id, warmUp, c.wet);
        used.reset();

        auto a = noise (9000, 0.5f), b = a;
        run (used, c.id, a, blend);
        run (fresh, c.id, b, blend);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}
