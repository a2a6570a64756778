#include "DelayModule.h"

void DelayModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void DelayModule::reset() {}

void DelayModule::process (float* left, float* right, int numSamples, const RackParams& p,
                           double bpm) noexcept
{
    if (! dvx::isOn (p.dlyOn))
        return;

    juce::ignoreUnused (left, right, numSamples, bpm);
}
