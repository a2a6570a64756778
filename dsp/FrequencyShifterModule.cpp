#include "FrequencyShifterModule.h"

void FrequencyShifterModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void FrequencyShifterModule::reset() {}

void FrequencyShifterModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.shiftOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
