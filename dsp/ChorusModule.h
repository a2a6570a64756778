#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The chorus: the framework's chorus with centre delay 7 ms and no feedback, worked out here in one loop over
// both channels. Its sound is the framework class's, step for step: a sine LFO at chor_rate scaled by half
// chor_depth moves one linearly interpolated delay for both channels around the centre (up to 20 ms either
// way, never under 1 ms), and the framework's linear dry/wet rule at half the module mix (dry and wet equal
// at full mix). Rate, depth and mix glide over 50 ms as the framework's ramps do.
class ChorusModule
{
public:
    static constexpr float centreDelayMs = 7.0f;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay line, oscillator and ramps.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void setTargets (const float (&settings)[3]) noexcept;
    void snapRamps() noexcept;
    void run (float* left, float* right, int numSamples) noexcept;

    // Fixed by prepare.
    double sampleRate = 0.0;
    int maxBlockSize = 0; // 0 until prepared
    int lineLength = 0;   // frames in the delay line
    float phaseIncrementPerHz = 0.0f;

    // Audio thread after prepare.
    std::vector<float> line; // both channels interleaved, newest frame at `position`, older ones above it
    int position = 0;
    float phase = 0.0f; // the LFO's, radians, 0 to 2 pi
    Ramp rate, modulation, dry, wet;

    bool settled = false; // false until the first enabled call after prepare or reset
    // The values last given to the ramps; a call bringing the same values leaves them alone.
    float lastSettings[3] {};
    bool haveSettings = false;
};
