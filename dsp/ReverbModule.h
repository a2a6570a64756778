#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The reverb: four algorithmic spaces and the convolution reverb.
class ReverbModule
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Synthesises the built-in hall response and hands it to the convolution.
    void buildBuiltInHall();

    // Hands a WAV, AIFF or FLAC file to the convolution's background loader.
    void loadUserImpulseResponse (const juce::File& file);

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    float sampleRate = 48000.0f;
};
