#pragma once

#include "StereoOversampler.h"

// The distortion's shapes with their folded tones suppressed ("High" quality): each shape runs on the input
// oversampled 8 or 16 times without latency (StereoOversampler), frame by frame, Rectify with its corners rounded to the band limit of
// the high rate (a four-point polyBLAMP at each corner, which the oversampling alone leaves loud). The clean
// share goes the same way down as the shaped one, so a mix below 1 adds two signals that line up; the tone
// filter and Rectify's DC blocker then run at the base rate exactly as in the plain shapes.
//
// Shapes: 0 "Tube", 1 "Overdrive", 2 "Wavefold", 4 "Rectify" (the bitcrusher is not one of them).
class AntiAliasedDistortion
{
public:
    struct Settings
    {
        int mode;
        float startDrive, endDrive; // the drive moves from the first to the second over the call
        float toneStep, mix, dcPole;
    };

    // Frames at the base rate by which the output (shaped and clean share alike) lags the input: the same
    // for every shape and every sample rate, so a host compensates one figure whatever the settings.
    static constexpr int latencySamples = 0;

    // Stages of oversampling for each shape (3: 8 times, 4: 16 times).
    static int stagesFor (int mode) noexcept;

    void reset() noexcept;

    // Processes in place. When both pointers name one buffer, the right channel's pass takes the left's
    // result, as the plain shapes do.
    void process (float* left, float* right, int numSamples, const Settings& s) noexcept;

    // The tone filters and DC blockers, exchanged with the plain shapes when the quality changes.
    float toneState[2] {};
    float dcX1[2] {}, dcY1[2] {};

private:
    // The last two shaped samples at the high rate, held back one step so that a corner found between the
    // newest two can still round them; the clean samples are held back alike.
    struct Corners
    {
        float previousInput = 0.0f, pending = 0.0f;
        float shaped[2] {}, clean[2] {};
    };

    void processPass (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int numFrames, const Settings& s, int engine, int lanes) noexcept;
    void shape (int mode, float drive, float* high, const float* input, int count) noexcept;
    void shapeOverdrive (int engine, float drive, float* high, const float* input, int count) noexcept;
    void roundCorners (int channel, int engine, float* shaped, float* clean, float drive,
                       int factor) noexcept;

    dvx::StereoOversampler oversampler[2]; // the second only for a single-buffer call's right pass
    Corners corners[2][2];                 // [engine][channel]
    // [engine]: Overdrive's last u at the high rate (left, right) and its antiderivative there (left, right).
    float previousU[2][4] {};
    int currentMode = -1;
};
