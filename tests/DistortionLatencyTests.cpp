// The lag "High" brings: the distortion's slot delays by the one figure whatever its switch and mode, keeps
// that time across switching on, off and between shapes, the processor reports the figure to the host in
// High only, and the renderer's output lines up with its input.

#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "dsp/DistortionModule.h"
#include "render/RenderLoop.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/TemporaryFolder.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace testing_support;

namespace
{
constexpr int latency = DistortionModule::highQualityLatency;

RackParams distortion (bool on, int mode, float drive, float mix = 1.0f)
{
    auto p = defaultRackFrame();
    p.distOn = on ? 1.0f : 0.0f;
    p.distMode = static_cast<float> (mode);
    p.distDrive = drive;
    p.distTone = 0.7f;
    p.distMix = mix;
    return p;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a prepared module over the signal in calls of uneven length; `settingsAt` gives the settings for the
// call that starts at a frame.
template <typename SettingsAt>
Stereo run (DistortionModule& module, Stereo signal, SettingsAt&& settingsAt)
{
    const int length = static_cast<int> (signal.left.size());
    for (int at = 0, n = 61; at < length; at += n, n = n % 500 + 67)
        module.process (signal.left.data() + at, signal.right.data() + at, std::min (n, length - at),
                        settingsAt (at));
    return signal;
}

Stereo run (bool high, const Stereo& signal, const RackParams& p)
{
    DistortionModule module;
    module.setHighQuality (high);
    module.prepare ({ 48000.0, 512, 2 });
    module.reset();
    return run (module, signal, [&p] (int) { return p; });
}

Stereo noise (int length)
{
    const auto buffer = makeNoise (2, length, 0.8f, 11);
    return { { buffer.getReadPointer (0), buffer.getReadPointer (0) + length },
             { buffer.getReadPointer (1), buffer.getReadPointer (1) + length } };
}

Stereo sine (int length)
{
    auto left = makeSine (length, 997.0, 48000.0, 0.5f);
    auto right = makeSine (length, 1499.0, 48000.0, 0.5f);
    return { left, right };
}

// Frames of the first from `first` on whose values are not those of the second `shift` frames earlier.
int framesOutOfLine (const std::vector<float>& delayed, const std::vector<float>& reference, int shift,
                     int first = 0)
{
    int wrong = 0;
    for (size_t i = static_cast<size_t> (first); i < delayed.size(); ++i)
    {
        const auto from = static_cast<std::ptrdiff_t> (i) - shift;
        const float expected = from >= 0 ? reference[static_cast<size_t> (from)] : 0.0f;
        wrong += delayed[i] == expected ? 0 : 1;
    }
    return wrong;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int i = from; i < to; ++i)
        worst = std::max (worst, std::abs (a[static_cast<size_t> (i)] - b[static_cast<size_t> (i)]));
    return worst;
}
} // namespace

TEST (DistortionLatency, HighDelaysTheSlotByTheFigureWithTheModuleOffOrOnBitcrush)
{
    // Exactly Standard's output (the input itself while off), later by the figure, silence before it. (At
    // drives that hold each level for several frames the holds fall on a grid of their own, which begins
    // with the delayed input.)
    const auto input = noise (6000);
    const struct
    {
        const char* name;
        RackParams p;
    } cases[] = {
        { "off", distortion (false, DistortionModule::tube, 0.5f) },
        { "off on Bitcrush", distortion (false, DistortionModule::bitcrush, 0.5f) },
        { "Bitcrush, drive 0", distortion (true, DistortionModule::bitcrush, 0.0f) },
        { "Bitcrush, drive 0.2, mix 0.6", distortion (true, DistortionModule::bitcrush, 0.2f, 0.6f) },
    };
    for (const auto& c : cases)
    {
        const auto standard = run (false, input, c.p);
        const auto high = run (true, input, c.p);
        EXPECT_EQ (framesOutOfLine (high.left, standard.left, latency), 0) << c.name;
        EXPECT_EQ (framesOutOfLine (high.right, standard.right, latency), 0) << c.name;
    }
}

