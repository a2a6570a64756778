#include "EqModule.h"

namespace
{
using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float lowShelfFrequency = 120.0f, lowShelfQ = 0.7f;
constexpr float peakQ = 0.8f;
constexpr float highShelfFrequency = 8000.0f, highShelfQ = 0.7f;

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
        assign (low, Maker::makeLowShelf (sampleRate, lowShelfFrequency, lowShelfQ, gainOf (p.eqLow)));
        ++designCount;
    }
    if (p.eqMid != cachedMid || p.eqMidf != cachedMidFrequency)
    {
        cachedMid = p.eqMid;
        cachedMidFrequency = p.eqMidf;
        assign (mid, Maker::makePeakFilter (sampleRate, p.eqMidf, peakQ, gainOf (p.eqMid)));
        ++designCount;
    }
    if (p.eqHigh != cachedHigh)
    {
        cachedHigh = p.eqHigh;
        assign (high, Maker::makeHighShelf (sampleRate, highShelfFrequency, highShelfQ, gainOf (p.eqHigh)));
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
