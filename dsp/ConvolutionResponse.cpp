/*
 * Loads an impulse response from a file and readies it for convolution: limiting it to two
 * channels, cutting the quiet ends, then matching rate and level. Each step returns a new buffer
 * and leaves its input untouched. All of them allocate, and readFile also does file access, so
 * they do not belong on the audio thread.
 */
#include "ConvolutionResponse.h"

#include <algorithm>
#include <numeric>

namespace dvx::convolution
{
Response readFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // No registered format could open the file; the caller gets a default Response and has to
    // check for it.
    if (reader == nullptr)
        return {};

    Response response;
    response.sampleRate = reader->sampleRate;
    response.samples.setSize (juce::jlimit (1, 2, static_cast<int> (reader->numChannels)),
                              static_cast<int> (reader->lengthInSamples));
    reader->read (response.samples.getArrayOfWritePointers(), response.samples.getNumChannels(), 0,
                  response.samples.getNumSamples());
    return response;
}

juce::AudioBuffer<float> fitChannels (const juce::AudioBuffer<float>& samples)
{
    const int channels = std::min (samples.getNumChannels(), 2);
    juce::AudioBuffer<float> result (channels, samples.getNumSamples());
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, samples.getReadPointer (c), samples.getNumSamples());

    // An empty response becomes a single unit sample, which convolves to the unchanged input, so
    // later steps have at least one sample to work on.
    if (result.getNumSamples() == 0 || result.getNumChannels() == 0)
    {
        result.setSize (1, 1);
        result.setSample (0, 0, 1.0f);
    }
    return result;
}

juce::AudioBuffer<float> trim (const juce::AudioBuffer<float>& samples)
{
    // -80 dB is an amplitude of 0.0001.
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const int channels = samples.getNumChannels();
    const int length = samples.getNumSamples();

    // Taking the least over channels keeps them aligned in time: with 10 quiet samples leading the
    // left and 4 the right, both lose 4.
    std::ptrdiff_t begin = length, end = length; // silent samples at each end, the least over channels
    for (int c = 0; c < channels; ++c)
    {
        const float* first = samples.getReadPointer (c);
        const float* last = first + length;
        const auto loud = [&] (float x) { return std::abs (x) >= threshold; };
        begin = std::min (begin, std::distance (first, std::find_if (first, last, loud)));
        end = std::min (end, std::distance (std::make_reverse_iterator (last),
                                            std::find_if (std::make_reverse_iterator (last),
                                                          std::make_reverse_iterator (first), loud)));
    }

    // Nothing reached the threshold, so end equals length too and the subtraction below would go
    // negative; one zero sample stands for the silence.
    if (begin == length)
    {
        juce::AudioBuffer<float> silence (channels, 1);
        silence.clear();
        return silence;
    }

    juce::AudioBuffer<float> result (channels, std::max (1, length - static_cast<int> (begin + end)));
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, samples.getReadPointer (c, static_cast<int> (begin)), result.getNumSamples());
    return result;
}

juce::AudioBuffer<float> forProcessing (const juce::AudioBuffer<float>& samples, double sourceRate,
                                        double processingRate)
{
    juce::AudioBuffer<float> result;
    if (sourceRate == processingRate)
    {
        result = samples;
    }
    else
    {
        // Source samples consumed per output sample: 96000 to 48000 gives 2, so 1000 samples
        // become 500.
        const double ratio = sourceRate / processingRate;
        juce::AudioBuffer<float> original = samples;
        // The false makes the source refer to the buffer rather than copy it, so original must
        // outlive it. The resampler's false likewise leaves memory, a local, undeleted.
        juce::MemoryAudioSource memory (original, false);
        juce::ResamplingAudioSource resampler (&memory, false, samples.getNumChannels());

        const int length = juce::roundToInt (std::max (1.0, samples.getNumSamples() / ratio));
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (length, sourceRate);
        result.setSize (samples.getNumChannels(), length);
        resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    }

    // The largest channel energy, summed in single precision in sample order.
    const int length = result.getNumSamples();
    float energy = 0.0f;
    for (int c = 0; c < result.getNumChannels(); ++c)
    {
        const float* x = result.getReadPointer (c);
        energy = std::max (
            energy, std::accumulate (x, x + length, 0.0f, [] (float sum, float v) { return sum + v * v; }));
    }
    // Brings the strongest channel's energy to 1/64: energy 4 gives gain 0.0625, and 4 x 0.0625
    // squared is 0.015625. One gain for all channels preserves their balance. Near-silent
    // responses keep their level, which also avoids dividing by zero.
    const float gain = energy < 1e-8f ? 1.0f : 0.125f / std::sqrt (energy);
    for (int c = 0; c < result.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (result.getWritePointer (c), gain, length);
    return result;
}
} // namespace dvx::convolution
