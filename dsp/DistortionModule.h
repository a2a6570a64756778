#pragma once

#include "AntiAliasedDistortion.h"
#include "FrameHistory.h"
#include "PlainDistortion.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <limits>

// The distortion: five shaping modes ("Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify"), a tone low-pass
// after the shaper and the clean/distorted blend, in one of two qualities. "Standard" is PlainDistortion on the
// input as it comes, and nothing at all while the module is switched off. "High" runs "Tube", "Overdrive",
// "Wavefold" and "Rectify" with their folded tones suppressed (AntiAliasedDistortion), whose output lags its
// input by highQualityLatency frames; so that the lag stays the same whatever the switch and the shape, High
// delays the input by as much while the module is off or on "Bitcrush" (which is the same in both qualities).
class DistortionModule
{
public:
    enum Mode
    {
        tube = PlainDistortion::tube,
        overdrive = PlainDistortion::overdrive,
        wavefold = PlainDistortion::wavefold,
        bitcrush = PlainDistortion::bitcrush,
        rectify = PlainDistortion::rectify
    };

    static constexpr float rectifyDcCornerHz = PlainDistortion::rectifyDcCornerHz;

    // Frames by which the output lags the input in High, every mode, on or off, every sample rate. When one
    // buffer carries both channels the right pass runs over the left's result, and the lag is twice this.
    static constexpr int highQualityLatency = AntiAliasedDistortion::latencySamples;
    static constexpr int latencyFor (bool high) noexcept { return high ? highQualityLatency : 0; }

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the tone filters, the rectifier's DC blocker and High's delay; the bitcrusher's held samples and
    // hold counter carry on.
    void reset();

    // Processes both channels in place. In Standard it returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Any thread. A change fades from one quality to the other (over fadeSeconds, once High has heard enough
    // of the input to be up to date), so it never clicks.
    void setHighQuality (bool high) noexcept { highQuality.store (high, std::memory_order_relaxed); }
    bool isHighQuality() const noexcept { return highQuality.load (std::memory_order_relaxed); }
    static constexpr double fadeSeconds = 0.005;

private:
    // Enough of the input to bring the anti-aliased shapes up to date after they sat idle (the reach of their
    // filters, about twice their lag, and five time constants of the tone filter at its lowest, 400 Hz at
    // 96 kHz), and more than the lag itself.
    static constexpr int historyFrames = framesAtLeast (2 * highQualityLatency + 192);
    static constexpr int scratchFrames = 64;
    // engineMode while the anti-aliased shapes and the history are both at rest, so nothing needs hearing again.
    static constexpr int engineAtRest = -2;

    void processStandard (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    void processHigh (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    void delayInput (float* left, float* right, int numSamples) noexcept;
    void runAntiAliased (float* left, float* right, int numSamples, const RackParams& p,
                         float startDrive) noexcept;
    void bringUpToDate (bool oneBuffer, const RackParams& p) noexcept;
    void beginFade (bool toHigh) noexcept;
    void crossFade (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    std::atomic<bool> highQuality { false }; // written by any thread, read by the audio thread

    // Audio thread from here on.
    PlainDistortion standard;       // Standard, on the input as it comes
    PlainDistortion delayedCrusher; // High's "Bitcrush", on the delayed input
    AntiAliasedDistortion antiAliased;
    FrameHistory<historyFrames> history; // High's input, fed whatever the switch and the mode

    // The quality the output has, and the frames left of the fade toward it: the share of the other quality
    // is min (1, fadeRemaining / fadeLength), so a fade toward High holds Standard alone until High is up to
    // date.
    bool runningHigh = false;
    int fadeLength = 240, fadeRemaining = 0;
    float lastHighDrive = std::numeric_limits<float>::quiet_NaN();
    // The mode the anti-aliased shapes last ran, -1 when they sat idle since (High off or on "Bitcrush").
    int engineMode = engineAtRest;
};