TEST (DistortionLatency, AnImpulseThroughTheAntiAliasedShapesPeaksAtTheFigure)
{
    // Drive 0, mix 0.5: the shaped and the clean share both peak where the impulse went in, later by the
    // figure; a clean share out of line with the shaped one would show two peaks or a peak elsewhere.
    if (latency == 0)
        GTEST_SKIP() << "shapes without a lag run minimum-phase filters, whose peak lies a few frames late";
    constexpr int at = 3000;
    Stereo impulse { std::vector<float> (6000), std::vector<float> (6000) };
    impulse.left[at] = impulse.right[at] = 0.5f;
    for (int mode : { DistortionModule::tube, DistortionModule::overdrive, DistortionModule::wavefold,
                      DistortionModule::rectify })
    {
        const auto out = run (true, impulse, distortion (true, mode, 0.0f, 0.5f));
        for (const auto* channel : { &out.left, &out.right })
        {
            const auto peak =
                std::max_element (channel->begin(), channel->end(),
                                  [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - channel->begin(), at + latency) << "mode " << mode;
        }
    }
}

TEST (DistortionLatency, InHighSwitchingTheModuleOrItsShapeKeepsTime)
{
    // The switch comes at frame 6000 of a steady two-tone input. Afterwards the output is what a module
    // that had run the new setting all along gives: at once, not after the lag (which a delay or a shape
    // left idle and starting from rest would give) and not a lag away from it.
    constexpr int switchAt = 6000, length = 12000;
    const auto input = sine (length);
    const struct
    {
        const char* name;
        RackParams before, after;
        float tolerance; // 0: to the bit
    } cases[] = {
        { "Tube, then off", distortion (true, DistortionModule::tube, 0.4f),
          distortion (false, DistortionModule::tube, 0.4f), 0.0f },
        { "Bitcrush, then off", distortion (true, DistortionModule::bitcrush, 0.4f),
          distortion (false, DistortionModule::bitcrush, 0.4f), 0.0f },
        { "off, then Tube", distortion (false, DistortionModule::tube, 0.4f),
          distortion (true, DistortionModule::tube, 0.4f), 1e-4f },
        { "Bitcrush, then Overdrive", distortion (true, DistortionModule::bitcrush, 0.4f),
          distortion (true, DistortionModule::overdrive, 0.4f), 1e-4f },
        { "Tube, then Wavefold", distortion (true, DistortionModule::tube, 0.4f),
          distortion (true, DistortionModule::wavefold, 0.4f), 1e-4f },
    };
    for (const auto& c : cases)
    {
        DistortionModule switched;
        switched.setHighQuality (true);
        switched.prepare ({ 48000.0, 512, 2 });
        switched.reset();
        const auto out = run (switched, input, [&c] (int at) { return at < switchAt ? c.before : c.after; });

        // The reference: the new setting all along, cut at the same call boundary.
        const auto reference = run (true, input, c.after);
        int boundary = 0;
        for (int at = 0, n = 61; at < switchAt; at += n, n = n % 500 + 67)
            boundary = at + n;

        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ (framesOutOfLine (out.left, reference.left, 0, boundary), 0) << c.name;
            EXPECT_EQ (framesOutOfLine (out.right, reference.right, 0, boundary), 0) << c.name;
            continue;
        }
        // Where the shapes could start from rest, their output from the switch on would be silence for the
        // lag, then rise: a difference of the order of the signal itself.
        const int settled = boundary + 2 * latency + 200;
        EXPECT_LE (largestDifference (out.left, reference.left, boundary, settled), c.tolerance) << c.name;
        EXPECT_LE (largestDifference (out.right, reference.right, boundary, settled), c.tolerance) << c.name;
    }
}

TEST (DistortionLatency, ProcessorReportsTheFigureInHighOnlyWhateverTheSwitchAndShape)
{
    ProcessorHarness h;
    EXPECT_EQ (h.processor.getLatencySamples(), 0) << "a new instance is Standard";
    for (bool high : { true, false })
        for (bool on : { false, true })
            for (int mode = 0; mode < 5; ++mode)
            {
                h.processor.setHighQuality (high);
                h.set ("fxM_dist_on", on ? 1.0f : 0.0f);
                h.set ("fxM_dist_mode", static_cast<float> (mode));
                EXPECT_EQ (h.processor.getLatencySamples(), high ? latency : 0)
                    << (high ? "High" : "Standard") << ", " << (on ? "on" : "off") << ", mode " << mode;
            }

    // The other doors a quality comes through: host state (restored on a thread of the host's), a chain file,
    // and a new preparation, which keeps it.
    DravixFxProcessor high;
    high.setHighQuality (true);
    const auto highState = saveState (high);
    std::thread ([&] { restore (h.processor, highState); }).join();
    EXPECT_EQ (h.processor.getLatencySamples(), latency) << "host state restored off the message thread";
    h.processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (h.processor.getLatencySamples(), latency) << "after prepareToPlay at another rate";

    TemporaryFolder temporary { "ostrel-latency-test" };
    const auto chain = temporary.folder.getChildFile ("Standard.dvxchain");
    DravixFxProcessor standard;
    ASSERT_TRUE (dvx::saveChain (standard, chain));
    ASSERT_TRUE (dvx::loadChain (h.processor, chain));
    EXPECT_EQ (h.processor.getLatencySamples(), 0) << "a Standard chain loaded";
}

TEST (DistortionLatency, RendererOutputLinesUpWithItsInputInHigh)
{
    // Noise through the whole plug-in in High with every module off: the file is the input itself, in
    // blocks shorter than the lag, so the frames left out span several.
    constexpr int length = 4000;
    const auto input = makeNoise (2, length, 0.8f, 5);

    DravixFxProcessor processor;
    for (auto id : { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on", "fxM_rev_on",
                     "fxM_eq_on", "fxM_comp_on", "fxM_util_on" })
        processor.setParameterPlain (id, 0.0f);
    processor.setHighQuality (true);

    render::BufferSource source (input, 48000.0);
    render::RenderSettings settings;
    settings.blockSize = 48;
    settings.tailSeconds = 0.0;
    std::vector<float> left, right;
    render::renderThrough (processor, source, nullptr, settings,
                           [&] (const float* const* channels, int n)
                           {
                               left.insert (left.end(), channels[0], channels[0] + n);
                               right.insert (right.end(), channels[1], channels[1] + n);
                           },
                           {});

    ASSERT_EQ (static_cast<int> (left.size()), length);
    EXPECT_EQ (framesOutOfLine (left, { input.getReadPointer (0), input.getReadPointer (0) + length }, 0), 0);
    EXPECT_EQ (framesOutOfLine (right, { input.getReadPointer (1), input.getReadPointer (1) + length }, 0),
               0);
}
