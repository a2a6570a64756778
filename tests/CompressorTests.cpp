#include "dsp/CompressorModule.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr double fs = 48000.0;

RackParams compFrame (bool multiband, float threshold = -18, float ratio = 4, float amount = 1,
                      float makeup = 0)
{
    auto p = defaultRackFrame();
    p.compOn = 1.0f;
    p.compMode = multiband ? 1.0f : 0.0f;
    p.compThresh = threshold;
    p.compRatio = ratio;
    p.compAmt = amount;
    p.compGain = makeup;
    p.compAtk = 1.0f;
    p.compRel = 50.0f;
    return p;
}

std::vector<float> noiseChannel (int channel, int samples, juce::int64 seed)
{
    const auto noise = makeNoise (2, samples, 0.9f, seed);
    return { noise.getReadPointer (channel), noise.getReadPointer (channel) + samples };
}
} // namespace

TEST (Compressor, GainComputerCurve)
{
    // Threshold -18 dB, ratio 4 (slope 0.75).
    struct Case
    {
        float levelDb;
        bool upward;
        float expectedDb;
    } cases[] = {
        { -6, false, -9 },    { -6, true, -9 },    // downward above the threshold, both modes
        { 0, false, -13.5f }, { -30, false, 0 },   // single band never raises
        { -60, false, 0 },    { -30, true, 4.5f }, // upward with half the slope
        { -60, true, 12 },    { -69, true, 12 },   // capped at +12 dB
        { -71, true, 0 },     { -100, true, 0 },   // left alone below -70 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CompressorModule::gainComputerDb (juce::Decibels::decibelsToGain (c.levelDb), -18.0f,
                                                       0.75f, c.upward),
                     c.expectedDb, 1e-3f)
            << c.levelDb << " dB, upward " << c.upward;
    EXPECT_EQ (CompressorModule::gainComputerDb (0.0f, -18.0f, 0.75f, true), 0.0f);
}

TEST (Compressor, UpwardFloorFollowsTheLibrarysDecibels)
{
    // At -70 dB the upward gain jumps from 0 to its full value, so the floor must fall on the very level
    // where the library's decibels pass -70, for the levels on either side of it.
    const float start = juce::Decibels::decibelsToGain (-70.0f);
    float below = start, above = start;
    for (int i = 0; i < 4096; ++i)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        for (const float level : { below, above })
            ASSERT_EQ (CompressorModule::gainComputerDb (level, -18.0f, 0.75f, true) > 0.0f,
                       juce::Decibels::gainToDecibels (level) > -70.0f)
                << level;
    }
}

TEST (Compressor, SteadyLevelsFollowTheStaticCurve)
{
    // A steady level settles every envelope. In multiband mode DC lies wholly in the low band (the two
    // upper bands decay to silence), so the output shows the low band's curve.
    struct Case
    {
        bool multiband;
        float inDb, outDb;
    } cases[] = {
        { false, -6, -15 },    { false, -30, -30 }, { false, -60, -60 }, { true, -6, -15 },
        { true, -30, -25.5f }, { true, -60, -48 },  { true, -75, -75 },
    };
    for (const auto& c : cases)
    {
        CompressorModule comp;
        comp.prepare ({ fs, 512, 2 });
        comp.reset();
        std::vector<float> left (96000, juce::Decibels::decibelsToGain (c.inDb)), right = left;
        runModule (comp, left, right, compFrame (c.multiband));
        EXPECT_NEAR (toDecibels (left.back()), c.outDb, 0.02) << c.multiband << " " << c.inDb;
        EXPECT_EQ (left.back(), right.back());
    }
}

TEST (Compressor, RatioOneLeavesOnlyTheMakeup)
{
    CompressorModule comp;
    comp.prepare ({ fs, 512, 2 });
    auto left = noiseChannel (0, 4096, 5), right = noiseChannel (1, 4096, 5);
    const auto inL = left, inR = right;
    runModule (comp, left, right, compFrame (false, -40, 1, 0.5f, 6));

    const float makeup = juce::Decibels::decibelsToGain (6.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_FLOAT_EQ (left[i], inL[i] + 0.5f * (inL[i] * makeup - inL[i])) << i;
        ASSERT_FLOAT_EQ (right[i], inR[i] + 0.5f * (inR[i] * makeup - inR[i])) << i;
    }
}

TEST (Compressor, AmountZeroReturnsTheInputInBothModes)
{
    for (const bool multiband : { false, true })
    {
        CompressorModule comp;
        comp.prepare ({ fs, 512, 2 });
        auto left = noiseChannel (0, 4096, 9), right = noiseChannel (1, 4096, 9);
        const auto inL = left, inR = right;
        runModule (comp, left, right, compFrame (multiband, -40, 10, 0, 12));
        EXPECT_EQ (left, inL) << multiband;
        EXPECT_EQ (right, inR) << multiband;
    }
}

TEST (Compressor, MultibandSplitSumsFlat)
{
    // Ratio 1 makes every band gain 1: what is left is the split itself, low + mid + high.
    for (const double frequency : { 30.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0, 15000.0 })
    {
        CompressorModule comp;
        comp.prepare ({ fs, 512, 2 });
        auto left = makeSine (96000, frequency, fs, 0.5f), right = left;
        runModule (comp, left, right, compFrame (true, -18, 1));
        EXPECT_NEAR (toDecibels (toneAmplitude (left.data() + 48000, 48000, frequency, fs) / 0.5), 0.0, 0.05)
            << frequency << " Hz";
    }
}

TEST (Compressor, EnvelopesAreStereoLinked)
{
    // A loud left channel turns the silent-looking right channel down by the same gain.
    CompressorModule comp;
    comp.prepare ({ fs, 512, 2 });
    std::vector<float> left (48000, 0.5f), right (48000, 0.05f);
    runModule (comp, left, right, compFrame (false));
    EXPECT_NEAR (left.back() / 0.5f, right.back() / 0.05f, 1e-5f);
    EXPECT_LT (left.back(), 0.5f);
}

TEST (Compressor, ProcessesWithoutAllocating)
{
    for (const bool multiband : { false, true })
    {
        CompressorModule comp;
        comp.prepare ({ fs, 512, 2 });
        auto left = noiseChannel (0, 512, 2), right = noiseChannel (1, 512, 2);
        const auto p = compFrame (multiband);
        rt::ScopedAudioThread guard;
        for (int call = 0; call < 8; ++call)
            comp.process (left.data(), right.data(), 512, p);
        EXPECT_EQ (guard.allocations(), 0) << multiband;
    }
}
