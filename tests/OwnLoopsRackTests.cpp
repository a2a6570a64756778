// The utility, the frequency shifter, the chorus and the distortion run their own loops (both channels in one step, memories
// in locals, coefficients designed only when their setting moves) in place of the framework's Linkwitz-Riley
// filters and chorus, a design per call and a library sine and cosine per sample. Their sound must stay what it was: each runs
// beside its first version (support/FirstRackModules.h) on the same noise, with settings that move while it
// plays (also every 32 samples, as MOTION moves them), at several rates and call sizes; the outputs may
// differ by at most 1e-5.

#include "dsp/ChorusModule.h"
#include "dsp/DistortionModule.h"
#include "dsp/FrequencyShifterModule.h"
#include "dsp/UtilityModule.h"
#include "support/FirstRackModules.h"
#include "support/LibrarySine.h"
#include "support/SideBySide.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// A sweep of one setting in steps of 32 samples, as MOTION moves its target once per sub-block.
std::vector<Stretch> sweep (const std::function<RackParams (float)>& at, int steps)
{
    std::vector<Stretch> stretches;
    for (int i = 0; i < steps; ++i)
        stretches.push_back ({ at (static_cast<float> (i) / static_cast<float> (steps - 1)), 32 });
    return stretches;
}
} // namespace

TEST (OwnLoops, UtilitySoundsAsWithTheFrameworkSplitAndADesignPerCall)
{
    const auto util =
        [] (float on, float mono, float hp, float lp, float width, float ms, float gain, float pan)
    {
        return with (
            [=] (RackParams& p)
            {
                p.utilOn = on;
                p.utilMono = mono;
                p.utilHp = hp;
                p.utilLp = lp;
                p.utilWidth = width;
                p.utilMs = ms;
                p.utilGain = gain;
                p.utilPan = pan;
            });
    };

    auto lowPassSweep =
        sweep ([&] (float t) { return util (1, 120, 20, 500.0f * std::exp2 (5.3f * t), 1, 0, 0, 0); }, 300);
    auto offAndOn = std::vector<Stretch> {
        { util (1, 120, 40, 15000, 1.3f, 0, -3, 0.2f), 6000 }, { util (0, 120, 300, 2000, 1, 0, 0, 0), 3000 },
        { util (1, 250, 300, 2000, 0.5f, 0, 6, -1), 5000 },    { util (1, 0, 20, 20000, 2, 0, 0, 0), 3000 },
        { util (1, 80, 22, 19000, 1, 0, 0, 0), 8000 },
    };

    expectSameSound<UtilityModule, first_modules::Utility> ({
        { "every stage on", { { util (1, 120, 40, 15000, 1.3f, 0, -3, 0.2f), 24000 } } },
        { "each mid/side mode, mono split moving",
          { { util (1, 200, 20, 20000, 1.5f, 1, 0, 0), 6000 },
            { util (1, 60, 100, 8000, 0.7f, 2, 0, -0.5f), 6000 },
            { util (1, 60.3f, 100, 8000, 0.7f, 3, 12, 1), 6000 },
            { util (1, 400, 2000, 500, 0, 0, -24, 0), 6000 } } },
        { "switched off and on, filters moving meanwhile", offAndOn },
        { "low-pass swept every 32 samples", lowPassSweep },
    });
}

