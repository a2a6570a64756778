#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The phaser: the framework's six-stage phaser, worked out here in one loop over both channels. Its sound is
// the framework class's, step for step: an LFO at a quarter of the sample rate (a sine scaled by half the
// depth around a centre of 900 Hz, mapped logarithmically onto 20 Hz to 20 kHz), six first-order all-pass
// stages that take the LFO's cutoff every fourth sample, feedback from the last stage, and the linear
// dry/wet rule at half the module mix (dry and wet equal at full mix). Rate, depth, feedback and mix glide
// over 50 ms as the framework's ramps do. The framework works out the stages' tangent six times per channel
// at each LFO step; here it is worked out once for both channels.
class PhaserModule
{
public:
    static constexpr float centreFrequencyHz = 900.0f;
    static constexpr int numStages = 6;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the phaser's filters, oscillator and ramps.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr int samplesPerLfoStep = 4;

    void setTargets (const float (&settings)[4]) noexcept;
    float stepLfo() noexcept; // returns the stages' gain
    float nextLfoGain() noexcept;
    void forgetEarlyStep() noexcept;
    void snapRamps() noexcept;

    // Fixed by prepare.
    double sampleRate = 0.0; // 0 until prepared
    float lfoIncrementPerHz = 0.0f, logLowest = 0.0f, logHighest = 0.0f, normalisedCentre = 0.0f;
    int lfoRampSteps = 0, audioRampSteps = 0;

    // Audio thread after prepare.
    Ramp lfoRate, lfoDepth, feedback, dry, wet;
    float lfoPhase = 0.0f;  // radians, 0 to 2 pi
    float stageGain = 0.0f; // the all-pass stages' G = g / (1 + g), g = tan (pi fc / fs)
    float cutoffHz = 1000.0f;
    float stageState[numStages][2] {};
    float lastOutput[2] {}; // the last stage's output times the feedback, per channel
    int lfoCounter = 0;     // samples since the last LFO step, 0 to 3

    // The LFO step after the last one taken, worked out early, and the LFO as it was before it.
    struct EarlyStep
    {
        bool valid = false;
        float gain = 0.0f, phase = 0.0f;
        Ramp rate, depth;
    } early;

    bool settled = false; // false until the first enabled call after prepare or reset
    // The values last given to the ramps; a call bringing the same values leaves them alone.
    float lastSettings[4] {};
    bool haveSettings = false;
};
