// The distortion's "High" quality: its folded tones, its character beside "Standard", its filters, that
// "Standard" stays the first version's sound to the bit, and that a change of quality never clicks.

#include "dsp/DistortionModule.h"
#include "dsp/StereoOversampler.h"
#include "probe/SpectrumProbe.h"
#include "support/FirstRackModules.h"
#include "support/LibrarySine.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>

using namespace testing_support;

namespace
{
const char* const shapeNames[] = { "Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify" };
constexpr int antiAliasedShapes[] = { 0, 1, 2, 4 };

RackParams distortion (int mode, float drive, float tone = 1.0f, float mix = 1.0f)
{
    auto p = defaultRackFrame();
    p.distOn = 1.0f;
    p.distMode = static_cast<float> (mode);
    p.distDrive = drive;
    p.distTone = tone;
    p.distMix = mix;
    return p;
}

// The left channel of a 0.5 sine through the module, in calls of 512 frames.
std::vector<float> render (bool high, const RackParams& p, double frequency, double rate, int length)
{
    DistortionModule module;
    module.setHighQuality (high);
    module.prepare ({ rate, 512, 2 });
    module.reset();
    auto left = makeSine (length, frequency, rate, 0.5f);
    auto right = left;
    for (int at = 0; at < length; at += 512)
        module.process (left.data() + at, right.data() + at, std::min (512, length - at), p);
    return left;
}

probe::ToneReport measure (bool high, const RackParams& p, double frequency, double rate)
{
    const int settle = static_cast<int> (rate / 2), window = 1 << 16;
    const auto out = render (high, p, frequency, rate, settle + window);
    return probe::analyseTone (out.data() + settle, window, rate, frequency);
}
} // namespace

TEST (DistortionQuality, HighLeavesNoFoldedToneWithin70DecibelsOfTheStrongest)
{
    // Standard folds tones back at -12 to 0 dB on this grid; High keeps every one 70 dB down.
    for (int mode : antiAliasedShapes)
        for (double frequency : { 997.0, 4987.0 })
            for (float drive : { 0.3f, 1.0f })
            {
                const auto report = measure (true, distortion (mode, drive), frequency, 48000.0);
                EXPECT_LE (report.largestOtherDb, -70.0)
                    << shapeNames[mode] << ", " << frequency << " Hz, drive " << drive << ": at "
                    << report.largestOtherHz << " Hz";
            }
}

TEST (DistortionQuality, HighKeepsTheHarmonicsOfStandard)
{
    // Harmonics 2 to 5 of 997 Hz at drive 0.3 (those the shape makes at all) within 0.5 dB.
    for (int mode : antiAliasedShapes)
    {
        const auto standard = measure (false, distortion (mode, 0.3f), 997.0, 48000.0);
        const auto high = measure (true, distortion (mode, 0.3f), 997.0, 48000.0);
        for (size_t h = 1; h < 5; ++h)
        {
            if (standard.harmonicsDb[h] <= -100.0)
                continue;
            EXPECT_NEAR (high.harmonicsDb[h], standard.harmonicsDb[h], 0.5)
                << shapeNames[mode] << ", harmonic " << h + 1;
        }
    }
}

TEST (DistortionQuality, StandardIsTheFirstVersionToTheBit)
{
    // Every shape, drives across the range and the rates a host uses, on noise with full-scale bursts, in
    // calls of uneven length: the same floats as the shapes as first written. The first wavefold takes the C
    // library's sine, which on Windows is a unit in the last place from ours for some angles: there the
    // wavefold is held within 1e-5 instead.
    auto input = makeNoise (2, 6000, 0.6f, 7);
    for (int i = 2000; i < 2300; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) > 0.0f ? 1.0f : -1.0f);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode = 0; mode < 5; ++mode)
            for (float drive : { 0.0f, 0.3f, 0.65f, 1.0f })
            {
                DistortionModule module;
                first_modules::Distortion first;
                module.prepare ({ rate, 512, 2 });
                first.prepare ({ rate, 512, 2 });
                module.reset();
                first.reset();
                auto a = input, b = input;
                const auto p = distortion (mode, drive, 0.7f, 0.8f);
                for (int at = 0, n = 1; at < input.getNumSamples(); at += n, n = n % 700 + 61)
                {
                    const int count = std::min (n, input.getNumSamples() - at);
                    module.process (a.getWritePointer (0, at), a.getWritePointer (1, at), count, p);
                    first.process (b.getWritePointer (0, at), b.getWritePointer (1, at), count, p);
                }
                for (int c = 0; c < 2; ++c)
                {
                    if (mode == 2 && ! testing_support::librarySineIsPortableSine())
                    {
                        float worst = 0.0f;
                        for (int i = 0; i < input.getNumSamples(); ++i)
                            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
                        EXPECT_LE (worst, 1e-5f)
                            << "Wavefold, drive " << drive << ", " << rate << " Hz, channel " << c;
                        continue;
                    }
                    EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                                            sizeof (float) * static_cast<size_t> (input.getNumSamples())),
                               0)
                        << shapeNames[mode] << ", drive " << drive << ", " << rate << " Hz, channel " << c;
                }
            }
}

