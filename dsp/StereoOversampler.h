#pragma once

#include "FourLanes.h"

// Stereo oversampling by 8 or 16 for the distortion's anti-aliased shapes, with no latency: every filter is
// recursive and minimum phase. Up: a cascade of polyphase half-band all-pass pairs (elliptic, each stage
// at least 117 dB down over its stop band). Down: the same half-bands to twice the rate, then a tenth-order
// elliptic low-pass there (flat within 0.05 dB to 0.2083 of that rate, 90 dB down from 0.2452), so that
// nothing above half the base rate folds back when every other sample is dropped. The upsampled input can
// go down the same way beside the shaped signal, so a clean share mixed with the shaped one lines up
// with it sample for sample and phase for phase.
//
// Samples at the high rates are interleaved pairs: left, right, left, right.
namespace dvx
{
class StereoOversampler
{
public:
    static constexpr int maxStages = 4;
    static constexpr int maxFactor = 1 << maxStages;

    // 3 (8 times) or 4 (16 times); clears the filters when it changes.
    void setStages (int stages) noexcept;
    int getFactor() const noexcept { return 1 << stages; }
    void reset() noexcept;

    // One base frame into factor interleaved pairs (2 * factor floats).
    void up (float left, float right, float* high) noexcept;

    // factor interleaved pairs of the shaped signal and of the upsampled input back to one base frame:
    // out receives shaped left, shaped right, input left, input right. Frame by frame, so that the
    // recursions of every stage, of both signals and of the caller's own filters overlap in the processor
    // instead of waiting for one another.
    void down (const float* shapedHigh, const float* inputHigh, float* out) noexcept;

    // The filters themselves, for the tests that hold their responses.
    struct Biquad
    {
        float b0, b1, b2, a1, a2;
    };
    static constexpr int ellipticSections = 5;
    static const Biquad ellipticLowPass[ellipticSections];
    static constexpr int coefficientsPerStage[maxStages] = { 8, 4, 4, 2 };
    static const float* stageCoefficients (int stage) noexcept;

private:
    // One half-band stage for both channels: lanes {left, right} of one all-pass path and {left, right} of
    // the other, so one step of four lanes runs a section of both paths.
    struct HalfBand
    {
        static constexpr int maxSections = 4;
        FourLanes coefficient[maxSections], x1[maxSections], y1[maxSections];
        int sections = 0;

        void design (const float* c, int count, bool forDecimation) noexcept;
        void clear() noexcept;
        FourLanes run (FourLanes v) noexcept;
    };

    struct Elliptic
    {
        FourLanes b0[ellipticSections], b1[ellipticSections], b2[ellipticSections], a1[ellipticSections],
            a2[ellipticSections];
        FourLanes z1[ellipticSections], z2[ellipticSections];
        Elliptic() noexcept;
        void clear() noexcept;
        FourLanes run (FourLanes x) noexcept;
    };

    int stages = 3;
    HalfBand upStage[maxStages], shapedDown[maxStages], inputDown[maxStages];
    Elliptic elliptic; // lanes: shaped left, shaped right, input left, input right
};
} // namespace dvx
