#include "PhaserModule.h"

void PhaserModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void PhaserModule::reset() {}

void PhaserModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.phasOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
