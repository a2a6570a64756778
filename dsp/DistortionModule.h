#pragma once

#include "AntiAliasedDistortion.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <limits>

// The distortion: five shaping modes ("Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify"), a tone low-pass
// after the shaper and the clean/distorted blend. All arithmetic is single precision, frame by frame, left
// channel before right.
class DistortionModule
{
public:
    enum Mode
    {
        tube = 0,
        overdrive = 1,
        wavefold = 2,
        bitcrush = 3,
        rectify = 4
    };

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the tone filters and the rectifier's DC blocker; the bitcrusher's held samples and hold counter
    // carry on.
    void reset();

    // Corner of the DC blocker on the rectified shape: low enough to keep the bass of the rectified sound.
    static constexpr float rectifyDcCornerHz = 5.0f;

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Any thread. "Standard" is the shapes as they are; "High" runs "Tube", "Overdrive", "Wavefold" and
    // "Rectify" with their folded tones suppressed (AntiAliasedDistortion). A change fades from one to the
    // other over fadeSeconds, so it never clicks. The bitcrusher folds on purpose and is the same in both.
    void setHighQuality (bool high) noexcept { highQuality.store (high, std::memory_order_relaxed); }
    bool isHighQuality() const noexcept { return highQuality.load (std::memory_order_relaxed); }
    static constexpr double fadeSeconds = 0.005;

private:
    void processStandard (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    void processHigh (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    void beginFade (bool toHigh) noexcept;
    void crossFade (float* left, float* right, int numSamples, const RackParams& p) noexcept;
    float toneStepFor (float tone) noexcept;

    template <typename Shaper>
    void run (float* left, float* right, int numSamples, Shaper&& shape, float toneStep, float mix,
              float wetGain) noexcept;

    // The same for two separate channel buffers, both channels through each step together; shape takes and
    // returns a dvx::ChannelPair.
    template <typename PairShaper>
    void runBoth (float* left, float* right, int numSamples, PairShaper&& shape, float toneStep, float mix,
                  float wetGain) noexcept;

    void runBitcrush (float* left, float* right, int numSamples, float levels, int holdLength, float toneStep,
                      float mix) noexcept;

    void runRectify (float* left, float* right, int numSamples, float g, float toneStep, float mix) noexcept;

    // y = x - x[n-1] + pole·y[n-1], one per channel: removes the offset a rectified signal carries.
    struct DcBlocker
    {
        float x1 = 0.0f, y1 = 0.0f;

        float process (float x, float pole) noexcept
        {
            const float y = x - x1 + pole * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    float sampleRate = 48000.0f;
    // The tone filter's step for the setting it was last worked out for; NaN until the first call after
    // prepare, as MOTION calls every 32 samples with the tone mostly unchanged.
    float steppedTone = std::numeric_limits<float>::quiet_NaN(), cachedToneStep = 0.0f;
    float toneState[2] {}; // audio thread
    float heldSample[2] {};
    int holdCounter = 0;    // frames since the bitcrusher last captured
    DcBlocker dcBlocker[2]; // audio thread; runs only in "Rectify" and starts from rest on entering it

    std::atomic<bool> highQuality { false }; // written by any thread, read by the audio thread
    // Audio thread: the quality the output has, the fade toward it, and the anti-aliased shapes.
    bool runningHigh = false;
    int fadeLength = 240, fadeRemaining = 0;
    float lastHighDrive = std::numeric_limits<float>::quiet_NaN();
    AntiAliasedDistortion antiAliased;
};