TEST (OwnLoops, FrequencyShifterSoundsAsWithTheLibrarysSineAndCosinePerSample)
{
    const auto shifter = [] (float mode, float amount, float mix)
    {
        return with (
            [=] (RackParams& p)
            {
                p.shiftOn = 1.0f;
                p.shiftMode = mode;
                p.shiftAmt = amount;
                p.shiftMix = mix;
            });
    };
    auto off = shifter (0, 0.3f, 1);
    off.shiftOn = 0.0f;

    // Long runs at the widest shift: the oscillator's phase must not drift from the library's.
    expectSameSound<FrequencyShifterModule, first_modules::FrequencyShifter> ({
        { "up, widest, full mix", { { shifter (0, 1, 1), 96000 } } },
        { "down and Bode stereo, slow",
          { { shifter (1, 0.05f, 0.5f), 24000 }, { shifter (2, 0.2f, 1), 24000 } } },
        { "amount swept every 32 samples", sweep ([&] (float t) { return shifter (2, t, 0.8f); }, 400) },
        { "switched off and on, modes changed",
          { { shifter (0, 0.4f, 1), 7000 },
            { off, 3000 },
            { shifter (1, 0.7f, 0.3f), 9000 },
            { shifter (2, 0, 1), 3000 } } },
    });
}

TEST (OwnLoops, ChorusSoundsAsTheFrameworkChorus)
{
    const auto chorus = [] (float rate, float depth, float mix)
    {
        return with (
            [=] (RackParams& p)
            {
                p.chorOn = 1.0f;
                p.chorRate = rate;
                p.chorDepth = depth;
                p.chorMix = mix;
            });
    };
    auto off = chorus (0.6f, 0.4f, 0.5f);
    off.chorOn = 0.0f;

    // On Windows the framework's LFO takes the runtime's sine (support/LibrarySine.h): a unit in the last place of
    // the LFO moves the delay by up to 3e-5 samples at 48 kHz, which on noise is up to 6e-5 of output (1.2e-4 at
    // 96 kHz, measured under Wine).
    const float tolerance = librarySineIsPortableSine() ? 1e-5f : 2.5e-4f;
    expectSameSound<ChorusModule, first_modules::Chorus> (
        {
            { "defaults", { { chorus (0.6f, 0.4f, 0.5f), 48000 } } },
            { "fastest, deepest, full mix", { { chorus (5, 1, 1), 48000 } } },
            { "no depth, slowest", { { chorus (0.05f, 0, 0.3f), 24000 } } },
            { "mix swept every 32 samples", sweep ([&] (float t) { return chorus (1.5f, 0.7f, t); }, 400) },
            { "settings move mid-ramp, off and on",
              { { chorus (0.6f, 0.4f, 0.5f), 9000 },
                { chorus (4, 0.9f, 1), 700 },
                { chorus (1, 0.2f, 0.1f), 3000 },
                { off, 2000 },
                { chorus (0.3f, 1, 0), 12000 } } },
        },
        tolerance);
}

TEST (OwnLoops, DistortionSoundsAsWithTheChannelsOneAfterTheOther)
{
    const auto distortion = [] (float mode, float drive, float tone, float mix)
    {
        return with (
            [=] (RackParams& p)
            {
                p.distOn = 1.0f;
                p.distMode = mode;
                p.distDrive = drive;
                p.distTone = tone;
                p.distMix = mix;
            });
    };
    auto off = distortion (0, 0.4f, 0.7f, 1);
    off.distOn = 0.0f;

    expectSameSound<DistortionModule, first_modules::Distortion> ({
        { "tube and overdrive at their extremes",
          { { distortion (0, 1, 1, 1), 12000 },
            { distortion (0, 0, 0, 0.5f), 12000 },
            { distortion (1, 1, 0.3f, 1), 12000 },
            { distortion (1, 0.05f, 1, 0.7f), 12000 } } },
        { "drive swept every 32 samples", sweep ([&] (float t) { return distortion (0, t, 0.7f, 1); }, 300) },
        { "every mode in turn, off and on",
          { { distortion (0, 0.6f, 0.5f, 1), 5000 },
            { distortion (4, 0.6f, 0.5f, 1), 5000 },
            { distortion (1, 0.6f, 0.5f, 1), 5000 },
            { off, 3000 },
            { distortion (3, 0.8f, 0.4f, 1), 5000 },
            { distortion (2, 0.5f, 0.9f, 0.8f), 5000 },
            { distortion (0, 0.3f, 0.2f, 0.6f), 5000 } } },
    });
}