TEST (DistortionQuality, FiltersHoldTheirBands)
{
    using O = dvx::StereoOversampler;
    const auto magnitude = [] (double f) // the elliptic low-pass at f (fraction of its rate)
    {
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f);
        std::complex<double> h (1.0);
        for (const auto& s : O::ellipticLowPass)
            h *= (double (s.b0) + double (s.b1) * z + double (s.b2) * z * z)
                 / (1.0 + double (s.a1) * z + double (s.a2) * z * z);
        return toDecibels (std::abs (h));
    };
    for (double f = 0.0; f <= 0.2083; f += 0.001)
        EXPECT_NEAR (magnitude (f), 0.0, 0.06) << f;
    for (double f = 0.2452; f <= 0.5; f += 0.0005)
        EXPECT_LE (magnitude (f), -89.0) << f;

    // Each half-band stage: 0.5 (A0(z^2) + z^-1 A1(z^2)), flat over half the base rate and far down over
    // its stop band, which begins where a tone above half the base rate would fold back below it.
    const double stopDb[] = { -125.0, -115.0, -155.0, -120.0 };
    for (int s = 0; s < O::maxStages; ++s)
    {
        const auto* c = O::stageCoefficients (s);
        const auto response = [&] (double f)
        {
            const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f);
            std::complex<double> a0 (1.0), a1 (1.0);
            for (int i = 0; i < O::coefficientsPerStage[s]; ++i)
                (i % 2 == 0 ? a0 : a1) *= (double (c[i]) + z * z) / (1.0 + double (c[i]) * z * z);
            return toDecibels (std::abs (0.5 * (a0 + z * a1)));
        };
        const double passEdge = 0.5 / (2 << s) * (s == 0 ? 20.0 / 24.0 : 1.0);
        for (double f = 0.0; f <= passEdge; f += passEdge / 50)
            EXPECT_NEAR (response (f), 0.0, 0.001) << "stage " << s << " at " << f;
        for (double f = 0.5 - passEdge; f <= 0.5; f += 0.0005)
            EXPECT_LE (response (f), stopDb[s]) << "stage " << s << " at " << f;
    }
}

TEST (DistortionQuality, ChangingQualityWhilePlayingDoesNotClick)
{
    // A 997 Hz tone; the quality flips twice. High lags Standard, so a change moves the sound in time as well:
    // the one quality fades out while the other fades in. No step between samples may be larger than the
    // largest the steady sound takes, with the module on, off, and on "Bitcrush" (the same in both
    // qualities, but later in High).
    const struct
    {
        const char* name;
        int mode;
        bool on;
    } cases[] = { { "Tube", 0, true }, { "off", 0, false }, { "Bitcrush", 3, true } };
    for (const auto& c : cases)
        for (bool mono : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (mono ? ", mono" : ", stereo"));
            DistortionModule module;
            module.prepare ({ 48000.0, 512, 2 });
            module.reset();
            const int length = 48000;
            auto left = makeSine (length, 997.0, 48000.0, 0.5f);
            auto right = left;
            auto p = distortion (c.mode, 0.3f, 0.7f, 0.7f);
            p.distOn = c.on ? 1.0f : 0.0f;
            for (int at = 0; at < length; at += 100)
            {
                if (at == 20000 || at == 36000)
                    module.setHighQuality (! module.isHighQuality());
                module.process (left.data() + at, mono ? left.data() + at : right.data() + at, 100, p);
            }
            const auto largestStep = [&] (int from, int to)
            {
                float step = 0.0f;
                for (int i = from + 1; i < to; ++i)
                    step = std::max (step, std::abs (left[(size_t) i] - left[(size_t) i - 1]));
                return step;
            };
            const float steady = std::max (largestStep (10000, 20000), largestStep (26000, 36000));
            EXPECT_LE (largestStep (19000, 23000), steady * 1.05f);
            EXPECT_LE (largestStep (35000, 39000), steady * 1.05f);
        }
}

TEST (DistortionQuality, HighAddsNoLatencyAndItsCleanShareLinesUpWithTheShapedOne)
{
    // At drive 0 the shaped signal is nearly the clean one; at mix 0.5 a clean share out of line with it
    // would comb. High's output follows Standard's within 0.3 dB from 100 Hz to 16 kHz.
    for (double frequency : { 100.0, 1000.0, 5000.0, 10000.0, 16000.0 })
    {
        const auto p = distortion (0, 0.0f, 1.0f, 0.5f);
        const auto standard = render (false, p, frequency, 48000.0, 24000);
        const auto high = render (true, p, frequency, 48000.0, 24000);
        EXPECT_NEAR (toDecibels (toneAmplitude (high.data() + 4000, 19200, frequency, 48000.0)),
                     toDecibels (toneAmplitude (standard.data() + 4000, 19200, frequency, 48000.0)), 0.3)
            << frequency << " Hz";
    }
}
