#include "dsp/EqModule.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
constexpr double fs = 48000.0;

enum class Stimulus
{
    dc,
    nyquist,
    tone
};

RackParams eqFrame (float low, float mid, float midf, float high)
{
    auto p = defaultRackFrame();
    p.eqOn = 1.0f;
    p.eqLow = low;
    p.eqMid = mid;
    p.eqMidf = midf;
    p.eqHigh = high;
    return p;
}

// Steady-state gain in dB of the EQ for a stimulus: DC, the alternating Nyquist signal or a sine.
double measuredGainDb (EqModule& eq, const RackParams& p, Stimulus stimulus, double frequency, double rate)
{
    const int settle = static_cast<int> (rate), window = static_cast<int> (rate);
    std::vector<float> left;
    if (stimulus == Stimulus::tone)
        left = makeSine (settle + window, frequency, rate);
    else
        for (int i = 0; i < settle + window; ++i)
            left.push_back (stimulus == Stimulus::dc || i % 2 == 0 ? 1.0f : -1.0f);
    auto right = left;

    runModule (eq, left, right, p);
    EXPECT_EQ (left, right); // both channels get the same filters

    if (stimulus != Stimulus::tone)
        return toDecibels (std::abs (left.back()));
    return toDecibels (toneAmplitude (left.data() + settle, window, frequency, rate));
}
} // namespace

TEST (Eq, ShelfAndPeakGainsAtTheirFrequencies)
{
    struct Case
    {
        const char* what;
        float low, mid, midf, high;
        Stimulus stimulus;
        double frequency, expectedDb;
    } cases[] = {
        { "flat at 1 kHz", 0, 0, 1000, 0, Stimulus::tone, 1000, 0.0 },
        { "flat at DC", 0, 0, 1000, 0, Stimulus::dc, 0, 0.0 },
        { "low shelf at DC", 12, 0, 1000, 0, Stimulus::dc, 0, 12.0 },
        { "low cut at DC", -9, 0, 1000, 0, Stimulus::dc, 0, -9.0 },
        { "low shelf's corner is half way", 12, 0, 1000, 0, Stimulus::tone, 120, 6.0 },
        { "low shelf leaves Nyquist", 12, 0, 1000, 0, Stimulus::nyquist, 0, 0.0 },
        { "high shelf at Nyquist", 0, 0, 1000, 12, Stimulus::nyquist, 0, 12.0 },
        { "high cut at Nyquist", 0, 0, 1000, -6, Stimulus::nyquist, 0, -6.0 },
        { "high shelf's corner is half way", 0, 0, 1000, 12, Stimulus::tone, 8000, 6.0 },
        { "high shelf leaves DC", 0, 0, 1000, 12, Stimulus::dc, 0, 0.0 },
        { "peak at its frequency", 0, 9, 1000, 0, Stimulus::tone, 1000, 9.0 },
        { "dip follows eq_midf", 0, -12, 3000, 0, Stimulus::tone, 3000, -12.0 },
        { "peak leaves DC", 0, 9, 1000, 0, Stimulus::dc, 0, 0.0 },
        { "peak leaves Nyquist", 0, 9, 1000, 0, Stimulus::nyquist, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        EqModule eq;
        eq.prepare ({ fs, 512, 2 });
        EXPECT_NEAR (measuredGainDb (eq, eqFrame (c.low, c.mid, c.midf, c.high), c.stimulus, c.frequency, fs),
                     c.expectedDb, 0.05)
            << c.what;
    }
}

TEST (Eq, TransparentAtZeroDecibels)
{
    EqModule eq;
    eq.prepare ({ fs, 512, 2 });
    const auto noise = makeNoise (2, 4096, 0.8f, 3);
    std::vector<float> left (noise.getReadPointer (0), noise.getReadPointer (0) + 4096);
    std::vector<float> right (noise.getReadPointer (1), noise.getReadPointer (1) + 4096);

    runModule (eq, left, right, eqFrame (0, 0, 1000, 0));
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_NEAR (left[(size_t) i], noise.getSample (0, i), 1e-5f) << i;
        ASSERT_NEAR (right[(size_t) i], noise.getSample (1, i), 1e-5f) << i;
    }
}

