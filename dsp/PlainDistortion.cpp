#include "PlainDistortion.h"

#include "ChannelPair.h"
#include "OnePoleLowPass.h"
#include "PortableSine.h"
#include "RationalTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float distortedShare = 0.8f; // the shaped signal is blended in at 80 %, except the bitcrusher
constexpr float halfPi = 1.57079632679f;
} // namespace

void PlainDistortion::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    steppedTone = std::numeric_limits<float>::quiet_NaN();
}

void PlainDistortion::reset() noexcept
{
    toneState[0] = toneState[1] = 0.0f;
    dcBlocker[0] = dcBlocker[1] = {};
}

template <typename Shaper>
void PlainDistortion::run (float* left, float* right, int numSamples, Shaper&& shape, float toneStep,
                           float mix, float wetGain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Left, then right: when both pointers name one buffer the right channel reads the left's result.
        const float xL = left[i];
        dvx::onePoleLowPass (toneState[0], shape (xL), toneStep);
        left[i] = xL + mix * (wetGain * toneState[0] - xL);

        const float xR = right[i];
        dvx::onePoleLowPass (toneState[1], shape (xR), toneStep);
        right[i] = xR + mix * (wetGain * toneState[1] - xR);
    }
}

template <typename PairShaper>
void PlainDistortion::runBoth (float* left, float* right, int numSamples, PairShaper&& shape, float toneStep,
                               float mix, float wetGain) noexcept
{
    using Pair = dvx::ChannelPair;
    Pair tone (toneState[0], toneState[1]); // in a local for the call, where it can stay in a register
    for (int i = 0; i < numSamples; ++i)
    {
        const Pair x = Pair::load (left + i, right + i);
        tone = tone + (shape (x) - tone) * toneStep;
        (x + mix * (wetGain * tone - x)).store (left + i, right + i);
    }
    tone.store (&toneState[0], &toneState[1]);
}

void PlainDistortion::runBitcrush (float* left, float* right, int numSamples, float levels, int holdLength,
                                   float toneStep, float mix) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // ">=" rather than "==": a shorter hold after a drive change captures at once instead of never.
        bool capture = false;
        if (++holdCounter >= holdLength)
        {
            holdCounter = 0;
            capture = true;
        }

        const float xL = left[i];
        if (capture)
            heldSample[0] = std::round (xL * levels) / levels;
        dvx::onePoleLowPass (toneState[0], heldSample[0], toneStep);
        left[i] = xL + mix * (toneState[0] - xL);

        const float xR = right[i];
        if (capture)
            heldSample[1] = std::round (xR * levels) / levels;
        dvx::onePoleLowPass (toneState[1], heldSample[1], toneStep);
        right[i] = xR + mix * (toneState[1] - xR);
    }
}

void PlainDistortion::runRectify (float* left, float* right, int numSamples, float g, float toneStep,
                                  float mix) noexcept
{
    // 2 R(|g x|) alone is never negative, so its mean rides on the output as DC: silence would sit at a steady
    // offset and a sine would lift its whole waveform. The blocker keeps the rectified sound and takes that
    // offset away. Starting from rest, with no constant of its own in the shape, silence stays exactly silent.
    const float pole = std::exp (-2.0f * 3.14159265358979f * rectifyDcCornerHz / sampleRate);
    const auto shape = [g] (float x)
    { return 2.0f * dvx::rationalTanh (std::min (std::abs (g * x), dvx::saturationLimit)); };

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        dvx::onePoleLowPass (toneState[0], dcBlocker[0].process (shape (xL), pole), toneStep);
        left[i] = xL + mix * (distortedShare * toneState[0] - xL);

        const float xR = right[i];
        dvx::onePoleLowPass (toneState[1], dcBlocker[1].process (shape (xR), pole), toneStep);
        right[i] = xR + mix * (distortedShare * toneState[1] - xR);
    }
}

float PlainDistortion::toneStepFor (float t) noexcept
{
    if (! (t == steppedTone))
    {
        steppedTone = t;
        cachedToneStep = dvx::onePoleStep (400.0f * std::pow (45.0f, t), sampleRate); // 400 Hz .. 18 kHz
    }
    return cachedToneStep;
}

void PlainDistortion::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    const int mode = juce::jlimit (0, 4, dvx::choiceIndex (p.distMode));
    const float d = p.distDrive;
    const float mix = p.distMix;
    const float toneStep = toneStepFor (p.distTone);
    const float g = 1.0f + 40.0f * d * d; // input gain 1 .. 41

    if (mode != rectify)
        dcBlocker[0] = dcBlocker[1] = {}; // the rectifier starts from rest whenever it is chosen again

    if (mode == bitcrush)
    {
        const float levels = std::exp2 (16.0f - 13.0f * d);           // 65536 .. 8 levels
        const int holdLength = 1 - static_cast<int> (-24.0f * d * d); // 1 .. 25 frames
        runBitcrush (left, right, numSamples, levels, holdLength, toneStep, mix);
        return;
    }

    holdCounter = 0; // every frame outside the bitcrusher counts as capturing

    switch (mode)
    {
        case tube:
        {
            // The bias adds even harmonics; subtracting its own shape keeps silence silent.
            const float b = 0.15f * d;
            const float restingShape = dvx::saturate (b);
            if (left != right)
            {
                const auto shape = [g, b, restingShape] (dvx::ChannelPair x)
                {
                    const auto u = dvx::limit (-dvx::saturationLimit, dvx::saturationLimit, g * x + b);
                    const auto u2 = u * u;
                    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f) - restingShape;
                };
                runBoth (left, right, numSamples, shape, toneStep, mix, distortedShare);
                break;
            }
            const auto shape = [g, b, restingShape] (float x)
            { return dvx::saturate (g * x + b) - restingShape; };
            run (left, right, numSamples, shape, toneStep, mix, distortedShare);
            break;
        }
        case overdrive:
        {
            const float k = 1.5f * g;
            if (left != right)
            {
                const auto shape = [k] (dvx::ChannelPair x)
                {
                    const auto u = k * x;
                    return dvx::limit (-1.0f, 1.0f, 1.2f * u / (abs (u) + 1.0f));
                };
                runBoth (left, right, numSamples, shape, toneStep, mix, distortedShare);
                break;
            }
            const auto shape = [k] (float x)
            {
                const float u = k * x;
                return juce::jlimit (-1.0f, 1.0f, 1.2f * u / (std::abs (u) + 1.0f));
            };
            run (left, right, numSamples, shape, toneStep, mix, distortedShare);
            break;
        }
        case wavefold:
        {
            // Beyond portableSineLimit (inputs above 1.8 at the highest drive) the C library's sine.
            const auto shape = [g] (float x)
            {
                const float angle = halfPi * g * x;
                return std::abs (angle) < dvx::portableSineLimit ? dvx::portableSine (angle)
                                                                 : std::sin (angle);
            };
            run (left, right, numSamples, shape, toneStep, mix, distortedShare);
            break;
        }
        default: // rectify
            runRectify (left, right, numSamples, g, toneStep, mix);
            break;
    }
}
