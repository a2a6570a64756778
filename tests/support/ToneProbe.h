#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

// Sine stimuli and single-frequency measurements for filter tests.
namespace testing_support
{
inline std::vector<float> makeSine (int numSamples, double frequency, double sampleRate,
                                    float amplitude = 1.0f)
{
    std::vector<float> samples (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        samples[static_cast<size_t> (i)] =
            amplitude
            * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return samples;
}

// Amplitude of the component at frequency (one DFT bin); exact when the window holds whole cycles.
inline double toneAmplitude (const float* samples, int numSamples, double frequency, double sampleRate)
{
    std::complex<double> sum {};
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i])
               * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    return 2.0 * std::abs (sum) / numSamples;
}

inline double toDecibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace testing_support
