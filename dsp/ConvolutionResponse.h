#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// How an impulse response becomes what the convolution plays, step for step as the framework's own
// convolution prepares it, so that both play the same response: at most two channels, optionally trimmed
// where it stays below -80 dB, resampled to the processing rate, then normalised to the framework's level.
namespace dvx::convolution
{
// A response at its own rate; empty (no channels) when a file could not be read.
struct Response
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// The first one or two channels of a WAV, AIFF or FLAC file, its whole length.
Response readFile (const juce::File& file);

// At most two channels; a response without samples becomes a single unit impulse.
juce::AudioBuffer<float> fitChannels (const juce::AudioBuffer<float>& samples);

// Cuts the leading and trailing parts where every channel stays below -80 dB (one sample of silence
// when nothing rises above it).
juce::AudioBuffer<float> trim (const juce::AudioBuffer<float>& samples);

// The response at the processing rate, normalised: 0.125 / sqrt (the largest channel energy).
juce::AudioBuffer<float> forProcessing (const juce::AudioBuffer<float>& samples, double sourceRate,
                                        double processingRate);
} // namespace dvx::convolution
