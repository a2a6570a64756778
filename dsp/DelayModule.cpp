#include "DelayModule.h"

#include "OnePoleLowPass.h"
#include "RationalTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float glideFactor = 0.0005f; // one-pole glide per sample, a time constant of 2000 samples
constexpr double wowRateHz = 0.6;
constexpr float wowDepth = 0.003f;
constexpr float tapeDrive = 1.2f;
constexpr float dryCut = 0.3f; // the dry signal falls to 70 % at full mix

inline float tapeWrite (float v) noexcept { return dvx::saturate (tapeDrive * v) / tapeDrive; }
} // namespace

void DelayModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineLength = static_cast<int> (8.0 * sampleRate) + 4;
    for (auto& line : lines)
        line.assign (static_cast<size_t> (lineLength), 0.0f);

    // A new rate may shorten the lines; the write position must stay inside them.
    writeIndex %= lineLength;
}

void DelayModule::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    currentDelay = -1.0f;
}

float DelayModule::targetDelaySamples (int timeIndex, double bpm) const noexcept
{
    // "! (bpm >= minBpm)" also catches a tempo that is not a number.
    const double tempo = bpm >= minBpm ? bpm : minBpm;
    const double beats = beatsPerTime[juce::jlimit (0, numTimes - 1, timeIndex)];
    const auto target = static_cast<float> (beats * 60.0 / tempo * sampleRate);

    if (target < minDelaySamples)
        return minDelaySamples;
    return std::min (target, static_cast<float> (lineLength - 8));
}

void DelayModule::process (float* left, float* right, int numSamples, const RackParams& p,
                           double bpm) noexcept
{
    if (! dvx::isOn (p.dlyOn))
    {
        currentDelay = -1.0f;
        return;
    }
    if (lineLength <= 0)
        return;

    const int mode = juce::jlimit (0, 2, dvx::choiceIndex (p.dlyMode));
    const float target = targetDelaySamples (dvx::choiceIndex (p.dlyTime), bpm);
    if (currentDelay < 0.0f)
        currentDelay = target;

    const float toneStep =
        dvx::onePoleStep (300.0f * std::pow (50.0f, p.dlyTone), static_cast<float> (sampleRate));
    const float fb = p.dlyFb;
    const float mix = p.dlyMix;
    const float dryLoss = dryCut * mix;
    const double wowIncrement = wowRateHz / sampleRate;

    const auto length = static_cast<float> (lineLength);
    // The tape wow may stretch the longest time past the line; the read never reaches further back than this.
    const auto longest = static_cast<float> (lineLength - 8);
    float* const lineL = lines[0].data();
    float* const lineR = lines[1].data();

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = left[n];
        const float inR = right[n];

        currentDelay = currentDelay + (target - currentDelay) * glideFactor;

        float d = currentDelay;
        if (mode == tape)
        {
            wowPhase += wowIncrement;
            if (wowPhase > 1.0)
                wowPhase -= 1.0;
            d = std::min (currentDelay
                              * (1.0f + wowDepth * std::sin (static_cast<float> (wowPhase) * 6.2831853f)),
                          longest);
        }

        float r = static_cast<float> (writeIndex) - d;
        if (r < 0.0f)
            r += length;
        if (r >= length) // a read just behind position 0 can round up to the line length
            r -= length;
        const int i0 = static_cast<int> (r);
        const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
        const float fraction = r - static_cast<float> (i0);

        const float wetL = lineL[i0] + (lineL[i1] - lineL[i0]) * fraction;
        const float wetR = lineR[i0] + (lineR[i1] - lineR[i0]) * fraction;

        dvx::onePoleLowPass (toneState[0], wetL, toneStep);
        dvx::onePoleLowPass (toneState[1], wetR, toneStep);

        switch (mode)
        {
            case stereo:
                lineL[writeIndex] = inL + fb * toneState[0];
                lineR[writeIndex] = inR + fb * toneState[1];
                break;
            case pingPong: // both inputs enter the left line; each bounce crosses to the other side
                lineL[writeIndex] = 0.5f * (inL + inR) + fb * toneState[1];
                lineR[writeIndex] = fb * toneState[0];
                break;
            default: // tape: the saturation bounds what is written
                lineL[writeIndex] = tapeWrite (inL + fb * toneState[0]);
                lineR[writeIndex] = tapeWrite (inR + fb * toneState[1]);
                break;
        }

        if (++writeIndex == lineLength)
            writeIndex = 0;

        left[n] = inL + mix * wetL - dryLoss * inL;
        right[n] = inR + mix * wetR - dryLoss * inR;
    }
}