TEST (Eq, RedesignsABandOnlyWhenItsValuesChange)
{
    EqModule eq;
    eq.prepare ({ fs, 512, 2 });
    float l[64] {}, r[64] {};
    auto p = eqFrame (3, -2, 1000, 1);
    const auto run = [&]
    {
        eq.process (l, r, 64, p);
        return eq.getDesignCount();
    };

    EXPECT_EQ (run(), 3); // the first call designs all three bands
    EXPECT_EQ (run(), 3);
    p.eqMidf = 1200;
    EXPECT_EQ (run(), 4);
    p.eqLow = 3.5f;
    p.eqHigh = 2.0f;
    EXPECT_EQ (run(), 6);

    p.eqOn = 0.0f; // caches move only while the EQ is on
    p.eqMid = 4.0f;
    EXPECT_EQ (run(), 6);
    p.eqOn = 1.0f;
    EXPECT_EQ (run(), 7);

    eq.prepare ({ fs, 512, 2 }); // re-armed: the next call designs again with unchanged values
    EXPECT_EQ (run(), 10);
    EXPECT_EQ (run(), 10);

    p.eqHigh = std::nanf (""); // a NaN never equals its cache
    EXPECT_EQ (run(), 11);
    EXPECT_EQ (run(), 12);
}

TEST (Eq, PrepareAtANewRateRedesignsForThatRate)
{
    // Coefficients kept from 48 kHz would put the peak at 2 kHz when run at 96 kHz.
    EqModule eq;
    eq.prepare ({ fs, 512, 2 });
    const auto p = eqFrame (0, 12, 1000, 0);
    EXPECT_NEAR (measuredGainDb (eq, p, Stimulus::tone, 1000, fs), 12.0, 0.05);

    eq.prepare ({ 96000.0, 512, 2 });
    EXPECT_NEAR (measuredGainDb (eq, p, Stimulus::tone, 1000, 96000.0), 12.0, 0.05);
}

// Below 44.1 kHz the 8 kHz high shelf and the top of eq_midf lie at or above half the sample rate, where
// the designs have no stable filter. Each band stays just below that limit: the shelves still reach their
// full gain at Nyquist and leave DC alone, a band that fits keeps its corner, and full-scale noise through
// every band at its extreme comes out finite and bounded.
TEST (Eq, BandsAboveNyquistStayStableAndKeepTheirGains)
{
    struct Case
    {
        double rate;
        float low, mid, midf, high;
        Stimulus stimulus;
        double frequency, expectedDb;
    } cases[] = {
        { 8000, 0, 0, 1000, 12, Stimulus::nyquist, 0, 12.0 },
        { 8000, 0, 0, 1000, -12, Stimulus::dc, 0, 0.0 },
        { 8000, 0, 12, 8000, 0, Stimulus::dc, 0, 0.0 },
        { 11025, 0, 0, 1000, 12, Stimulus::nyquist, 0, 12.0 },
        { 11025, 0, -12, 8000, 0, Stimulus::tone, 1000, 0.0 },
        { 16000, 0, 0, 1000, -9, Stimulus::nyquist, 0, -9.0 },
        { 16000, 0, 0, 1000, 12, Stimulus::dc, 0, 0.0 },
        { 16000, 0, 12, 3000, 0, Stimulus::tone, 3000, 12.0 }, // a peak that fits is untouched
        { 22050, 0, 0, 1000, 12, Stimulus::tone, 8000, 6.0 },  // so is the shelf at 22.05 kHz
    };
    for (const auto& c : cases)
    {
        EqModule eq;
        eq.prepare ({ c.rate, 512, 2 });
        EXPECT_NEAR (
            measuredGainDb (eq, eqFrame (c.low, c.mid, c.midf, c.high), c.stimulus, c.frequency, c.rate),
            c.expectedDb, 0.05)
            << c.rate << " Hz";
    }

    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0 })
        for (float gain : { 18.0f, -18.0f })
        {
            EqModule eq;
            eq.prepare ({ rate, 512, 2 });
            const int length = 2 * static_cast<int> (rate);
            const auto noise = makeNoise (2, length, 1.0f, 5);
            std::vector<float> left (noise.getReadPointer (0), noise.getReadPointer (0) + length);
            std::vector<float> right (noise.getReadPointer (1), noise.getReadPointer (1) + length);
            runModule (eq, left, right, eqFrame (gain, gain, 8000, gain));
            float peak = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]))
                    << rate << " Hz, sample " << i;
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }
            EXPECT_LT (peak, 30.0f) << rate << " Hz, " << gain << " dB"; // three 18 dB boosts on full scale
        }
}

TEST (Eq, ProcessesWithoutAllocating)
{
    EqModule eq;
    eq.prepare ({ fs, 512, 2 });
    float l[512] {}, r[512] {};
    auto p = eqFrame (6, -3, 700, 4);
    rt::ScopedAudioThread guard;
    for (int call = 0; call < 8; ++call)
    {
        p.eqMid = static_cast<float> (call); // a redesign every call
        eq.process (l, r, 512, p);
    }
    EXPECT_EQ (guard.allocations(), 0);
}
