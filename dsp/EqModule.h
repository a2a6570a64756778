#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The 3-band EQ: a low shelf at 120 Hz (Q 0.7), a peak at eq_midf (Q 0.8) and a high shelf at 8 kHz
// (Q 0.7), in that order, with no mix. Every band is designed below 0.49 of the sample rate, so the shelf
// and the top of eq_midf stay stable at rates under 44.1 kHz. A band is redesigned only when one of its
// values changed since its last design (exact comparison, so a NaN always differs); prepare re-arms all
// three bands.
class EqModule
{
public:
    EqModule();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Band designs made so far, for tests of the redesign rule.
    int getDesignCount() const noexcept { return designCount; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Design = std::array<float, 6>;

    // A band's frequency limited to just below half the sample rate.
    float fitted (float frequency) const noexcept;
    static void assign (std::array<Filter, 2>& filters, const Design& design) noexcept;
    void rearm() noexcept;

    // Audio thread after prepare. The coefficient objects are second order from the start, so assigning
    // a new design never reallocates a filter's state.
    std::array<Filter, 2> low, mid, high;
    double sampleRate = 48000.0;
    float highestFrequency = 0.49f * 48000.0f; // the highest frequency a band is designed for
    float cachedLow = -99.0f, cachedMid = -99.0f, cachedMidFrequency = -99.0f, cachedHigh = -99.0f;
    int designCount = 0;
};
