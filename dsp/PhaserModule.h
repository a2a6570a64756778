#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The phaser, on the framework's phaser.
class PhaserModule
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    float sampleRate = 48000.0f;
};
