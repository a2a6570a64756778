#include "ModuleSignalKit.h"
#include "dsp/OnePoleLowPass.h"
#include "dsp/RationalTanh.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace module_kit;

namespace
{
RackParams distortionFrame (int mode, float drive, float tone, float mix = 1.0f)
{
    auto p = quietFrame();
    p.distOn = 1.0f;
    p.distMode = (float) mode;
    p.distDrive = drive;
    p.distTone = tone;
    p.distMix = mix;
    return p;
}

// The tone low-pass's step 1 - a at its brightest setting (18 kHz).
double brightStep() { return 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 18000.0 / sampleRate); }

// Undoes the tone low-pass on a full-mix output, recovering what the shaper produced frame by frame.
std::vector<double> shaperOutput (const std::vector<float>& y, double wetGain)
{
    const double f = brightStep();
    std::vector<double> v (y.size());
    double previous = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        const double state = y[n] / wetGain;
        v[n] = previous + (state - previous) / f;
        previous = state;
    }
    return v;
}
} // namespace

TEST (Distortion, TubeAtNoDriveIsTheToneLowPassAtEightyPercent)
{
    // R has unit slope at 0, so a quiet signal sees only the one-pole low-pass and the 0.8 blend. Its gain
    // at a frequency is (1 - a) / |1 - a e^-jw|; at tone 0 the corner is 400 Hz, at tone 1 18 kHz.
    struct Case
    {
        float tone;
        double cornerHz, probeHz;
    } cases[] = { { 0.0f, 400.0, 100.0 },
                  { 0.0f, 400.0, 400.0 },
                  { 0.0f, 400.0, 3000.0 },
                  { 1.0f, 18000.0, 1000.0 },
                  { 1.0f, 18000.0, 12000.0 } };

    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        auto s = sine (c.probeHz, 0.001f, 9600);
        run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::tube, 0.0f, c.tone));

        const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * c.cornerHz / sampleRate);
        const double w = 2.0 * juce::MathConstants<double>::pi * c.probeHz / sampleRate;
        const double gain = (1.0 - a) / std::abs (1.0 - std::polar (a, -w));
        EXPECT_NEAR (amplitudeAt (s.left, c.probeHz, 4800, 4800) / 0.001, 0.8 * gain, 1.0e-3)
            << "tone " << c.tone << " at " << c.probeHz << " Hz";
    }
}

TEST (Distortion, BitcrushLevelsAndHoldFollowTheDrive)
{
    struct Case
    {
        float drive;
        double levels;
        int hold;
    } cases[] = { { 0.0f, 65536.0, 1 }, { 0.5f, std::pow (2.0, 9.5), 7 }, { 1.0f, 8.0, 25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive);

        // Levels: a steady input settles on its nearest level (the input gain does not apply here).
        {
            EffectRack rack;
            rack.prepare (sampleRate, blockSize);
            const float x = 0.4123f;
            Stereo s (2048);
            std::fill (s.left.begin(), s.left.end(), x);
            std::fill (s.right.begin(), s.right.end(), -x);
            run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::bitcrush, c.drive, 1.0f));
            const double level = std::round (x * c.levels) / c.levels;
            ASSERT_GT (std::abs (level - x), 2.0e-6); // the probe sits off every level
            EXPECT_NEAR (s.left.back(), level, 2.0e-7);
            EXPECT_NEAR (s.right.back(), -level, 2.0e-7); // rounding is symmetric about 0
        }

        // Hold: an input that alternates every frame is captured every `hold` frames; an odd hold length
        // catches the other value each time, so the shaper's output changes exactly every `hold` frames.
        {
            EffectRack rack;
            rack.prepare (sampleRate, blockSize);
            Stereo s (600);
            for (int n = 0; n < s.size(); ++n)
                s.left[(size_t) n] = s.right[(size_t) n] = (n % 2 == 0) ? 0.25f : 0.75f;
            run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::bitcrush, c.drive, 1.0f));
            const auto v = shaperOutput (s.left, 1.0);

            std::vector<int> changes;
            for (size_t n = 0; n < v.size(); ++n)
                if (std::abs (v[n] - (n > 0 ? v[n - 1] : 0.0)) > 0.1)
                    changes.push_back ((int) n);
            ASSERT_GE (changes.size(), 10u);
            EXPECT_EQ (changes.front(),
                       c.hold - 1); // the first capture comes when the counter reaches the hold
            for (size_t k = 1; k < changes.size(); ++k)
                EXPECT_EQ (changes[k] - changes[k - 1], c.hold);
        }
    }
}

