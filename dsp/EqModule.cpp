#include "EqModule.h"

#include <algorithm>

namespace
{
using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float lowShelfFrequency = 120.0f, lowShelfQ = 0.7f;
constexpr float peakQ = 0.8f;
constexpr float highShelfFrequency = 8000.0f, highShelfQ = 0.7f;

// The designs have no stable filter at or above half the sample rate. A band that would lie there (the 8 kHz
// shelf and the top of eq_midf below 44.1 kHz) is designed just below it instead, by the rule the utility's
// filters follow; its gain still acts on the top of the band, and at 44.1 kHz and up every band fits.
constexpr double highestBandShareOfRate = 0.49;

float gainOf (float dB) noexcept { return juce::Decibels::decibelsToGain (dB); }
} // namespace

EqModule::EqModule()
{
    const Design identity { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    for (auto* band : { &low, &mid, &high })
        for (auto& filter : *band)
        {
            *filter.coefficients = identity;
            filter.reset();
        }
}

void EqModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    highestFrequency = static_cast<float> (highestBandShareOfRate * sampleRate);
    for (auto* band : { &low, &mid, &high })
        for (auto& filter : *band)
            filter.prepare (spec);
    rearm();
}

void EqModule::reset()
{
    for (auto* band : { &low, &mid, &high })
        for (auto& filter : *band)
            filter.reset();
}

void EqModule::rearm() noexcept { cachedLow = cachedMid = cachedMidFrequency = cachedHigh = -99.0f; }

float EqModule::fitted (float frequency) const noexcept { return std::min (frequency, highestFrequency); }

void EqModule::assign (std::array<Filter, 2>& filters, const Design& design) noexcept
{
    for (auto& filter : filters)
        *filter.coefficients = design; // divides by a0
}

void EqModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.eqOn))
        return;

    if (p.eqLow != cachedLow)
    {
        cachedLow = p.eqLow;
        assign (low,
                Maker::makeLowShelf (sampleRate, fitted (lowShelfFrequency), lowShelfQ, gainOf (p.eqLow)));
        ++designCount;
    }
    if (p.eqMid != cachedMid || p.eqMidf != cachedMidFrequency)
    {
        cachedMid = p.eqMid;
        cachedMidFrequency = p.eqMidf;
        assign (mid, Maker::makePeakFilter (sampleRate, fitted (p.eqMidf), peakQ, gainOf (p.eqMid)));
        ++designCount;
    }
    if (p.eqHigh != cachedHigh)
    {
        cachedHigh = p.eqHigh;
        assign (high, Maker::makeHighShelf (sampleRate, fitted (highShelfFrequency), highShelfQ,
                                            gainOf (p.eqHigh)));
        ++designCount;
    }

    // Frame by frame, both inputs read before either output is written, so a mono bus that hands the
    // same buffer as both channels is filtered once.
    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i], xr = right[i];
        left[i] = high[0].processSample (mid[0].processSample (low[0].processSample (xl)));
        right[i] = high[1].processSample (mid[1].processSample (low[1].processSample (xr)));
    }
}
