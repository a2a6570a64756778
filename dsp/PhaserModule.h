#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The phaser, on the framework's phaser: centre frequency 900 Hz and the framework's linear dry/wet rule at
// half the module mix (dry and wet equal at full mix).
class PhaserModule
{
public:
    static constexpr float centreFrequencyHz = 900.0f;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the phaser's filters, oscillator and ramps.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    juce::dsp::Phaser<float> phaser; // audio thread after prepare
    int maxBlockSize = 0;            // 0 until prepared
    bool settled = false;            // false until the first enabled call after prepare or reset
    // The values last handed to the phaser's setters; a call bringing the same values skips the setters, which
    // would change nothing in the framework class.
    float lastSettings[4] {};
    bool haveSettings = false;
};
