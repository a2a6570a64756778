#pragma once

#include "HalfBandCascade.h"

// The distortion's shapes with their folded tones suppressed ("High" quality): each shape runs on the input
// oversampled (HalfBandCascade), block by block: Tube 16 times, Wavefold 8, Overdrive 8 with first-order
// antiderivative anti-aliasing, Rectify 32 with its corners rounded to the band limit of the high rate (a
// four-point polyBLAMP at each corner, which the oversampling alone leaves loud). The filters are linear phase, so the shaped signal comes out a fixed number of base frames
// late (latencySamples) and the clean share of the blend is the input through a delay line of that length;
// the tone filter and Rectify's DC blocker then run at the base rate exactly as in the plain shapes.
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
    static constexpr int latencySamples = 73;

    // Stages of oversampling for each shape (3: 8 times, 4: 16 times, 5: 32 times).
    static int stagesFor (int mode) noexcept;

    // Base frames per block inside a call.
    static constexpr int blockFrames = 32;

    AntiAliasedDistortion() noexcept;
    void reset() noexcept;

    // Processes in place. When both pointers name one buffer, the right channel's pass takes the left's
    // result, as the plain shapes do.
    void process (float* left, float* right, int numSamples, const Settings& s) noexcept;

    // The loops are built twice, for plain x86-64 and for AVX2 (without FMA, so both give the same floats),
    // and the wider one is chosen where the processor has it; tests and benchmarks can choose the plain one.
    static bool wideKernelsAvailable() noexcept;
    void useWideKernels (bool wide) noexcept;

    // The tone filters and DC blockers, exchanged with the plain shapes when the quality changes.
    float toneState[2] {};
    float dcX1[2] {}, dcY1[2] {};

    // One channel's filters, delay line and the shaped samples held back for the corners.
    struct Channel
    {
        static constexpr int B = blockFrames;
        static constexpr int maxHigh = B * dvx::halfband::maxFactor;
        static constexpr int maxHold = 24; // high-rate samples the shaped signal waits before going down

        dvx::halfband::UpStage<0, B> up0;
        dvx::halfband::UpStage<1, 2 * B> up1;
        dvx::halfband::UpStage<2, 4 * B> up2;
        dvx::halfband::UpStage<3, 8 * B> up3;
        dvx::halfband::UpStage<4, 16 * B> up4;
        dvx::halfband::LowPassDown<B> down0;
        dvx::halfband::DownStage<1, 2 * B> down1;
        dvx::halfband::DownStage<2, 4 * B> down2;
        dvx::halfband::DownStage<3, 8 * B> down3;
        dvx::halfband::DownStage<4, 16 * B> down4;

        // The input at the high rate from highAt on, the last sample of the block before just ahead of it.
        static constexpr int highAt = 8;
        float high[highAt + maxHigh + dvx::halfband::group] {};
        float shaped[maxHold + maxHigh + 1] {}; // the held samples, the block's, one to come
        float clean[latencySamples + B] {};     // the delay line of the clean share
        struct Overdrive
        {
            float u = 0.0f, f = 0.0f, step = 0.0f; // the last u, its antiderivative, the last step's mean
        } overdrive;

        void clearFilters() noexcept;
    };

private:
    Channel channels[2];
    int currentMode = -1;
    bool wide = false;
};
