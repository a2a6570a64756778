#pragma once

#include "RackParams.h"

#include <limits>

// The distortion's five shaping modes as they run at the host's rate ("Standard"): "Tube", "Overdrive",
// "Wavefold", "Bitcrush", "Rectify", a tone low-pass after the shaper and the clean/distorted blend. All
// arithmetic is single precision, frame by frame, left channel before right.
class PlainDistortion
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

    // Corner of the DC blocker on the rectified shape: low enough to keep the bass of the rectified sound.
    static constexpr float rectifyDcCornerHz = 5.0f;

    void prepare (double sampleRate) noexcept;

    // Clears the tone filters and the rectifier's DC blocker; the bitcrusher's held samples and hold counter
    // carry on.
    void reset() noexcept;

    // Shapes both channels in place with the mode, drive, tone and mix of p (its switch is not looked at).
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float toneStepFor (float tone) noexcept;

    // The filters' memories, exchanged with the anti-aliased shapes when the quality changes.
    float toneState[2] {};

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
    DcBlocker dcBlocker[2]; // runs only in "Rectify" and starts from rest on entering it

    // The frames since the bitcrusher last captured; 0 outside the bitcrusher, where every frame captures.
    int holdCounter = 0;

private:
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

    float sampleRate = 48000.0f;
    // The tone filter's step for the setting it was last worked out for; NaN until the first call after
    // prepare, as MOTION calls every 32 samples with the tone mostly unchanged.
    float steppedTone = std::numeric_limits<float>::quiet_NaN(), cachedToneStep = 0.0f;
    float heldSample[2] {};
};
