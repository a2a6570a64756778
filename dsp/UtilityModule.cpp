#include "UtilityModule.h"

void UtilityModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void UtilityModule::reset() {}

void UtilityModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.utilOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
