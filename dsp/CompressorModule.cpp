#include "CompressorModule.h"

void CompressorModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
}

void CompressorModule::reset() {}

void CompressorModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.compOn))
        return;

    juce::ignoreUnused (left, right, numSamples);
}
