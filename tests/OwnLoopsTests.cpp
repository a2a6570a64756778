// The phaser, EQ, compressor and delay run their own inner loops in place of the framework's classes and the
// standard library's transcendental functions. Their sound must stay what it was: each is run beside its
// first version (support/FrameworkModules.h) on the same noise, with settings that move while it plays, at
// several rates and call sizes, and the two outputs may differ by no more than 1e-5 anywhere.

#include "dsp/CompressorModule.h"
#include "dsp/DelayModule.h"
#include "dsp/EqModule.h"
#include "dsp/PhaserModule.h"
#include "support/FrameworkModules.h"
#include "support/LibrarySine.h"
#include "support/SideBySide.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace testing_support;

TEST (OwnLoops, PhaserSoundsAsTheFrameworkPhaser)
{
    const auto phaser = [] (float rate, float depth, float fb, float mix)
    {
        return with (
            [=] (RackParams& p)
            {
                p.phasOn = 1.0f;
                p.phasRate = rate;
                p.phasDepth = depth;
                p.phasFb = fb;
                p.phasMix = mix;
            });
    };
    auto off = phaser (0.3f, 0.6f, 0.5f, 0.5f);
    off.phasOn = 0.0f;

    // On Windows the framework's LFO takes the runtime's sine (support/LibrarySine.h).
    const float tolerance = librarySineIsPortableSine() ? 1e-5f : 3e-5f;
    expectSameSound<PhaserModule, framework_modules::Phaser> (
        {
            { "defaults", { { phaser (0.3f, 0.6f, 0.5f, 0.5f), 48000 } } },
            { "fast, deep, full feedback and mix", { { phaser (5.0f, 1.0f, 0.95f, 1.0f), 48000 } } },
            { "negative feedback, still", { { phaser (0.02f, 0.0f, -0.95f, 1.0f), 24000 } } },
            { "settings move mid-ramp, off and on",
              { { phaser (0.3f, 0.6f, 0.5f, 0.5f), 9000 },
                { phaser (4.0f, 0.9f, -0.7f, 1.0f), 700 },
                { phaser (1.0f, 0.2f, 0.9f, 0.1f), 3000 },
                { off, 2000 },
                { phaser (0.5f, 1.0f, 0.0f, 0.0f), 12000 } } },
        },
        tolerance);
}

TEST (OwnLoops, PhaserIsTheFrameworkPhaserToTheBit)
{
    // With the feedback near its limit the phaser's resonances grow a difference of one rounding into more
    // than 1e-5, so its frame loop keeps the framework's steps in their order: the output is the same to the
    // bit, also where a call ends inside a stretch of LFO steps or of the frames worked out ahead, and where
    // new settings meet an LFO step worked out early. On Windows the framework's LFO takes the runtime's sine,
    // which the resonances grow to 2.2e-5 apart at most (measured under Wine).
    auto p = with (
        [] (RackParams& f)
        {
            f.phasOn = 1.0f;
            f.phasRate = 5.0f;
            f.phasDepth = 1.0f;
            f.phasFb = 0.95f;
            f.phasMix = 1.0f;
        });
    auto moved = p;
    moved.phasRate = 1.5f;
    moved.phasDepth = 0.4f;
    moved.phasFb = -0.7f;
    moved.phasMix = 0.3f;
    const ::Run run { "deep, full feedback, moved mid-run", { { p, 20000 }, { moved, 9000 }, { p, 7000 } } };
    for (double rate : { 48000.0, 16000.0 })
        for (int callSize : { 7, 64, 700 })
            EXPECT_LE ((worstDifference<PhaserModule, framework_modules::Phaser> (run, rate, callSize)),
                       librarySineIsPortableSine() ? 0.0f : 5e-5f)
                << rate << " Hz, calls of " << callSize;
}

TEST (OwnLoops, EqSoundsAsTheFrameworkFilters)
{
    const auto eq = [] (float low, float mid, float midf, float high)
    {
        return with (
            [=] (RackParams& p)
            {
                p.eqOn = 1.0f;
                p.eqLow = low;
                p.eqMid = mid;
                p.eqMidf = midf;
                p.eqHigh = high;
            });
    };
    auto off = eq (3, 3, 1000, 3);
    off.eqOn = 0.0f;

    expectSameSound<EqModule, framework_modules::Eq> ({
        { "flat", { { eq (0, 0, 1000, 0), 24000 } } },
        { "every band at its extremes",
          { { eq (18, -18, 8000, 18), 24000 }, { eq (-18, 18, 200, -18), 24000 } } },
        { "bands redesigned while playing, off and on",
          { { eq (4, -3, 1000, 2), 5000 },
            { eq (4, 6, 2500, 2), 333 },
            { eq (-6, 6, 2500, 9), 4000 },
            { off, 3000 },
            { eq (-6, 6, 300, 9), 8000 } } },
    });
}

