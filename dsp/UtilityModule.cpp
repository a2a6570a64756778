#include "UtilityModule.h"

#include <cmath>

namespace
{
constexpr float filterResonance = 0.1f;
constexpr float monoOnAbove = 10.0f, monoCacheTolerance = 0.5f;
constexpr float highPassOnAbove = 21.0f, lowPassOnBelow = 19900.0f;

enum MidSideMode
{
    stereo,
    midOnly,
    sideOnly,
    swapped
};
} // namespace

void UtilityModule::StateVariable::design (float frequency, float resonance, float fs) noexcept
{
    const float fc = frequency < 10.0f ? 10.0f : std::min (frequency, 0.49f * fs);
    const float g = std::tan (juce::MathConstants<float>::pi * fc / fs);
    k = 2.0f - 1.98f * juce::jlimit (0.0f, 1.0f, resonance);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void UtilityModule::StateVariable::tick (float x, float& bp, float& lp) noexcept
{
    const float d = x - ic2;
    bp = a1 * ic1 + a2 * d;
    lp = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * bp - ic1;
    ic2 = 2.0f * lp - ic2;
}

float UtilityModule::StateVariable::highPass (float x) noexcept
{
    float bp, lp;
    tick (x, bp, lp);
    return x - k * bp - lp;
}

float UtilityModule::StateVariable::lowPass (float x) noexcept
{
    float bp, lp;
    tick (x, bp, lp);
    return lp;
}

UtilityModule::UtilityModule()
{
    // Ready at the rack's start rate, so a call before the first prepare is still safe.
    prepareSplitters ({ 48000.0, 512, 2 });
}

void UtilityModule::prepareSplitters (const juce::dsp::ProcessSpec& spec)
{
    monoLowPass.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    monoHighPass.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    monoLowPass.setType (Splitter::Type::lowpass);
    monoHighPass.setType (Splitter::Type::highpass);
}

void UtilityModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
    prepareSplitters (spec);
    cachedMonoFrequency = -1.0f;
}

void UtilityModule::reset()
{
    monoLowPass.reset();
    monoHighPass.reset();
    for (auto* filters : { &highPass, &lowPass })
        for (auto& filter : *filters)
            filter.ic1 = filter.ic2 = 0.0f;
}

void UtilityModule::designFilters (const RackParams& p) noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        highPass[ch].design (p.utilHp, filterResonance, sampleRate);
        lowPass[ch].design (p.utilLp, filterResonance, sampleRate);
    }
}

void UtilityModule::filterFrame (float& l, float& r, bool highPassOn, bool lowPassOn) noexcept
{
    const float highL = highPass[0].highPass (l);
    const float highR = highPass[1].highPass (r);
    if (highPassOn)
    {
        l = highL;
        r = highR;
    }

    const float lowL = lowPass[0].lowPass (l);
    const float lowR = lowPass[1].lowPass (r);
    if (lowPassOn)
    {
        l = lowL;
        r = lowR;
    }
}

void UtilityModule::trackFilters (const float* left, const float* right, int numSamples,
                                  const RackParams& p) noexcept
{
    // A filter left with the memories of long ago would step the output when it is switched on (MOTION's
    // "Low-pass" target does so every cycle); fed the signal meanwhile, it carries on as if it had been on.
    designFilters (p);
    const bool highPassOn = p.utilHp > highPassOnAbove;
    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i], r = right[i];
        filterFrame (l, r, highPassOn, false);
    }
}

void UtilityModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.utilOn))
    {
        trackFilters (left, right, numSamples, p);
        return;
    }

    const float gain = juce::Decibels::decibelsToGain (p.utilGain);
    const float theta =
        (juce::jlimit (-1.0f, 1.0f, p.utilPan) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    const float panL = std::min (1.4142f * std::cos (theta), 1.0f);
    const float panR = std::min (1.4142f * std::sin (theta), 1.0f);

    const bool monoOn = p.utilMono > monoOnAbove;
    if (monoOn && std::abs (p.utilMono - cachedMonoFrequency) > monoCacheTolerance)
    {
        cachedMonoFrequency = p.utilMono;
        monoLowPass.setCutoffFrequency (p.utilMono);
        monoHighPass.setCutoffFrequency (p.utilMono);
    }

    const bool highPassOn = p.utilHp > highPassOnAbove;
    const bool lowPassOn = p.utilLp < lowPassOnBelow;
    designFilters (p);

    const int mode = juce::jlimit (0, 3, dvx::choiceIndex (p.utilMs));
    const float width = p.utilWidth;

    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i], r = right[i];

        if (monoOn)
        {
            const float lowL = monoLowPass.processSample (0, l);
            const float lowR = monoLowPass.processSample (1, r);
            const float highL = monoHighPass.processSample (0, l);
            const float highR = monoHighPass.processSample (1, r);
            const float m = 0.5f * (lowL + lowR);
            l = m + highL;
            r = m + highR;
        }

        const float midSignal = 0.5f * (l + r);
        const float side = 0.5f * (l - r) * width;
        switch (mode)
        {
            case midOnly:
                l = r = midSignal;
                break;
            case sideOnly:
                l = side;
                r = -side;
                break;
            case swapped:
                l = midSignal - side;
                r = midSignal + side;
                break;
            default:
                l = midSignal + side;
                r = midSignal - side;
                break;
        }

        filterFrame (l, r, highPassOn, lowPassOn);

        left[i] = l * gain * panL;
        right[i] = r * gain * panR;
    }
}
