#include "DelayModule.h"

#include "FastSine.h"
#include "OnePoleLowPass.h"
#include "RationalTanh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float glideFactor = 0.0005f; // one-pole glide per sample, a time constant of 2000 samples
constexpr double wowRateHz = 0.6;
constexpr float wowDepth = 0.003f;
constexpr float tapeDrive = 1.2f;
constexpr float dryCut = 0.3f; // the dry signal falls to 70 % at full mix

inline float tapeWrite (float v) noexcept { return dvx::saturate (tapeDrive * v) / tapeDrive; }

// The wow's stretch of the delay, 1 + 0.003 sin x, from the short-series sine. Where the standard library's
// sinf could round to the next float over (it is within one unit of the last place) and that would change
// the stretch, the library's sine decides: the stretch is then always the float it gives, over every angle
// from 0 to 2 pi, while the library is called for only a few samples in a thousand.
inline float wowStretch (float x) noexcept
{
    const float s = dvx::fast::sine (x);
    const float stretch = 1.0f + wowDepth * s;

    std::uint32_t bits;
    std::memcpy (&bits, &s, sizeof bits);
    const std::uint32_t neighbourBits[] = { bits - 1, bits + 1 };
    float below, above;
    std::memcpy (&below, &neighbourBits[0], sizeof below);
    std::memcpy (&above, &neighbourBits[1], sizeof above);
    if (1.0f + wowDepth * below == stretch && 1.0f + wowDepth * above == stretch)
        return stretch;
    return 1.0f + wowDepth * std::sin (x);
}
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

    // The running values in locals for the call, where the compiler can keep them in registers (the members
    // could share memory with the lines and buffers written in the loop, as far as it knows).
    float current = currentDelay, toneL = toneState[0], toneR = toneState[1];
    double phase = wowPhase;
    int write = writeIndex;

    // The wow's stretches come first, a stretch of frames at a time: worked out inside the frame loop, the
    // sine's long chain of steps would hold up every frame (the echo read and the tone filter wait on it).
    constexpr int framesPerStretch = 64;
    float stretch[framesPerStretch];

    for (int start = 0; start < numSamples; start += framesPerStretch)
    {
        const int count = std::min (framesPerStretch, numSamples - start);
        if (mode == tape)
            for (int k = 0; k < count; ++k)
            {
                phase += wowIncrement;
                if (phase > 1.0)
                    phase -= 1.0;
                stretch[k] = wowStretch (static_cast<float> (phase) * 6.2831853f);
            }

        for (int k = 0; k < count; ++k)
        {
            const int n = start + k;
            const float inL = left[n];
            const float inR = right[n];

            current = current + (target - current) * glideFactor;

            float d = current;
            if (mode == tape)
                d = std::min (current * stretch[k], longest);

            float r = static_cast<float> (write) - d;
            if (r < 0.0f)
                r += length;
            if (r >= length) // a read just behind position 0 can round up to the line length
                r -= length;
            const int i0 = static_cast<int> (r);
            const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
            const float fraction = r - static_cast<float> (i0);

            const float wetL = lineL[i0] + (lineL[i1] - lineL[i0]) * fraction;
            const float wetR = lineR[i0] + (lineR[i1] - lineR[i0]) * fraction;

            dvx::onePoleLowPass (toneL, wetL, toneStep);
            dvx::onePoleLowPass (toneR, wetR, toneStep);

            switch (mode)
            {
                case stereo:
                    lineL[write] = inL + fb * toneL;
                    lineR[write] = inR + fb * toneR;
                    break;
                case pingPong: // both inputs enter the left line; each bounce crosses to the other side
                    lineL[write] = 0.5f * (inL + inR) + fb * toneR;
                    lineR[write] = fb * toneL;
                    break;
                default: // tape: the saturation bounds what is written
                    lineL[write] = tapeWrite (inL + fb * toneL);
                    lineR[write] = tapeWrite (inR + fb * toneR);
                    break;
            }

            if (++write == lineLength)
                write = 0;

            left[n] = inL + mix * wetL - dryLoss * inL;
            right[n] = inR + mix * wetR - dryLoss * inR;
        }
    }

    currentDelay = current;
    toneState[0] = toneL;
    toneState[1] = toneR;
    wowPhase = phase;
    writeIndex = write;
}