TEST (OwnLoops, CompressorSoundsAsTheFrameworkSplitAndTheLibrarysDecibels)
{
    const auto comp = [] (float mode, float thresh, float ratio, float atk, float rel, float gain, float amt)
    {
        return with (
            [=] (RackParams& p)
            {
                p.compOn = 1.0f;
                p.compMode = mode;
                p.compThresh = thresh;
                p.compRatio = ratio;
                p.compAtk = atk;
                p.compRel = rel;
                p.compGain = gain;
                p.compAmt = amt;
            });
    };
    auto off = comp (1, -18, 4, 10, 120, 3, 1);
    off.compOn = 0.0f;

    expectSameSound<CompressorModule, framework_modules::Compressor> ({
        { "multiband defaults", { { comp (1, -18, 4, 10, 120, 3, 1), 48000 } } },
        { "multiband, hard and fast", { { comp (1, -48, 20, 0.1f, 10, 6, 0.7f), 48000 } } },
        { "multiband, full makeup", { { comp (1, -30, 8, 1, 60, 24, 1), 48000 } } },
        { "single band", { { comp (0, -30, 8, 1, 60, 3, 1), 24000 } } },
        { "modes and settings switched while playing, off and on",
          { { comp (1, -18, 4, 10, 120, 3, 1), 6000 },
            { comp (0, -24, 2, 5, 300, 0, 0.5f), 4000 },
            { off, 2000 },
            { comp (1, -6, 1, 50, 1000, 3, 1), 8000 } } },
    });
}

TEST (OwnLoops, CompressorSplitIsTheFrameworksToTheBit)
{
    // Ratio 1 and no makeup make every band gain exactly 1: what is left is the split and the band sum,
    // which run the framework filter's arithmetic and so must match it exactly.
    const ::Run run { "split only",
                      { { with (
                              [] (RackParams& p)
                              {
                                  p.compOn = 1.0f;
                                  p.compMode = 1.0f;
                                  p.compRatio = 1.0f;
                                  p.compGain = 0.0f;
                                  p.compAmt = 1.0f;
                              }),
                          24000 } } };
    for (double rate : { 44100.0, 48000.0, 96000.0, 16000.0 })
        for (int callSize : { 7, 512 })
            EXPECT_EQ (
                (worstDifference<CompressorModule, framework_modules::Compressor> (run, rate, callSize)),
                0.0f)
                << rate << " Hz, calls of " << callSize;
}

TEST (OwnLoops, DelaySoundsAsWithTheLibrarysSine)
{
    const auto delay = [] (float mode, float time, float fb, float tone, float mix)
    {
        return with (
            [=] (RackParams& p)
            {
                p.dlyOn = 1.0f;
                p.dlyMode = mode;
                p.dlyTime = time;
                p.dlyFb = fb;
                p.dlyTone = tone;
                p.dlyMix = mix;
            });
    };
    auto off = delay (2, 3, 0.5f, 0.5f, 0.5f);
    off.dlyOn = 0.0f;

    // Long times: there a stretch one float off would move the echo by a hundredth of a sample.
    expectSameSound<DelayModule, framework_modules::Delay> ({
        { "tape, 1 bar, full feedback", { { delay (2, 6, 0.98f, 1.0f, 1.0f), 96000 } } },
        { "tape, 1/16", { { delay (2, 0, 0.5f, 0.2f, 0.7f), 24000 } } },
        // At 16 kHz the write position passes the line's end (8 s) in the middle of a call, and the echo of what
        // was written there comes back before the run ends.
        { "tape, once round the line", { { delay (2, 2, 0.9f, 0.4f, 1.0f), 140000 } } },
        { "every mode in turn, times moving, off and on",
          { { delay (0, 3, 0.6f, 0.5f, 1.0f), 9000 },
            { delay (1, 5, 0.7f, 0.3f, 1.0f), 9000 },
            { delay (2, 1, 0.4f, 0.9f, 1.0f), 9000 },
            { off, 3000 },
            { delay (2, 4, 0.8f, 0.6f, 1.0f), 30000 } } },
    });
}

TEST (OwnLoops, DelayIsTheLibrarySineVersionToTheBit)
{
    // The tape loop's reorderings (sines worked out ahead, writes held back, the tone filters kept in vector
    // registers) change no step of the arithmetic: the output is the first version's to the bit.
    const auto delay = [] (float mode, float time, float fb)
    {
        return with (
            [=] (RackParams& p)
            {
                p.dlyOn = 1.0f;
                p.dlyMode = mode;
                p.dlyTime = time;
                p.dlyFb = fb;
                p.dlyTone = 0.4f;
                p.dlyMix = 1.0f;
            });
    };
    const ::Run run {
        "tape and echoes, times moving",
        { { delay (2, 0, 0.9f), 24000 }, { delay (0, 3, 0.6f), 6000 }, { delay (2, 4, 0.98f), 30000 } }
    };
    for (double rate : { 48000.0, 16000.0 })
        for (int callSize : { 32, 700 })
            EXPECT_EQ ((worstDifference<DelayModule, framework_modules::Delay> (run, rate, callSize)), 0.0f)
                << rate << " Hz, calls of " << callSize;
}