TEST (Distortion, RectifyCarriesNoDcAndKeepsItsRectifiedSound)
{
    // Silence stays silent at every mix, from the first sample on.
    for (float mix : { 1.0f, 0.5f })
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        Stereo s (4096);
        run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::rectify, 0.4f, 0.7f, mix));
        EXPECT_EQ (*std::max_element (s.left.begin(), s.left.end()), 0.0f) << "mix " << mix;
        EXPECT_EQ (*std::min_element (s.right.begin(), s.right.end()), 0.0f) << "mix " << mix;
    }

    // A 1 kHz sine at 0.5 with the default drive and tone: the rectified waveform without its offset. The
    // reference is the bare shape 2 R(|g x|) through the tone low-pass at 80 %, less its own mean.
    const int length = 96000, settled = 48000;
    auto s = sine (1000.0, 0.5f, length);
    const auto input = s.left;
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::rectify, 0.4f, 0.7f));

    const float g = 1.0f + 40.0f * 0.4f * 0.4f;
    const float step = dvx::onePoleStep (400.0f * std::pow (45.0f, 0.7f), (float) sampleRate);
    std::vector<double> shaped ((size_t) length);
    float tone = 0.0f;
    for (size_t n = 0; n < shaped.size(); ++n)
    {
        dvx::onePoleLowPass (tone, 2.0f * dvx::saturate (std::abs (g * input[n])), step);
        shaped[n] = 0.8 * tone;
    }
    const auto meanFrom = [] (const auto& x, int from)
    { return std::accumulate (x.begin() + from, x.end(), 0.0) / (double) (x.size() - (size_t) from); };
    const double offset = meanFrom (shaped, settled);
    ASSERT_GT (offset, 0.5); // what the shape alone would leave on the output

    EXPECT_LT (std::abs (meanFrom (s.left, settled)), 0.01);
    double worst = 0.0;
    for (size_t n = (size_t) settled; n < shaped.size(); ++n)
        worst = std::max (worst, std::abs (s.left[n] - (shaped[n] - offset)));
    EXPECT_LT (worst, 0.01);
    EXPECT_EQ (s.left, s.right);
}

TEST (Distortion, RectifyThroughTheDefaultRackLeavesSilenceSilent)
{
    // Delay and Reverb are on by default; an offset from the shaper would build up in their feedback.
    testing_support::ProcessorHarness h;
    h.set ("fxM_dist_on", 1.0f);
    h.set ("fxM_dist_mode", (float) DistortionModule::rectify);
    std::vector<float> out;
    for (int block = 0; block < 2 * 48000 / blockSize; ++block)
    {
        auto buffer = testing_support::makeBuffer (2, blockSize, 0.0f);
        h.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    const auto lastSecond = out.end() - 48000;
    EXPECT_LT (std::abs (std::accumulate (lastSecond, out.end(), 0.0) / 48000.0), 0.01);
}

TEST (Distortion, ShapesStayBoundedFarAboveFullScaleExceptTheBitcrusher)
{
    // At full mix the output is 0.8 (1 for the bitcrusher) times the low-passed shape, whose range is:
    // tube |R| + R(0.15 d) (about 1.17), overdrive and wavefold 1, rectify 2 R(4.5) (about 2.03) either way
    // once its offset is taken away. The dry share cancels only to the rounding of a sample of size 1000,
    // hence the small allowance.
    struct Case
    {
        int mode;
        double bound;
    } cases[] = { { DistortionModule::tube, 0.8 * 1.17 },
                  { DistortionModule::overdrive, 0.8 },
                  { DistortionModule::wavefold, 0.8 },
                  { DistortionModule::rectify, 0.8 * 2.04 } };

    auto loud = sine (220.0, 1000.0f, 4800);
    for (const auto& c : cases)
        for (float drive : { 0.0f, 0.5f, 1.0f })
        {
            EffectRack rack;
            rack.prepare (sampleRate, blockSize);
            auto s = loud;
            run (rack, ModuleId::distortion, s, distortionFrame (c.mode, drive, 1.0f));
            const auto peak = std::max (*std::max_element (s.left.begin(), s.left.end()),
                                        -*std::min_element (s.left.begin(), s.left.end()));
            EXPECT_LE (peak, c.bound + 1.0e-4) << "mode " << c.mode << " drive " << drive;
            EXPECT_GT (peak, 0.3) << "mode " << c.mode << " drive " << drive;
        }

    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto s = loud;
    run (rack, ModuleId::distortion, s, distortionFrame (DistortionModule::bitcrush, 1.0f, 1.0f));
    EXPECT_GT (*std::max_element (s.left.begin(), s.left.end()), 900.0f); // grows with the input
}

TEST (Distortion, ResetClearsTheToneButKeepsTheBitcrushersHold)
{
    // Drive 1 holds for 25 frames. 30 frames of 0.75 capture it at frame 24; after reset the held 0.75 carries
    // on (the tone filter starting again from 0) until the next capture at frame 49, which takes silence.
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    const auto p = distortionFrame (DistortionModule::bitcrush, 1.0f, 1.0f);
    Stereo s (30);
    std::fill (s.left.begin(), s.left.end(), 0.75f);
    std::fill (s.right.begin(), s.right.end(), 0.75f);
    run (rack, ModuleId::distortion, s, p);

    rack.reset();
    Stereo silence (40);
    run (rack, ModuleId::distortion, silence, p);
    EXPECT_NEAR (silence.left[0], 0.75 * brightStep(), 1.0e-6);
    const auto v = shaperOutput (silence.left, 1.0);
    for (int n = 0; n < 19; ++n)
        EXPECT_NEAR (v[(size_t) n], 0.75, 1.0e-5) << n;
    for (int n = 19; n < 40; ++n)
        EXPECT_NEAR (v[(size_t) n], 0.0, 1.0e-5) << n;
}
