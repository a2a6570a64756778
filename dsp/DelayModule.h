#pragma once

#include "DelayReadSteps.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>
#include <vector>

// The tempo-synced delay with "Stereo", "Ping-Pong" and "Tape" modes. Two circular lines of 8 s plus four
// samples; the time follows tempo and note value with a glide, the echo is read with linear interpolation,
// and a one-pole tone low-pass sits in the feedback path only (every repeat is filtered once more).
class DelayModule
{
public:
    enum Mode
    {
        stereo = 0,
        pingPong = 1,
        tape = 2
    };

    static constexpr int numTimes = 7;
    static constexpr double beatsPerTime[numTimes] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0 };
    static constexpr float minDelaySamples = dvx::delay::minTimeSamples;
    static constexpr double minBpm = 20.0;

    // Allocates both lines (zeroed) for the sample rate.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Zeroes both lines and unsets the glide; the write position, tone filters and wow phase carry on.
    void reset();

    // Processes both channels in place. While switched off it only unsets the glide, so the next enabled call
    // starts at its target time; the lines keep their echoes.
    void process (float* left, float* right, int numSamples, const RackParams& p, double bpm) noexcept;

    // The limited target time in samples for a time choice and tempo at the prepared rate.
    float targetDelaySamples (int timeIndex, double bpm) const noexcept;

    int getLineLength() const noexcept { return lineLength; }
    float getCurrentDelay() const noexcept { return currentDelay; }

private:
    struct Call;
    void processEchoes (float* left, float* right, int numSamples, int mode, const Call& call) noexcept;
    void processTape (float* left, float* right, int numSamples, const Call& call) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> lines[2]; // sized in prepare only
    int lineLength = 0;          // N = trunc(8 * sampleRate) + 4
    int writeIndex = 0;          // next position written, 0 <= writeIndex < N
    float currentDelay = -1.0f;  // after the glide, in samples; negative means unset
    float toneState[2] {};
    double wowPhase = 0.0;               // tape wow, in cycles
    double wowIncrement = 0.6 / 48000.0; // the wow's phase step per sample, set in prepare
    // The tone setting the tone step was worked out for; NaN (unequal to every setting) until then.
    float designedTone = std::numeric_limits<float>::quiet_NaN(), designedToneStep = 0.0f;
};
