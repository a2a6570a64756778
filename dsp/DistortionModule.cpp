#include "DistortionModule.h"

void DistortionModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void DistortionModule::reset() {}

void DistortionModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.distOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
