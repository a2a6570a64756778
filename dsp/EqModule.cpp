#include "EqModule.h"

void EqModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void EqModule::reset() {}

void EqModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.eqOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
