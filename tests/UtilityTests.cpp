#include "dsp/UtilityModule.h"
#include "support/AllocationGuard.h"
#include "support/FirstRackModules.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
constexpr double fs = 48000.0;
constexpr float centrePan = 0.9999904f; // 1.4142·cos(π/4)

RackParams utilFrame()
{
    auto p = defaultRackFrame();
    p.utilOn = 1.0f;
    return p;
}

std::vector<float> noiseChannel (int channel, int samples)
{
    const auto noise = makeNoise (2, samples, 0.9f, 11);
    return { noise.getReadPointer (channel), noise.getReadPointer (channel) + samples };
}

// Output of a fresh utility for the same noise, as a pair of channels.
std::pair<std::vector<float>, std::vector<float>> runOnNoise (const RackParams& p, double rate = fs)
{
    UtilityModule util;
    util.prepare ({ rate, 512, 2 });
    auto left = noiseChannel (0, 8192), right = noiseChannel (1, 8192);
    runModule (util, left, right, p);
    return { left, right };
}
} // namespace

TEST (Utility, DefaultsScaleOnlyByTheCentrePanFactor)
{
    const auto [left, right] = runOnNoise (utilFrame());
    const auto inL = noiseChannel (0, 8192), inR = noiseChannel (1, 8192);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], inL[i] * centrePan, 2e-7f) << i;
        ASSERT_NEAR (right[i], inR[i] * centrePan, 2e-7f) << i;
    }
}

