#include "DelayModule.h"

#include "DelayReadSteps.h"
#include "OnePoleLowPass.h"
#include "TapeDelayLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using dvx::delay::glideFactor;
using dvx::delay::onlyIf;

constexpr double wowRateHz = 0.6;
constexpr float dryCut = 0.3f; // the dry signal falls to 70 % at full mix
} // namespace

void DelayModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineLength = static_cast<int> (8.0 * sampleRate) + 4;
    for (auto& line : lines)
        line.assign (static_cast<size_t> (lineLength), 0.0f);

    // A new rate may shorten the lines; the write position must stay inside them.
    writeIndex %= lineLength;
    designedTone = std::numeric_limits<float>::quiet_NaN();
    // Worked out here, not at the start of every call, where its division would hold up the wow's phases.
    wowIncrement = wowRateHz / sampleRate;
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

// What a call works out once, before its frames.
struct DelayModule::Call
{
    float target;   // the time the glide moves toward, in samples
    float toneStep; // the tone low-pass's share per sample
    float fb, mix, dryLoss;
    double wowIncrement; // the wow's phase step, in cycles
};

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

    // The tone's power and exponential only when its setting moves (MOTION calls every 32 samples).
    if (! (p.dlyTone == designedTone))
    {
        designedTone = p.dlyTone;
        designedToneStep =
            dvx::onePoleStep (300.0f * std::pow (50.0f, p.dlyTone), static_cast<float> (sampleRate));
    }

    const Call call { target, designedToneStep, p.dlyFb, p.dlyMix, dryCut * p.dlyMix, wowIncrement };

    if (mode == tape)
        processTape (left, right, numSamples, call);
    else
        processEchoes (left, right, numSamples, mode, call);
}

void DelayModule::processEchoes (float* left, float* right, int numSamples, int mode,
                                 const Call& call) noexcept
{
    const float target = call.target, toneStep = call.toneStep, fb = call.fb, mix = call.mix,
                dryLoss = call.dryLoss;
    const int size = lineLength;
    const auto length = static_cast<float> (lineLength);
    float* const lineL = lines[0].data();
    float* const lineR = lines[1].data();

    // The running values in locals for the call, where the compiler can keep them in registers (the members
    // could share memory with the lines and buffers written in the loop, as far as it knows).
    float current = currentDelay, toneL = toneState[0], toneR = toneState[1];
    int write = writeIndex;

    // Where the frames read is worked out first, a stretch of frames at a time, as in the tape loop: in the
    // frame loop the glide and the position would hold up every read, and the tone filter after it.
    constexpr int framesAhead = 64;
    float glided[framesAhead], fraction[framesAhead];
    int first[framesAhead], second[framesAhead];

    for (int start = 0; start < numSamples; start += framesAhead)
    {
        const int count = std::min (framesAhead, numSamples - start);

        if (current + (target - current) * glideFactor == current) // the glide is at rest
            std::fill (glided, glided + count, current);
        else
            for (int k = 0; k < count; ++k)
            {
                current = current + (target - current) * glideFactor;
                glided[k] = current;
            }

        for (int k = 0; k < count; ++k)
        {
            const int w = write + k < size ? write + k : write + k - size;
            float r = static_cast<float> (w) - glided[k];
            r = r + onlyIf (r < 0.0f, length);
            r = r - onlyIf (r >= length, length); // a read just behind position 0 can round up to N
            const int i0 = static_cast<int> (r);
            first[k] = i0;
            second[k] = i0 + 1 < size ? i0 + 1 : 0;
            fraction[k] = r - static_cast<float> (i0);
        }

        for (int k = 0; k < count; ++k)
        {
            const int n = start + k;
            const float inL = left[n];
            const float inR = right[n];

            const int i0 = first[k], i1 = second[k];
            const float wetL = lineL[i0] + (lineL[i1] - lineL[i0]) * fraction[k];
            const float wetR = lineR[i0] + (lineR[i1] - lineR[i0]) * fraction[k];

            dvx::onePoleLowPass (toneL, wetL, toneStep);
            dvx::onePoleLowPass (toneR, wetR, toneStep);

            if (mode == stereo)
            {
                lineL[write] = inL + fb * toneL;
                lineR[write] = inR + fb * toneR;
            }
            else // ping-pong: both inputs enter the left line; each bounce crosses to the other side
            {
                lineL[write] = 0.5f * (inL + inR) + fb * toneR;
                lineR[write] = fb * toneL;
            }

            if (++write == size)
                write = 0;

            left[n] = inL + mix * wetL - dryLoss * inL;
            right[n] = inR + mix * wetR - dryLoss * inR;
        }
    }

    currentDelay = current;
    toneState[0] = toneL;
    toneState[1] = toneR;
    writeIndex = write;
}

void DelayModule::processTape (float* left, float* right, int numSamples, const Call& call) noexcept
{
    dvx::delay::TapeRun t { call.target,       call.toneStep,   call.fb,         call.mix,   call.dryLoss,
                            call.wowIncrement, lines[0].data(), lines[1].data(), lineLength, currentDelay,
                            toneState[0],      toneState[1],    wowPhase,        writeIndex };
    dvx::delay::runTapeFrames (t, left, right, numSamples);
    currentDelay = t.current;
    toneState[0] = t.toneL;
    toneState[1] = t.toneR;
    wowPhase = t.phase;
    writeIndex = t.write;
}
