#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The chorus, on the framework's chorus: centre delay 7 ms, no feedback, and the framework's linear dry/wet
// rule at half the module mix (dry and wet equal at full mix).
class ChorusModule
{
public:
    static constexpr float centreDelayMs = 7.0f;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the chorus's delay line, oscillator and ramps.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    juce::dsp::Chorus<float> chorus; // audio thread after prepare
    int maxBlockSize = 0;            // 0 until prepared
    bool settled = false;            // false until the first enabled call after prepare or reset
    // The values last handed to the chorus's setters; a call bringing the same values skips the setters, which
    // would change nothing in the framework class.
    float lastSettings[3] {};
    bool haveSettings = false;
};
