#include "EqModule.h"

#include "ChannelPair.h"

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

void EqModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    highestFrequency = static_cast<float> (highestBandShareOfRate * sampleRate);
    reset();
    rearm();
}

void EqModule::reset()
{
    for (auto& band : memories)
        band.fill ({});
}

void EqModule::rearm() noexcept { cachedLow = cachedMid = cachedMidFrequency = cachedHigh = -99.0f; }

float EqModule::fitted (float frequency) const noexcept { return std::min (frequency, highestFrequency); }

void EqModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.eqOn))
        return;

    if (p.eqLow != cachedLow)
    {
        cachedLow = p.eqLow;
        bands[low] = dvx::Biquad::fromDesign (
            Maker::makeLowShelf (sampleRate, fitted (lowShelfFrequency), lowShelfQ, gainOf (p.eqLow)));
        ++designCount;
    }
    if (p.eqMid != cachedMid || p.eqMidf != cachedMidFrequency)
    {
        cachedMid = p.eqMid;
        cachedMidFrequency = p.eqMidf;
        bands[mid] = dvx::Biquad::fromDesign (
            Maker::makePeakFilter (sampleRate, fitted (p.eqMidf), peakQ, gainOf (p.eqMid)));
        ++designCount;
    }
    if (p.eqHigh != cachedHigh)
    {
        cachedHigh = p.eqHigh;
        bands[high] = dvx::Biquad::fromDesign (
            Maker::makeHighShelf (sampleRate, fitted (highShelfFrequency), highShelfQ, gainOf (p.eqHigh)));
        ++designCount;
    }

    filter (left, right, numSamples);
}

void EqModule::filter (float* left, float* right, int numSamples) noexcept
{
    using Pair = dvx::ChannelPair;

    // Coefficients and memories in locals for the call, where the compiler can keep them in registers (the
    // members could share memory with the buffers written in the loop, as far as it knows); both channels go
    // through each step together.
    struct Section
    {
        float b0, b1, b2, a1, a2;
        Pair s1, s2;

        Pair run (Pair x) noexcept
        {
            const Pair y = (b0 * x) + s1;
            s1 = (b1 * x) - (a1 * y) + s2;
            s2 = (b2 * x) - (a2 * y);
            return y;
        }
    };
    Section sections[3];
    for (size_t band = 0; band < 3; ++band)
    {
        const auto& c = bands[band];
        const auto& m = memories[band];
        sections[band] = { c.b0, c.b1, c.b2, c.a1, c.a2, { m[0].s1, m[1].s1 }, { m[0].s2, m[1].s2 } };
    }

    // Frame by frame, both inputs read before either output is written, so a mono bus that hands the
    // same buffer as both channels is filtered once.
    for (int i = 0; i < numSamples; ++i)
    {
        const Pair x = Pair::load (left + i, right + i);
        sections[high].run (sections[mid].run (sections[low].run (x))).store (left + i, right + i);
    }

    for (size_t band = 0; band < 3; ++band)
    {
        auto& m = memories[band];
        sections[band].s1.store (&m[0].s1, &m[1].s1);
        sections[band].s2.store (&m[0].s2, &m[1].s2);
    }
}
