#include "CompressorModule.h"

#include <cmath>

namespace
{
constexpr float lowSplit = 120.0f, highSplit = 2500.0f;
constexpr float upwardFloorDb = -70.0f, upwardCapDb = 12.0f;

inline void follow (float& envelope, float x, float attack, float release) noexcept
{
    const float factor = x > envelope ? attack : release;
    envelope = (1.0f - factor) * x + factor * envelope;
}
} // namespace

CompressorModule::CompressorModule()
{
    // Ready at the rack's start rate, so a call before the first prepare is still safe.
    prepareSplitters ({ 48000.0, 512, 2 });
}

void CompressorModule::prepareSplitters (const juce::dsp::ProcessSpec& spec)
{
    const std::pair<Splitter*, std::pair<Splitter::Type, float>> splitters[] = {
        { &lowPass120, { Splitter::Type::lowpass, lowSplit } },
        { &highPass120, { Splitter::Type::highpass, lowSplit } },
        { &lowPass2500, { Splitter::Type::lowpass, highSplit } },
        { &highPass2500, { Splitter::Type::highpass, highSplit } },
    };
    for (const auto& [filter, setting] : splitters)
    {
        filter->prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
        filter->setType (setting.first);
        filter->setCutoffFrequency (setting.second);
    }
}

void CompressorModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
    prepareSplitters (spec);
}

void CompressorModule::reset()
{
    for (auto* filter : { &lowPass120, &highPass120, &lowPass2500, &highPass2500 })
        filter->reset();
    envelopes.fill (0.0f);
}

float CompressorModule::gainComputerDb (float level, float threshold, float slope, bool upward) noexcept
{
    const float lv = juce::Decibels::gainToDecibels (level);
    if (lv > threshold)
        return -(lv - threshold) * slope;
    if (upward && lv > upwardFloorDb)
        return std::min (0.5f * (threshold - lv) * slope, upwardCapDb);
    return 0.0f;
}

void CompressorModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.compOn))
        return;

    const float attack = std::exp (-1.0f / (p.compAtk * 0.001f * sampleRate));
    const float release = std::exp (-1.0f / (p.compRel * 0.001f * sampleRate));
    const float makeup = juce::Decibels::decibelsToGain (p.compGain);
    const float threshold = p.compThresh;
    const float slope = 1.0f - 1.0f / p.compRatio;
    const float amount = p.compAmt;
    const bool multiband = p.compMode > 0.5f;

    const auto bandGain = [&] (Band band, float x, bool upward) noexcept
    {
        auto& envelope = envelopes[static_cast<size_t> (band)];
        follow (envelope, x, attack, release);
        return juce::Decibels::decibelsToGain (gainComputerDb (envelope, threshold, slope, upward));
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i], xr = right[i];
        float wl, wr;

        if (multiband)
        {
            float bandL[3], bandR[3];
            const float restL = highPass120.processSample (0, xl);
            const float restR = highPass120.processSample (1, xr);
            bandL[low] = lowPass120.processSample (0, xl);
            bandR[low] = lowPass120.processSample (1, xr);
            bandL[mid] = lowPass2500.processSample (0, restL);
            bandR[mid] = lowPass2500.processSample (1, restR);
            bandL[high] = highPass2500.processSample (0, restL);
            bandR[high] = highPass2500.processSample (1, restR);

            wl = wr = 0.0f;
            for (const auto band : { low, mid, high })
            {
                const float g =
                    bandGain (band, std::max (std::abs (bandL[band]), std::abs (bandR[band])), true);
                wl += bandL[band] * g;
                wr += bandR[band] * g;
            }
        }
        else
        {
            const float g = bandGain (low, std::max (std::abs (xl), std::abs (xr)), false);
            wl = g * xl;
            wr = g * xr;
        }

        left[i] = xl + amount * (wl * makeup - xl);
        right[i] = xr + amount * (wr * makeup - xr);
    }
}
