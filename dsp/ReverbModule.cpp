#include "ReverbModule.h"

void ReverbModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void ReverbModule::reset() {}

void ReverbModule::buildBuiltInHall() {}

void ReverbModule::loadUserImpulseResponse (const juce::File& file) { juce::ignoreUnused (file); }

void ReverbModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.revOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
