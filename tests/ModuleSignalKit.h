#pragma once

#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/EffectRack.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

// Signals, a rack frame at the catalogue defaults and spectral probes for the single-module tests.
namespace module_kit
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The rack frame at the catalogue defaults with every module switched off.
inline RackParams quietFrame()
{
    auto block = defaultParamBlock();
    auto& r = block.rack;
    r.distOn = r.shiftOn = r.chorOn = r.phasOn = r.dlyOn = r.revOn = r.eqOn = r.compOn = r.utilOn = 0.0f;
    return r;
}

struct Stereo
{
    explicit Stereo (int length = 0)
        : left (static_cast<size_t> (length), 0.0f)
        , right (static_cast<size_t> (length), 0.0f)
    {
    }

    int size() const { return static_cast<int> (left.size()); }
    std::vector<float> left, right;
};

inline Stereo sine (double hz, float amplitude, int length, double rate = sampleRate)
{
    Stereo s (length);
    for (int n = 0; n < length; ++n)
        s.left[(size_t) n] = s.right[(size_t) n] =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / rate);
    return s;
}

inline Stereo noise (int length, float amplitude, juce::int64 seed = 3)
{
    juce::Random random (seed);
    Stereo s (length);
    for (int n = 0; n < length; ++n)
    {
        s.left[(size_t) n] = amplitude * (2.0f * random.nextFloat() - 1.0f);
        s.right[(size_t) n] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
    return s;
}

// Runs one module of the rack over the whole signal in place, in calls of at most `block` samples.
inline void run (EffectRack& rack, unsigned moduleId, Stereo& s, const RackParams& p, double bpm = 120.0,
                 int block = blockSize, int from = 0, int to = -1)
{
    const int end = to < 0 ? s.size() : to;
    for (int start = from; start < end; start += block)
    {
        const int n = std::min (block, end - start);
        rack.processModule (moduleId, s.left.data() + start, s.right.data() + start, n, p, bpm);
    }
}

// Amplitude of the component at `hz` over [start, start + length): exact for tones with a whole number of
// cycles in the window.
inline double amplitudeAt (const std::vector<float>& x, double hz, int start, int length,
                           double rate = sampleRate)
{
    std::complex<double> sum = 0.0;
    for (int n = 0; n < length; ++n)
        sum += (double) x[(size_t) (start + n)]
               * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / rate);
    return 2.0 * std::abs (sum) / length;
}

// Frequency of the strongest partial over 65536 samples from `start` (Hann window, parabolic peak).
inline double peakFrequency (const std::vector<float>& x, int start, double rate = sampleRate)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    for (int n = 0; n < size; ++n)
        data[(size_t) n] =
            x[(size_t) (start + n)]
            * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (size - 1)));
    fft.performFrequencyOnlyForwardTransform (data.data());

    int best = 1;
    for (int k = 1; k < size / 2 - 1; ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;
    const double a = data[(size_t) best - 1], b = data[(size_t) best], c = data[(size_t) best + 1];
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + offset) * rate / size;
}

inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }
} // namespace module_kit
