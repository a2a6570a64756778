#include "AntiAliasedDistortion.h"

#include "RationalTanh.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
enum Shape
{
    tube = 0,
    overdrive = 1,
    wavefold = 2,
    rectify = 4
};

constexpr float distortedShare = 0.8f;
constexpr float halfPi = 1.57079632679f;

// The slope of the rational tanh where the shapes stop it, 9 (u^2 - 9)^2 / (9 u^2 + 27)^2 at u = 4.5.
constexpr float slopeAtLimit = 0.0260152f;

// sin y for |y| up to some thousands: y less the nearest multiple of pi (in two parts, so the remainder
// keeps its precision), then the series to y^13 on the remainder, within 1e-7. Written without branches,
// so a loop over many samples works several at once.
inline float foldSine (float y) noexcept
{
    constexpr float inversePi = 0.318309886f, piHigh = 3.14159274f, piLow = -8.74227766e-8f;
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to a whole number
    // The rounding holds for |y / pi| below 2^22 and the multiple must fit an int; beyond that a float
    // no longer resolves an angle anyway. A NaN lands on the lower limit (what follows stays finite, and
    // the clean share still carries the NaN out for the processor to see).
    constexpr float largest = 4.0e6f;
    y = std::min (largest, std::max (-largest, y));
    const float k = (y * inversePi + roundingShift) - roundingShift;
    const float r = (y - k * piHigh) - k * piLow;
    const float r2 = r * r;
    float s = 1.0f / 6227020800.0f;
    s = s * r2 - 1.0f / 39916800.0f;
    s = s * r2 + 1.0f / 362880.0f;
    s = s * r2 - 1.0f / 5040.0f;
    s = s * r2 + 1.0f / 120.0f;
    s = s * r2 - 1.0f / 6.0f;
    s = (s * r2) * r + r;
    return (static_cast<int> (k) & 1) != 0 ? -s : s;
}

// The four-point polyBLAMP: what a corner of unit slope change adds to the two samples before it and the two
// after, d being how far the first sample after it lies past the corner (0..1 sample).
struct CornerShares
{
    float beforeTwo, beforeOne, afterOne, afterTwo;
};

inline CornerShares cornerShares (float d) noexcept
{
    const float d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d;
    const float e = 1.0f - d, e2 = e * e;
    return { d5 / 120.0f, (-3.0f * d5 + 5.0f * d4 + 10.0f * d3 + 10.0f * d2 + 5.0f * d + 1.0f) / 120.0f,
             (3.0f * d5 - 10.0f * d4 + 40.0f * d2 - 60.0f * d + 28.0f) / 120.0f, e2 * e2 * e / 120.0f };
}
} // namespace

int AntiAliasedDistortion::stagesFor (int mode) noexcept { return mode == wavefold ? 3 : 4; }

void AntiAliasedDistortion::reset() noexcept
{
    for (auto& o : oversampler)
        o.reset();
    for (auto& engine : corners)
        for (auto& c : engine)
            c = {};
    toneState[0] = toneState[1] = 0.0f;
    dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
}

void AntiAliasedDistortion::shape (int mode, float drive, float* high, const float* input, int count) noexcept
{
    const float g = 1.0f + 40.0f * drive * drive;
    const float limit = dvx::saturationLimit; // a local, so the loops below keep to vector registers
    switch (mode)
    {
        case tube:
        {
            const float b = 0.15f * drive;
            const float restingShape = dvx::saturate (b);
#if defined(__SSE2__) || defined(_M_X64)
            // Four at a time: the compiler leaves this loop scalar (count is always a multiple of four).
            const __m128 gain4 = _mm_set1_ps (g), bias4 = _mm_set1_ps (b), rest4 = _mm_set1_ps (restingShape);
            const __m128 high4 = _mm_set1_ps (limit), low4 = _mm_set1_ps (-limit);
            const __m128 k27 = _mm_set1_ps (27.0f), k9 = _mm_set1_ps (9.0f);
            for (int k = 0; k < count; k += 4)
            {
                const __m128 v = _mm_add_ps (_mm_mul_ps (gain4, _mm_loadu_ps (input + k)), bias4);
                const __m128 u = _mm_min_ps (_mm_max_ps (v, low4), high4);
                const __m128 u2 = _mm_mul_ps (u, u);
                const __m128 r =
                    _mm_div_ps (_mm_mul_ps (u, _mm_add_ps (u2, k27)), _mm_add_ps (_mm_mul_ps (k9, u2), k27));
                _mm_storeu_ps (high + k, _mm_sub_ps (r, rest4));
            }
#else
            for (int k = 0; k < count; ++k)
            {
                const float u = std::min (limit, std::max (-limit, g * input[k] + b));
                const float u2 = u * u;
                high[k] = u * (u2 + 27.0f) / (9.0f * u2 + 27.0f) - restingShape;
            }
#endif
            break;
        }
        case overdrive:
        {
            const float gain = 1.5f * g;
            for (int k = 0; k < count; ++k)
            {
                const float u = gain * input[k];
                high[k] = std::min (1.0f, std::max (-1.0f, 1.2f * u / (std::abs (u) + 1.0f)));
            }
            break;
        }
        case wavefold:
        {
            const float a = halfPi * g;
            for (int k = 0; k < count; ++k)
                high[k] = foldSine (a * input[k]);
            break;
        }
        default: // rectify
        {
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 gain4 = _mm_set1_ps (g), high4 = _mm_set1_ps (limit);
            const __m128 k27 = _mm_set1_ps (27.0f), k9 = _mm_set1_ps (9.0f), two = _mm_set1_ps (2.0f);
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            for (int k = 0; k < count; k += 4)
            {
                const __m128 v = _mm_and_ps (_mm_mul_ps (gain4, _mm_loadu_ps (input + k)), magnitude);
                const __m128 u = _mm_min_ps (v, high4);
                const __m128 u2 = _mm_mul_ps (u, u);
                const __m128 r =
                    _mm_div_ps (_mm_mul_ps (u, _mm_add_ps (u2, k27)), _mm_add_ps (_mm_mul_ps (k9, u2), k27));
                _mm_storeu_ps (high + k, _mm_mul_ps (two, r));
            }
#else
            for (int k = 0; k < count; ++k)
            {
                const float u = std::min (std::abs (g * input[k]), limit);
                const float u2 = u * u;
                high[k] = 2.0f * (u * (u2 + 27.0f) / (9.0f * u2 + 27.0f));
            }
#endif
            break;
        }
    }
}

