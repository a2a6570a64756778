#include "PhaserModule.h"

#include "ChannelPair.h"
#include "PortableSine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr float lowestCutoffHz = 20.0f;
constexpr double rampSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

int rampSteps (double rate) noexcept { return static_cast<int> (std::floor (rampSeconds * rate)); }

using Pair = dvx::ChannelPair;

// One first-order all-pass stage in its topology-preserving form: v = G (x - s), y = v + s, s' = y + v, output
// 2y - x. Worked in doubled values (2v, 2y), which round exactly as the plain ones do, 2y - x needs no
// separate doubling step. The six stages and the feedback form one chain per sample, four steps a stage:
// its steps must stay these, in this order, for with the feedback near 1 the phaser's resonances grow any
// other rounding into audible differences.
inline Pair allPass (Pair x, Pair& state, float twiceGain) noexcept
{
    const Pair s = state;
    const Pair twiceV = twiceGain * (x - s);
    const Pair twiceY = twiceV + (s + s);
    state = 0.5f * (twiceY + twiceV);
    return twiceY - x;
}

// A ramp's next count values; a ramp at rest gives its target throughout.
void rampValues (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, float* values,
                 int count) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (values, values + count, ramp.getTargetValue());
        return;
    }
    for (int k = 0; k < count; ++k)
        values[k] = ramp.getNextValue();
}
} // namespace

void PhaserModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // The LFO runs at a quarter of the sample rate; its frequency ramp counts at that rate in single
    // precision, its depth ramp in double, as the framework's do.
    const auto lfoSampleRate = static_cast<float> (sampleRate / samplesPerLfoStep);
    lfoIncrementPerHz = twoPi / lfoSampleRate;
    lfoRampSteps = rampSteps (static_cast<double> (lfoSampleRate));
    const int depthRampSteps = rampSteps (sampleRate / samplesPerLfoStep);
    audioRampSteps = rampSteps (sampleRate);

    const auto highest = static_cast<float> (juce::jmin (20000.0, 0.49 * sampleRate));
    logLowest = std::log10 (lowestCutoffHz);
    logHighest = std::log10 (highest);
    normalisedCentre = (std::log10 (centreFrequencyHz) - logLowest) / (logHighest - logLowest);

    lfoRate.reset (lfoRampSteps);
    lfoDepth.reset (depthRampSteps);
    for (auto* ramp : { &feedback, &dry, &wet })
        ramp->reset (audioRampSteps);

    haveSettings = false;
    reset();
}

void PhaserModule::reset()
{
    snapRamps();
    lfoPhase = 0.0f;
    lfoCounter = 0;
    for (auto& stage : stageState)
        std::fill (std::begin (stage), std::end (stage), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
    early.valid = false;
    settled = false;
}

void PhaserModule::snapRamps() noexcept
{
    for (auto* ramp : { &lfoRate, &lfoDepth, &feedback, &dry, &wet })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
}

void PhaserModule::setTargets (const float (&settings)[4]) noexcept
{
    lfoRate.setTargetValue (settings[0]);
    lfoDepth.setTargetValue (settings[1] * 0.5f);
    feedback.setTargetValue (settings[2]);
    const float mix = juce::jlimit (0.0f, 1.0f, settings[3]);
    dry.setTargetValue (1.0f - mix);
    wet.setTargetValue (mix);
}

// One LFO sample: the sine around the centre, limited to 0..1, mapped onto the cutoff range, and the
// stages' gain for that cutoff.
float PhaserModule::stepLfo() noexcept
{
    const float increment = lfoIncrementPerHz * lfoRate.getNextValue();
    const float phase = lfoPhase;
    float next = phase + increment;
    while (next >= twoPi)
        next -= twoPi;
    lfoPhase = next;

    const float swing = dvx::portableSine (phase - pi) * lfoDepth.getNextValue();
    const float position = juce::jlimit (0.0f, 1.0f, swing + normalisedCentre);
    cutoffHz = std::pow (10.0f, position * (logHighest - logLowest) + logLowest);

    const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    return g / (1 + g);
}

// The gain of the LFO step due now, and the next step's worked out at once: a step is a long chain of library
// functions, and worked out a step early it runs beside the four frames' chain of stages before it is needed.
// The LFO as it was before the early step is kept, for a call that brings new settings, which must take up the
// ramps from there.
float PhaserModule::nextLfoGain() noexcept
{
    const float gain = early.valid ? early.gain : stepLfo();
    early.phase = lfoPhase;
    early.rate = lfoRate;
    early.depth = lfoDepth;
    early.gain = stepLfo();
    early.valid = true;
    return gain;
}

void PhaserModule::forgetEarlyStep() noexcept
{
    if (! early.valid)
        return;
    lfoPhase = early.phase;
    lfoRate = early.rate;
    lfoDepth = early.depth;
    early.valid = false;
}

void PhaserModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.phasOn) || sampleRate <= 0.0)
        return;

    const float settings[] = { p.phasRate, p.phasDepth, p.phasFb, 0.5f * p.phasMix };
    if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
    {
        forgetEarlyStep();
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

    // The filter memories in locals for the call, where the compiler can keep them in registers (the
    // members could share memory with the buffers written in the loop, as far as it knows). Both channels
    // go through each step side by side.
    Pair state[numStages];
    for (int n = 0; n < numStages; ++n)
        state[n] = Pair (stageState[n][0], stageState[n][1]);
    Pair last (lastOutput[0], lastOutput[1]);

    // A stretch of frames at a time: first the ramps for every frame (they depend on no audio), then the
    // frames.
    constexpr int framesAhead = 64;
    float feedbacks[framesAhead], wets[framesAhead], drys[framesAhead];
    float twiceGain = 2.0f * stageGain;

    for (int start = 0; start < numSamples; start += framesAhead)
    {
        const int count = std::min (framesAhead, numSamples - start);
        rampValues (feedback, feedbacks, count);
        rampValues (wet, wets, count);
        rampValues (dry, drys, count);

        // Frame by frame, both inputs read before either output is written, so a mono bus that hands the same
        // buffer as both channels is phased once.
        for (int k = 0; k < count; ++k)
        {
            if (lfoCounter == 0)
            {
                stageGain = nextLfoGain();
                twiceGain = 2.0f * stageGain;
            }
            lfoCounter = (lfoCounter + 1) % samplesPerLfoStep;

            const int i = start + k;
            const Pair in = Pair::load (left + i, right + i);

            Pair x = in - last;
            for (int n = 0; n < numStages; ++n)
                x = allPass (x, state[n], twiceGain);

            last = x * feedbacks[k];
            (x * wets[k] + in * drys[k]).store (left + i, right + i);
        }
    }

    for (int n = 0; n < numStages; ++n)
        state[n].store (&stageState[n][0], &stageState[n][1]);
    last.store (&lastOutput[0], &lastOutput[1]);
}
