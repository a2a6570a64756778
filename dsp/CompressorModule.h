#pragma once

#include "LinkwitzRileySplit.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>

// The compressor. "Single Band" follows the louder channel's level with one envelope and compresses
// downward. "Multiband (OTT)" splits each channel into three Linkwitz-Riley bands (120 Hz and 2500 Hz),
// follows each band's stereo-linked level and compresses downward above the threshold and upward (half
// the slope, at most +12 dB) between -70 dB and the threshold. Makeup acts on the compressed path, which
// comp_amt blends in parallel with the input.
//
// A call is worked in stretches of a few dozen frames, one short loop per stage (split, envelopes, gains,
// sum) over small buffers: each loop keeps only its own recurrence in flight, and the gain stage, which has
// none, runs several frames at once on the series decibel conversions of FastDecibels.h.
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
    enum Band
    {
        low,
        mid,
        high
    };

    // The per-call values, worked out again only when a setting they come from changes (the NaNs differ
    // from every setting, so the first call works them all out).
    struct Settings
    {
        static constexpr float none = std::numeric_limits<float>::quiet_NaN();
        float attackMs = none, releaseMs = none, makeupDb = none;
        float attack = 0.0f, release = 0.0f, makeup = 1.0f;
    };

    void updateSettings (const RackParams& p) noexcept;
    void singleBand (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    void multiband (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Audio thread after prepare; all keep their values across mode switches and while the module is off.
    dvx::LinkwitzRileyCoefficients split120, split2500;
    std::array<dvx::LinkwitzRileySplitState, 2> state120 {}, state2500 {}; // per channel
    std::array<float, 3> envelopes {}; // low, mid, high; the single band uses the low one
    Settings settings;
    float sampleRate = 48000.0f;
};
