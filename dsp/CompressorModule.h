#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The compressor. "Single Band" follows the louder channel's level with one envelope and compresses
// downward. "Multiband (OTT)" splits each channel into three Linkwitz-Riley bands (120 Hz and 2500 Hz),
// follows each band's stereo-linked level and compresses downward above the threshold and upward (half
// the slope, at most +12 dB) between -70 dB and the threshold. Makeup acts on the compressed path, which
// comp_amt blends in parallel with the input.
class CompressorModule
{
public:
    CompressorModule();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // The gain computer, in decibels, for a level (linear), a threshold (dB) and a slope 1 - 1/ratio.
    static float gainComputerDb (float level, float threshold, float slope, bool upward) noexcept;

private:
    using Splitter = juce::dsp::LinkwitzRileyFilter<float>;
    enum Band
    {
        low,
        mid,
        high
    };

    void prepareSplitters (const juce::dsp::ProcessSpec& spec);

    // Audio thread after prepare; all keep their values across mode switches and while the module is off.
    Splitter lowPass120, highPass120, lowPass2500, highPass2500;
    std::array<float, 3> envelopes {}; // low, mid, high; the single band uses the low one
    float sampleRate = 48000.0f;
};
