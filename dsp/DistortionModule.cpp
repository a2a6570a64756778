#include "DistortionModule.h"

#include <algorithm>
#include <cmath>

void DistortionModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    standard.prepare (spec.sampleRate);
    delayedCrusher.prepare (spec.sampleRate);
    fadeLength = juce::jmax (1, static_cast<int> (fadeSeconds * spec.sampleRate));
    runningHigh = isHighQuality(); // nothing plays yet, so no fade is needed
}

void DistortionModule::reset()
{
    standard.reset();
    delayedCrusher.reset();
    antiAliased.reset();
    history.clear();
    engineMode = engineAtRest;
    fadeRemaining = 0;
    lastHighDrive = std::numeric_limits<float>::quiet_NaN();
}

void DistortionModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (numSamples <= 0)
        return;

    const bool high = isHighQuality();
    if (! high && ! runningHigh && fadeRemaining == 0)
    {
        processStandard (left, right, numSamples, p);
        return;
    }

    if (high != runningHigh && fadeRemaining == 0)
        beginFade (high);

    if (fadeRemaining > 0)
        crossFade (left, right, numSamples, p);
    else
        processHigh (left, right, numSamples, p);
}

void DistortionModule::processStandard (float* left, float* right, int numSamples,
                                        const RackParams& p) noexcept
{
    if (dvx::isOn (p.distOn))
        standard.process (left, right, numSamples, p);
}

void DistortionModule::delayInput (float* left, float* right, int numSamples) noexcept
{
    // One buffer for both channels takes the delay twice, as its right pass runs over the left's result.
    history.delay (0, left, numSamples, highQualityLatency);
    history.delay (1, right != left ? right : left, numSamples, highQualityLatency);
}

void DistortionModule::processHigh (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    const int mode = juce::jlimit (0, 4, dvx::choiceIndex (p.distMode));
    if (dvx::isOn (p.distOn) && mode != bitcrush)
    {
        if (engineMode != mode && engineMode != engineAtRest)
            bringUpToDate (left == right, p);

        // The drive glides over each call from where the last one left it, so MOTION's steps every 32
        // samples reach the shapes as a ramp.
        const float d = p.distDrive;
        const float start = std::isnan (lastHighDrive) ? d : lastHighDrive;
        lastHighDrive = d;

        // The delay hears the input as well, so that switching off or to "Bitcrush" goes on in time.
        if (right != left)
        {
            history.write (0, left, numSamples);
            history.write (1, right, numSamples);
        }
        else
        {
            float delayed[scratchFrames];
            for (int first = 0; first < numSamples; first += scratchFrames)
            {
                const int n = juce::jmin (scratchFrames, numSamples - first);
                std::copy (left + first, left + first + n, delayed);
                delayInput (delayed, delayed, n);
            }
        }

        runAntiAliased (left, right, numSamples, p, start);
        engineMode = mode;
        return;
    }

    // Leaving the anti-aliased shapes for the bitcrusher, the tone filter carries on, as in Standard.
    if (engineMode >= 0)
        std::copy (antiAliased.toneState, antiAliased.toneState + 2, delayedCrusher.toneState);
    engineMode = -1;

    delayInput (left, right, numSamples);
    if (dvx::isOn (p.distOn))
        delayedCrusher.process (left, right, numSamples, p);
}

void DistortionModule::runAntiAliased (float* left, float* right, int numSamples, const RackParams& p,
                                       float startDrive) noexcept
{
    const float pole =
        std::exp (-2.0f * 3.14159265358979f * rectifyDcCornerHz / delayedCrusher.getSampleRate());
    const AntiAliasedDistortion::Settings settings { juce::jlimit (0, 4, dvx::choiceIndex (p.distMode)),
                                                     startDrive,
                                                     p.distDrive,
                                                     delayedCrusher.toneStepFor (p.distTone),
                                                     p.distMix,
                                                     pole };
    antiAliased.process (left, right, numSamples, settings);
}

void DistortionModule::bringUpToDate (bool oneBuffer, const RackParams& p) noexcept
{
    // The anti-aliased shapes sat idle (or ran another shape) while the input went on into the history: they
    // start from rest and hear that input again, so their output carries on in time rather than rising out of
    // silence after their lag.
    antiAliased.reset();
    float l[scratchFrames], r[scratchFrames];
    for (int first = 0; first < historyFrames; first += scratchFrames)
    {
        const int n = juce::jmin (scratchFrames, historyFrames - first);
        history.read (0, historyFrames - first, l, n);
        if (oneBuffer)
        {
            runAntiAliased (l, l, n, p, p.distDrive);
            continue;
        }
        history.read (1, historyFrames - first, r, n);
        runAntiAliased (l, r, n, p, p.distDrive);
    }
    lastHighDrive = p.distDrive;
}

void DistortionModule::beginFade (bool toHigh) noexcept
{
    // The path faded in takes over the other's tone filters, DC blockers and bitcrusher, which hold nearly
    // what its own would.
    if (toHigh)
    {
        // High starts from rest and is heard only once it has taken in enough of the input to be up to date.
        history.clear();
        antiAliased.reset();
        delayedCrusher = standard;
        for (int c = 0; c < 2; ++c)
        {
            antiAliased.toneState[c] = standard.toneState[c];
            antiAliased.dcX1[c] = standard.dcBlocker[c].x1;
            antiAliased.dcY1[c] = standard.dcBlocker[c].y1;
        }
        lastHighDrive = std::numeric_limits<float>::quiet_NaN();
        engineMode = engineAtRest;
        fadeRemaining = fadeLength + historyFrames;
    }
    else
    {
        standard = delayedCrusher;
        if (engineMode >= 0)
        {
            for (int c = 0; c < 2; ++c)
            {
                standard.toneState[c] = antiAliased.toneState[c];
                standard.dcBlocker[c].x1 = antiAliased.dcX1[c];
                standard.dcBlocker[c].y1 = antiAliased.dcY1[c];
            }
            standard.holdCounter = 0;
        }
        fadeRemaining = fadeLength;
    }
    runningHigh = toHigh;
}

void DistortionModule::crossFade (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    // Both qualities over the same input, a few frames at a time, their outputs blended with a linear ramp
    // toward the one now running. Across the lag the two are the same sound at two times, so the ramp takes
    // the one out while the other comes in, never a jump.
    constexpr int chunk = 32;
    for (int first = 0; first < numSamples; first += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - first);
        float* l = left + first;
        float* r = right + first;
        float oldL[chunk], oldR[chunk];
        std::copy (l, l + n, oldL);
        float* oldRight = oldL;
        if (r != l)
        {
            std::copy (r, r + n, oldR);
            oldRight = oldR;
        }

        if (runningHigh)
        {
            processStandard (oldL, oldRight, n, p);
            processHigh (l, r, n, p);
        }
        else
        {
            processHigh (oldL, oldRight, n, p);
            processStandard (l, r, n, p);
        }

        for (int i = 0; i < n; ++i)
        {
            const float share =
                juce::jmin (1.0f, static_cast<float> (fadeRemaining) / static_cast<float> (fadeLength));
            fadeRemaining = juce::jmax (0, fadeRemaining - 1);
            l[i] += share * (oldL[i] - l[i]);
            if (r != l)
                r[i] += share * (oldR[i] - r[i]);
        }
        if (fadeRemaining == 0)
        {
            // The rest of the call on the new quality alone.
            if (first + n < numSamples)
            {
                if (runningHigh)
                    processHigh (left + first + n, right + first + n, numSamples - first - n, p);
                else
                    processStandard (left + first + n, right + first + n, numSamples - first - n, p);
            }
            return;
        }
    }
}
