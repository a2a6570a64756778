#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The distortion: five shaping modes ("Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify"), a tone low-pass
// after the shaper and the clean/distorted blend. All arithmetic is single precision, frame by frame, left
// channel before right.
class DistortionModule
{
public:
    enum Mode
    {
        tube = 0,
        overdrive = 1,
        wavefold = 2,
        bitcrush = 3,
        rectify = 4
    };

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the tone filters; the bitcrusher's held samples and hold counter carry on.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    template <typename Shaper>
    void run (float* left, float* right, int numSamples, Shaper&& shape, float toneStep, float mix,
              float wetGain) noexcept;

    void runBitcrush (float* left, float* right, int numSamples, float levels, int holdLength, float toneStep,
                      float mix) noexcept;

    float sampleRate = 48000.0f;
    float toneState[2] {}; // audio thread
    float heldSample[2] {};
    int holdCounter = 0; // frames since the bitcrusher last captured
};