TEST (Utility, MatrixWidthPanAndGain)
{
    // Steady input L = 0.6, R = 0.2: mid 0.4, side 0.2 (times the width). The filters are off.
    struct Case
    {
        const char* what;
        int mode;
        float width, pan, gainDb, expectedL, expectedR;
    } cases[] = {
        { "stereo", 0, 1, 0, 0, 0.6f * centrePan, 0.2f * centrePan },
        { "width 0 is mono", 0, 0, 0, 0, 0.4f * centrePan, 0.4f * centrePan },
        { "width 2 doubles the side", 0, 2, 0, 0, 0.8f * centrePan, 0.0f },
        { "mid only ignores width", 1, 2, 0, 0, 0.4f * centrePan, 0.4f * centrePan },
        { "side only", 2, 1, 0, 0, 0.2f * centrePan, -0.2f * centrePan },
        { "side only, width 2", 2, 2, 0, 0, 0.4f * centrePan, -0.4f * centrePan },
        { "swap", 3, 1, 0, 0, 0.2f * centrePan, 0.6f * centrePan },
        { "pan hard left", 0, 1, -1, 0, 0.6f, 0.0f },
        { "pan hard right", 0, 1, 1, 0, 0.0f, 0.2f },
        { "pan beyond the range is limited", 0, 1, -3, 0, 0.6f, 0.0f },
        { "gain -6 dB", 0, 1, 0, -6, 0.6f * centrePan * 0.501187f, 0.2f * centrePan * 0.501187f },
        { "gain at the floor is silence", 0, 1, 0, -100, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        UtilityModule util;
        util.prepare ({ fs, 512, 2 });
        auto p = utilFrame();
        p.utilMs = static_cast<float> (c.mode);
        p.utilWidth = c.width;
        p.utilPan = c.pan;
        p.utilGain = c.gainDb;
        float left[64], right[64];
        std::fill (left, left + 64, 0.6f);
        std::fill (right, right + 64, 0.2f);
        util.process (left, right, 64, p);
        EXPECT_NEAR (left[63], c.expectedL, 1e-6f) << c.what;
        EXPECT_NEAR (right[63], c.expectedR, 1e-6f) << c.what;
    }
}

TEST (Utility, FilterAndMonoBassSwitchThresholds)
{
    // A stage that is off leaves the output exactly as at the defaults.
    const auto reference = runOnNoise (utilFrame());
    struct Case
    {
        const char* what;
        float RackParams::*field;
        float value;
        bool on;
    } cases[] = {
        { "high-pass at 21 Hz is off", &RackParams::utilHp, 21.0f, false },
        { "high-pass above 21 Hz is on", &RackParams::utilHp, 21.5f, true },
        { "low-pass at 19900 Hz is off", &RackParams::utilLp, 19900.0f, false },
        { "low-pass below 19900 Hz is on", &RackParams::utilLp, 19899.0f, true },
        { "mono bass at 10 Hz is off", &RackParams::utilMono, 10.0f, false },
        { "mono bass above 10 Hz is on", &RackParams::utilMono, 10.6f, true },
    };
    for (const auto& c : cases)
    {
        auto p = utilFrame();
        p.*c.field = c.value;
        EXPECT_EQ (runOnNoise (p) != reference, c.on) << c.what;
    }
}

TEST (Utility, MonoBassRemovesLowSideAndKeepsHighSide)
{
    struct Case
    {
        double frequency;
        double expectedSideGain, tolerance;
    } cases[] = { { 40.0, 0.0, 0.01 }, { 6000.0, 1.0, 0.01 } };
    for (const auto& c : cases)
    {
        UtilityModule util;
        util.prepare ({ fs, 512, 2 });
        auto p = utilFrame();
        p.utilMono = 200.0f;
        auto left = makeSine (96000, c.frequency, fs), right = left;
        for (auto& s : right)
            s = -s; // pure side
        runModule (util, left, right, p);
        EXPECT_NEAR (toneAmplitude (left.data() + 48000, 48000, c.frequency, fs) / centrePan,
                     c.expectedSideGain, c.tolerance)
            << c.frequency << " Hz";
    }
}

TEST (Utility, MonoSplitFollowsTheHalfHertzCacheRule)
{
    UtilityModule util;
    util.prepare ({ fs, 512, 2 });
    float l[16] {}, r[16] {};
    auto p = utilFrame();
    const auto splitAfter = [&] (float mono)
    {
        p.utilMono = mono;
        util.process (l, r, 16, p);
        return util.getMonoSplitFrequency();
    };

    EXPECT_EQ (util.getMonoSplitFrequency(), -1.0f);
    EXPECT_EQ (splitAfter (100.0f), 100.0f);
    EXPECT_EQ (splitAfter (100.4f), 100.0f);
    EXPECT_EQ (splitAfter (99.6f), 100.0f);
    EXPECT_EQ (splitAfter (100.6f), 100.6f);
    EXPECT_EQ (splitAfter (0.0f), 100.6f); // off keeps the split

    util.prepare ({ fs, 512, 2 }); // re-armed: the next call with mono bass on sets the split again
    EXPECT_EQ (util.getMonoSplitFrequency(), -1.0f);
    EXPECT_EQ (splitAfter (100.3f), 100.3f);
}

TEST (Utility, StateVariableFiltersAtTheirCutoff)
{
    // The trapezoidal two-pole filter passes 1/k at its cutoff (k = 1.802 for resonance 0.1); the cutoff
    // is limited to 0.49·fs, so 19000 Hz at 32 kHz runs at 15680 Hz.
    struct Case
    {
        double rate;
        bool lowPass;
        float setting;
        double probe;
    } cases[] = {
        { 48000, false, 1000.0f, 1000.0 },
        { 48000, true, 5000.0f, 5000.0 },
        { 48000, true, 19000.0f, 19000.0 },
        { 32000, true, 19000.0f, 15680.0 },
    };
    for (const auto& c : cases)
    {
        UtilityModule util;
        util.prepare ({ c.rate, 512, 2 });
        auto p = utilFrame();
        (c.lowPass ? p.utilLp : p.utilHp) = c.setting;
        const int n = static_cast<int> (c.rate);
        auto left = makeSine (2 * n, c.probe, c.rate), right = left;
        runModule (util, left, right, p);
        EXPECT_NEAR (toneAmplitude (left.data() + n, n, c.probe, c.rate) / centrePan, 1.0 / 1.802, 2e-3)
            << c.setting << " Hz at " << c.rate;
    }

    UtilityModule::StateVariable limited, direct;
    limited.design (19000.0f, 0.1f, 32000.0f);
    direct.design (15680.0f, 0.1f, 32000.0f);
    EXPECT_EQ (limited.a1, direct.a1);
    EXPECT_EQ (limited.a2, direct.a2);
    EXPECT_FLOAT_EQ (limited.k, 1.802f);
}

TEST (Utility, SwitchingAFilterOnOrOffDoesNotClick)
{
    // On for a third, off for a third (the module or the filter's own setting), on again. A low-pass on a
    // 100 Hz sine at 0.5 moves at most 0.0065 a sample; a high-pass fed 0.5 and then silence must come back
    // quiet instead of with the memory of the 0.5 it saw long ago.
    struct Case
    {
        const char* what;
        float RackParams::*field;
        float onValue, offValue;
        bool dcThenSilence;
    } cases[] = {
        { "low-pass, module switched", &RackParams::utilOn, 1.0f, 0.0f, false },
        { "low-pass, own setting", &RackParams::utilLp, 19000.0f, 20000.0f, false },
        { "high-pass, module switched", &RackParams::utilOn, 1.0f, 0.0f, true },
        { "high-pass, own setting", &RackParams::utilHp, 22.0f, 20.0f, true },
    };
    constexpr int third = 5000; // not a whole number of periods: the sine returns at another phase
    for (const auto& c : cases)
    {
        auto on = utilFrame();
        (c.dcThenSilence ? on.utilHp : on.utilLp) = c.dcThenSilence ? 22.0f : 19000.0f;
        on.*c.field = c.onValue;
        auto off = on;
        off.*c.field = c.offValue;

        // The largest step, and whether both channels came out alike.
        const auto run = [&] (auto& util)
        {
            auto left = makeSine (3 * third, 100.0, fs, 0.5f);
            if (c.dcThenSilence)
                for (size_t i = 0; i < left.size(); ++i)
                    left[i] = i < third ? 0.5f : 0.0f;
            auto right = left;

            util.prepare ({ fs, 512, 2 });
            for (int start = 0; start < 3 * third; start += 500)
            {
                const auto& p = start >= third && start < 2 * third ? off : on;
                util.process (left.data() + start, right.data() + start, 500, p);
            }

            float largestStep = 0.0f;
            for (size_t i = 1; i < left.size(); ++i)
                largestStep = std::max (largestStep, std::abs (left[i] - left[i - 1]));
            return std::make_pair (largestStep, left == right);
        };

        UtilityModule util;
        const auto [largestStep, same] = run (util);
        EXPECT_LT (largestStep, 0.01f) << c.what;
        EXPECT_TRUE (same) << c.what;

        // While the module is off its filters' memories are carried on in steps of several frames: the step
        // at the switch is the one the filters run frame by frame leave.
        first_modules::Utility frameByFrame;
        EXPECT_NEAR (largestStep, run (frameByFrame).first, 1e-6f) << c.what;
    }
}

TEST (Utility, ProcessesWithoutAllocating)
{
    UtilityModule util;
    util.prepare ({ fs, 512, 2 });
    auto left = noiseChannel (0, 512), right = noiseChannel (1, 512);
    auto p = utilFrame();
    p.utilHp = 80.0f;
    p.utilLp = 9000.0f;
    rt::ScopedAudioThread guard;
    for (int mode = 0; mode < 4; ++mode)
    {
        p.utilMs = static_cast<float> (mode);
        p.utilMono = 100.0f + 10.0f * static_cast<float> (mode); // moves the split every call
        util.process (left.data(), right.data(), 512, p);
    }
    EXPECT_EQ (guard.allocations(), 0);
}
