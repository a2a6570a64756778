#include "ChorusModule.h"

#include "ChannelPair.h"
#include "PortableSine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr float maxModulationMs = 20.0f, maxCentreDelayMs = 100.0f, shortestDelayMs = 1.0f;
constexpr float depthScale = 0.5f; // the LFO's amplitude is half the depth
constexpr double rampSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr int framesAhead = 64; // the stretch whose delays are worked out before its audio

int rampSteps (double rate) noexcept { return static_cast<int> (std::floor (rampSeconds * rate)); }
} // namespace

void ChorusModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);

    // Room for the longest delay the framework's chorus allows, sized as it sizes its line.
    const auto longest = std::ceil ((maxModulationMs * depthScale + maxCentreDelayMs) * sampleRate / 1000.0);
    lineLength = std::max (4, static_cast<int> (longest) + 1);
    line.assign (2 * static_cast<size_t> (lineLength), 0.0f);

    // The LFO counts its rate and phase in single precision, the other ramps at the rate in double.
    const auto lfoRate = static_cast<float> (sampleRate);
    phaseIncrementPerHz = twoPi / lfoRate;
    rate.reset (rampSteps (static_cast<double> (lfoRate)));
    for (auto* ramp : { &modulation, &dry, &wet })
        ramp->reset (rampSteps (sampleRate));

    haveSettings = false;
    reset();
}

void ChorusModule::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
    phase = 0.0f;
    snapRamps();
    settled = false;
}

void ChorusModule::snapRamps() noexcept
{
    for (auto* ramp : { &rate, &modulation, &dry, &wet })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
}

void ChorusModule::setTargets (const float (&settings)[3]) noexcept
{
    rate.setTargetValue (settings[0]);
    modulation.setTargetValue (settings[1] * depthScale);
    const float mix = juce::jlimit (0.0f, 1.0f, settings[2]);
    dry.setTargetValue (1.0f - mix);
    wet.setTargetValue (mix);
}

void ChorusModule::run (float* left, float* right, int numSamples) noexcept
{
    // Each ramp either glides through the call, a step per sample, or holds its value for the whole call, as
    // the framework decides at the start of each of its blocks.
    const bool rateGliding = rate.isSmoothing();
    const float steadyIncrement = rateGliding ? 0.0f : phaseIncrementPerHz * rate.getNextValue();
    const bool modulationGliding = modulation.isSmoothing();
    const float steadyModulation = modulation.getTargetValue();
    const bool wetGliding = wet.isSmoothing(), dryGliding = dry.isSmoothing();
    const float steadyWet = wet.getTargetValue(), steadyDry = dry.getTargetValue();

    const float maxDelay = static_cast<float> (lineLength - 1);
    float* const frames = line.data();
    int pos = position;
    float ph = phase;

    for (int start = 0; start < numSamples; start += framesAhead)
    {
        const int length = std::min (framesAhead, numSamples - start);
        float* const l = left + start;
        float* const r = right + start;

        // The delays of the stretch first, apart from the audio: each is a long chain of steps (the sine, the
        // scaling to samples), and with the line's reads and writes left out of it more of them are in flight
        // at once.
        int wholeDelays[framesAhead];
        float fractions[framesAhead];
        for (int i = 0; i < length; ++i)
        {
            const float increment = rateGliding ? phaseIncrementPerHz * rate.getNextValue() : steadyIncrement;
            const float lfoPhase = ph;
            float next = ph + increment;
            while (next >= twoPi)
                next -= twoPi;
            ph = next;

            const float depth = modulationGliding ? modulation.getNextValue() : steadyModulation;
            const float lfo = dvx::portableSine (lfoPhase - pi) * depth;
            const float delayMs = std::max (shortestDelayMs, maxModulationMs * lfo + centreDelayMs);
            const auto delay =
                juce::jlimit (0.0f, maxDelay, static_cast<float> (delayMs * sampleRate / 1000.0));
            const int whole = static_cast<int> (delay); // the floor, as the delay is never negative
            wholeDelays[i] = whole;
            fractions[i] = delay - static_cast<float> (whole);
        }

        for (int i = 0; i < length; ++i)
        {
            // The newest frame goes in first, so the read `whole` frames on finds the frame that many samples
            // old.
            const float inL = l[i], inR = r[i];
            frames[2 * pos] = inL;
            frames[2 * pos + 1] = inR;
            // Both reads lie less than two line lengths on, and the position steps back one frame a sample: a
            // subtraction or a reload where the framework's line takes a remainder.
            int index1 = pos + wholeDelays[i], index2 = index1 + 1;
            if (index2 >= lineLength)
            {
                index2 -= lineLength;
                index1 = index1 >= lineLength ? index1 - lineLength : index1;
            }
            pos = pos == 0 ? lineLength - 1 : pos - 1;

            const auto newer = dvx::ChannelPair::load (frames + 2 * index1, frames + 2 * index1 + 1);
            const auto older = dvx::ChannelPair::load (frames + 2 * index2, frames + 2 * index2 + 1);
            const auto delayed = newer + fractions[i] * (older - newer);

            const float wetGain = wetGliding ? wet.getNextValue() : steadyWet;
            const float dryGain = dryGliding ? dry.getNextValue() : steadyDry;
            const auto out = delayed * wetGain + dvx::ChannelPair (inL, inR) * dryGain;
            out.store (l + i, r + i);
        }
    }

    if (! rateGliding)
        rate.skip (numSamples);
    position = pos;
    phase = ph;
}

void ChorusModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.chorOn) || maxBlockSize <= 0)
        return;

    const float settings[] = { p.chorRate, p.chorDepth, 0.5f * p.chorMix };
    if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
    {
        setTargets (settings);
        std::copy (std::begin (settings), std::end (settings), lastSettings);
        haveSettings = true;
    }

    // Nothing has run since the last clear, so the ramps start at the values just set: without it the first
    // block after a prepare would fade in from a fully wet mix.
    if (! settled)
    {
        reset();
        settled = true;
    }

    // Worked in the framework's block lengths, where each ramp's glide-or-hold is decided.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        run (left + start, right + start, juce::jmin (maxBlockSize, numSamples - start));
}