void AntiAliasedDistortion::roundCorners (int channel, int engine, float* shaped, float* clean, float drive,
                                          int factor) noexcept
{
    // Rectify's corners: the point at zero, where the slope turns from -2 g to 2 g, and the two limits of
    // the rational tanh, where it falls from 2 g times its slope there to 0.
    auto& c = corners[engine][channel];
    const float g = 1.0f + 40.0f * drive * drive;
    const float thresholds[3] = { 0.0f, dvx::saturationLimit / g, -dvx::saturationLimit / g };
    const float slopeChanges[3] = { 4.0f * g, -2.0f * g * slopeAtLimit, -2.0f * g * slopeAtLimit };

    // Most frames hold no corner: then only the two-sample hold moves on.
    float lowest = c.previousInput, highest = c.previousInput;
    for (int m = 0; m < factor; ++m)
    {
        lowest = std::min (lowest, clean[2 * m + channel]);
        highest = std::max (highest, clean[2 * m + channel]);
    }
    bool anyCorner = false;
    for (float t : thresholds)
        anyCorner = anyCorner || (lowest < t && t < highest);

    for (int m = 0; m < factor; ++m)
    {
        const int at = 2 * m + channel;
        const float x = clean[at];
        float y = shaped[at] + c.pending;
        c.pending = 0.0f;

        const float step = x - c.previousInput;
        for (int t = 0; anyCorner && t < 3; ++t)
        {
            const float before = c.previousInput - thresholds[t], after = x - thresholds[t];
            if ((before < 0.0f && after > 0.0f) || (before > 0.0f && after < 0.0f))
            {
                const auto share = cornerShares (after / step);
                const float size = slopeChanges[t] * std::abs (step);
                c.shaped[0] += size * share.beforeTwo;
                c.shaped[1] += size * share.beforeOne;
                y += size * share.afterOne;
                c.pending += size * share.afterTwo;
            }
        }
        c.previousInput = x;

        shaped[at] = c.shaped[0];
        c.shaped[0] = c.shaped[1];
        c.shaped[1] = y;
        clean[at] = c.clean[0];
        c.clean[0] = c.clean[1];
        c.clean[1] = x;
    }
}

void AntiAliasedDistortion::processPass (const float* inLeft, const float* inRight, float* outLeft,
                                         float* outRight, int numFrames, const Settings& s, int engine,
                                         int lanes) noexcept
{
    // Frame by frame: up, shape, down, then the tone filter and the blend at the base rate.
    auto& o = oversampler[engine];
    const int factor = o.getFactor();
    float input[2 * dvx::StereoOversampler::maxFactor], shaped[2 * dvx::StereoOversampler::maxFactor];
    float tone[2] = { toneState[0], toneState[1] };
    float* out[2] = { outLeft, outRight };

    for (int j = 0; j < numFrames; ++j)
    {
        const float drive =
            s.startDrive
            + (s.endDrive - s.startDrive) * static_cast<float> (j + 1) / static_cast<float> (numFrames);
        o.up (inLeft[j], inRight[j], input);
        shape (s.mode, drive, shaped, input, 2 * factor);
        if (s.mode == rectify)
            for (int channel = 0; channel < 2; ++channel)
                if ((lanes & (1 << channel)) != 0)
                    roundCorners (channel, engine, shaped, input, drive, factor);

        float low[4]; // shaped left, shaped right, clean left, clean right
        o.down (shaped, input, low);

        for (int channel = 0; channel < 2; ++channel)
        {
            if ((lanes & (1 << channel)) == 0)
                continue;
            float v = low[channel];
            if (s.mode == rectify)
            {
                const float y = v - dcX1[channel] + s.dcPole * dcY1[channel];
                dcX1[channel] = v;
                dcY1[channel] = y;
                v = y;
            }
            tone[channel] = tone[channel] + (v - tone[channel]) * s.toneStep;
            const float x = low[2 + channel];
            out[channel][j] = x + s.mix * (distortedShare * tone[channel] - x);
        }
    }

    for (int channel = 0; channel < 2; ++channel)
        if ((lanes & (1 << channel)) != 0)
            toneState[channel] = tone[channel];
}

void AntiAliasedDistortion::process (float* left, float* right, int numSamples, const Settings& s) noexcept
{
    if (s.mode != currentMode)
    {
        for (auto& o : oversampler)
            o.setStages (stagesFor (s.mode));
        if (s.mode == rectify)
            for (auto& engine : corners)
                for (auto& c : engine)
                    c = {};
        if (s.mode != rectify)
            dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
        currentMode = s.mode;
    }

    if (left != right)
    {
        processPass (left, right, left, right, numSamples, s, 0, 3);
    }
    else
    {
        // One buffer for both channels: the left pass, then the right pass over its result, each on filters
        // of its own.
        processPass (left, left, left, left, numSamples, s, 0, 1);
        processPass (left, left, left, left, numSamples, s, 1, 2);
    }
}
