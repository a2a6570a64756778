#pragma once

#include "Biquad.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The 3-band EQ: a low shelf at 120 Hz (Q 0.7), a peak at eq_midf (Q 0.8) and a high shelf at 8 kHz
// (Q 0.7), in that order, with no mix. Every band is designed below 0.49 of the sample rate, so the shelf
// and the top of eq_midf stay stable at rates under 44.1 kHz. A band is redesigned only when one of its
// values changed since its last design (exact comparison, so a NaN always differs); prepare re-arms all
// three bands. The sections run in the framework filter's arithmetic, both channels in one loop.
class EqModule
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Band designs made so far, for tests of the redesign rule.
    int getDesignCount() const noexcept { return designCount; }

private:
    enum Band
    {
        low,
        mid,
        high
    };

    // A band's frequency limited to just below half the sample rate.
    float fitted (float frequency) const noexcept;
    void rearm() noexcept;
    void filter (float* left, float* right, int numSamples) noexcept;

    // Audio thread after prepare.
    std::array<dvx::Biquad, 3> bands; // low shelf, peak, high shelf; identity at the start
    std::array<std::array<dvx::BiquadState, 2>, 3> memories; // per band, per channel
    double sampleRate = 48000.0;
    float highestFrequency = 0.49f * 48000.0f; // the highest frequency a band is designed for
    float cachedLow = -99.0f, cachedMid = -99.0f, cachedMidFrequency = -99.0f, cachedHigh = -99.0f;
    int designCount = 0;
};
