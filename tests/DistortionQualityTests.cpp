// The distortion's "High" quality: its folded tones, its character beside "Standard", its filters, that
// "Standard" stays the first version's sound to the bit, and that a change of quality never clicks.

#include "dsp/AntiAliasedDistortion.h"
#include "dsp/DistortionModule.h"
#include "probe/SpectrumProbe.h"
#include "support/FirstRackModules.h"
#include "support/LibrarySine.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>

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
    // Standard folds tones back at -12 to 0 dB on this grid; High keeps every one 70 dB down. At 44.1 kHz
    // the corner that folds the most (4987 Hz at full drive, where Rectify needs 32 times and Overdrive its
    // antiderivative steps).
    const struct
    {
        double rate, frequency;
        float drive;
    } cells[] = { { 48000.0, 997.0, 0.3f },
                  { 48000.0, 997.0, 1.0f },
                  { 48000.0, 4987.0, 0.3f },
                  { 48000.0, 4987.0, 1.0f },
                  { 44100.0, 4987.0, 1.0f } };
    for (int mode : antiAliasedShapes)
        for (const auto& cell : cells)
        {
            const auto report = measure (true, distortion (mode, cell.drive), cell.frequency, cell.rate);
            EXPECT_LE (report.largestOtherDb, -70.0)
                << shapeNames[mode] << ", " << cell.frequency << " Hz, drive " << cell.drive << " at "
                << cell.rate << ": at " << report.largestOtherHz << " Hz";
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
    // Every filter from its constants as they stand, flat over what it passes and far down where a tone would
    // fold back below half the base rate (or an image of the pass band would lie). The pass band is
    // 0.4167 of the base rate (20 kHz at 48 kHz).
    namespace hb = dvx::halfband;
    const double pi = juce::MathConstants<double>::pi;
    const double stopDb[] = { -116.5, -119.0, -131.0, -133.0, -119.0 };
    for (int s = 0; s < hb::maxStages; ++s)
    {
        const auto halfBand = [&] (double f) // 1/2 + 2 sum of c_j cos (2 pi f (2j + 1))
        {
            double h = 0.5;
            for (int j = 0; j < hb::pairsOf[s]; ++j)
                h += 2.0 * double (hb::pairsFor (s)[j]) * std::cos (2.0 * pi * f * (2 * j + 1));
            return toDecibels (std::abs (h));
        };
        const double passEdge = 0.4167 / (2 << s);
        const double stopEdge = s == 0 ? 0.5 - passEdge : 0.5 - 0.5 / (2 << s);
        for (double f = 0.0; f <= passEdge; f += passEdge / 200)
            EXPECT_NEAR (halfBand (f), 0.0, 0.0001) << "stage " << s << " at " << f;
        for (double f = stopEdge; f <= 0.5; f += 0.00002)
            EXPECT_LE (halfBand (f), stopDb[s]) << "stage " << s << " at " << f;
    }

    const auto lowPass = [&] (double f)
    {
        double h = double (hb::lowPass[0]);
        for (int d = 1; d <= hb::lowPassReach; ++d)
            h += 2.0 * double (hb::lowPass[d]) * std::cos (2.0 * pi * f * d);
        return toDecibels (std::abs (h));
    };
    for (double f = 0.0; f <= 0.2083; f += 0.0005)
        EXPECT_NEAR (lowPass (f), 0.0, 0.001) << "low-pass at " << f;
    for (double f = 0.25; f <= 0.5; f += 0.00002)
        EXPECT_LE (lowPass (f), -99.5) << "low-pass at " << f;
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

TEST (DistortionQuality, HighLagsByItsLatencyAndItsCleanShareLinesUpWithTheShapedOne)
{
    // A quiet tone, on which the shapes at drive 0 are nearly straight lines (Rectify's on a constant 0.5, so
    // that it never reaches its corner; its DC blocker is held open): the shaped share comes out as the shape
    // of the input delayed by latencySamples, for the 8-, 16- and 32-times cascades alike, within 3 % of the
    // tone (Overdrive's antiderivative steps take 1 % off at 15 kHz; one sample too many or too few at 16
    // times the rate would be 13 % at 15 kHz). The clean share (mix 0) is the input delayed alike, to the bit.
    const int lag = AntiAliasedDistortion::latencySamples;
    const auto rationalTanh = [] (double u) { return u * (u * u + 27.0) / (9.0 * u * u + 27.0); };
    const struct
    {
        int mode;
        float offset;
        std::function<double (double)> shape;
    } shapes[] = { { 0, 0.0f, rationalTanh },
                   { 1, 0.0f, [] (double x) { return 1.8 * x / (1.5 * std::abs (x) + 1.0); } },
                   { 2, 0.0f, [] (double x) { return std::sin (1.5707963267948966 * x); } },
                   { 4, 0.5f, [&] (double x) { return 2.0 * rationalTanh (std::abs (x)); } } };
    for (double rate : { 44100.0, 96000.0 })
        for (double frequency : { 1000.0, 15000.0 })
            for (const auto& shape : shapes)
                for (float mix : { 1.0f, 0.0f })
                {
                    AntiAliasedDistortion aa;
                    auto input = makeSine (4000, frequency, rate, 0.001f);
                    for (auto& x : input)
                        x += shape.offset;
                    auto left = input, right = input;
                    aa.process (left.data(), right.data(), 4000, { shape.mode, 0.0f, 0.0f, 1.0f, mix, 1.0f });
                    double worst = 0.0;
                    for (int i = 1000; i < 4000; ++i)
                    {
                        const double x = input[(size_t) (i - lag)];
                        const double expected = mix == 1.0f ? 0.8 * shape.shape (x) : x;
                        worst = std::max (worst, std::abs (left[(size_t) i] - expected));
                    }
                    const double tone =
                        0.8 * std::abs (shape.shape (shape.offset + 0.001) - shape.shape (shape.offset));
                    EXPECT_LE (worst, mix == 1.0f ? 0.03 * tone : 0.0)
                        << shapeNames[shape.mode] << ", " << frequency << " Hz at " << rate << ", mix "
                        << mix;
                }

    // Through the module at drive 0 and mix 0.5 a clean share out of line with the shaped one would comb:
    // High follows Standard within 0.3 dB from 100 Hz to 16 kHz.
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

TEST (DistortionQuality, WideAndPlainLoopsGiveTheSameFloats)
{
    // The AVX2 build of the loops against the plain one, every shape, stereo and one buffer, the drive
    // gliding, on noise with full-scale bursts in calls of uneven length.
    if (! AntiAliasedDistortion::wideKernelsAvailable())
        GTEST_SKIP() << "no AVX2 here";
    auto input = makeNoise (2, 3000, 0.6f, 3);
    for (int i = 1000; i < 1200; ++i)
        input.setSample (0, i, input.getSample (0, i) > 0.0f ? 1.0f : -1.0f);
    for (int mode : antiAliasedShapes)
        for (bool mono : { false, true })
        {
            AntiAliasedDistortion wide, plain;
            wide.useWideKernels (true);
            plain.useWideKernels (false);
            auto a = input, b = input;
            float drive = 0.2f;
            for (int at = 0, n = 1; at < input.getNumSamples(); at += n, n = n % 90 + 13)
            {
                const int count = std::min (n, input.getNumSamples() - at);
                const AntiAliasedDistortion::Settings s { mode, drive, drive + 0.05f, 0.6f, 0.7f, 0.999f };
                drive = std::fmod (drive + 0.05f, 1.0f);
                float* al = a.getWritePointer (0, at);
                float* bl = b.getWritePointer (0, at);
                wide.process (al, mono ? al : a.getWritePointer (1, at), count, s);
                plain.process (bl, mono ? bl : b.getWritePointer (1, at), count, s);
            }
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                                        sizeof (float) * static_cast<size_t> (input.getNumSamples())),
                           0)
                    << shapeNames[mode] << (mono ? ", one buffer" : ", stereo") << ", channel " << c;
        }
}
