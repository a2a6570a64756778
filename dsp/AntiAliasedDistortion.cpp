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
#if ! (defined(__SSE2__) || defined(_M_X64)) // the vector form below serves x86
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
#endif

// Overdrive's shape, 1.2 u / (|u| + 1) limited to -1..1 (it reaches 1 at |u| = 5), and what its first-order
// antiderivative anti-aliasing needs: the antiderivative F(a) = 1.2 (a - ln (1 + a)) for a = |u| up to 5,
// growing by |u| - 5 beyond, an even function.
constexpr float overdriveKnee = 5.0f;

#if ! (defined(__SSE2__) || defined(_M_X64))
inline float overdriveShape (float u) noexcept
{
    return std::min (1.0f, std::max (-1.0f, 1.2f * u / (std::abs (u) + 1.0f)));
}

inline float overdriveAntiderivative (float a) noexcept
{
    const float inside = std::min (a, overdriveKnee);
    return 1.2f * (inside - std::log1p (inside)) + std::max (a - overdriveKnee, 0.0f);
}
#endif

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

#if defined(__SSE2__) || defined(_M_X64)
// ln w for w > 0, four at a time: w = m 2^e with m in [sqrt 1/2, sqrt 2), ln m from s = (m - 1) / (m + 1) by
// its odd series to s^9 (|s| <= 0.172: within 2e-8 relative, near w = 1 as well).
inline __m128 logOf (__m128 w) noexcept
{
    const __m128i bits = _mm_castps_si128 (w);
    __m128i exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    __m128 m = _mm_castsi128_ps (
        _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    const __m128 above = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = _mm_or_ps (_mm_and_ps (above, _mm_mul_ps (m, _mm_set1_ps (0.5f))), _mm_andnot_ps (above, m));
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (above)); // above is all ones: minus -1
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 t = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 t2 = _mm_mul_ps (t, t);
    __m128 p = _mm_set1_ps (1.0f / 9.0f);
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 7.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 5.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 3.0f));
    p = _mm_add_ps (_mm_mul_ps (p, t2), one);
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), t), p);
    return _mm_add_ps (lnM, _mm_mul_ps (_mm_cvtepi32_ps (exponent), _mm_set1_ps (0.693147181f)));
}

// The antiderivative step of Overdrive between the previous and the present u, four at a time:
// (F (u1) - F (u0)) / (u1 - u0), with F (u0) carried over from the step before. Taking one F from another
// loses digits only for small steps with both u on one side of the knee; there, with lo the smaller |u| and
// z = (|u1| - |u0|) / (1 + lo) below 1/100, the quotient is 1.2 (1 - L (z) / (1 + lo)) with the sign of u,
// L (z) = ln (1 + z) / z by its series. Small steps across the knee take the shape at their middle.
// foldSine four at a time, step for step (the compiler leaves the plain loop scalar).
inline __m128 foldSine4 (__m128 y) noexcept
{
    const __m128 largest = _mm_set1_ps (4.0e6f), shift = _mm_set1_ps (12582912.0f);
    y = _mm_min_ps (_mm_max_ps (y, _mm_sub_ps (_mm_setzero_ps(), largest)), largest);
    const __m128 k = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (0.318309886f)), shift), shift);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (k, _mm_set1_ps (3.14159274f))),
                                 _mm_mul_ps (k, _mm_set1_ps (-8.74227766e-8f)));
    const __m128 r2 = _mm_mul_ps (r, r);
    __m128 s = _mm_set1_ps (1.0f / 6227020800.0f);
    s = _mm_sub_ps (_mm_mul_ps (s, r2), _mm_set1_ps (1.0f / 39916800.0f));
    s = _mm_add_ps (_mm_mul_ps (s, r2), _mm_set1_ps (1.0f / 362880.0f));
    s = _mm_sub_ps (_mm_mul_ps (s, r2), _mm_set1_ps (1.0f / 5040.0f));
    s = _mm_add_ps (_mm_mul_ps (s, r2), _mm_set1_ps (1.0f / 120.0f));
    s = _mm_sub_ps (_mm_mul_ps (s, r2), _mm_set1_ps (1.0f / 6.0f));
    s = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (s, r2), r), r);
    const __m128i odd = _mm_slli_epi32 (_mm_and_si128 (_mm_cvttps_epi32 (k), _mm_set1_epi32 (1)), 31);
    return _mm_xor_ps (s, _mm_castsi128_ps (odd));
}

inline __m128 select (__m128 mask, __m128 yes, __m128 no) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
}

inline __m128 overdriveAntiderivative4 (__m128 a) noexcept
{
    const __m128 inside = _mm_min_ps (a, _mm_set1_ps (overdriveKnee));
    const __m128 lnInside = logOf (_mm_add_ps (_mm_set1_ps (1.0f), inside));
    return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.2f), _mm_sub_ps (inside, lnInside)),
                       _mm_max_ps (_mm_sub_ps (a, _mm_set1_ps (overdriveKnee)), _mm_setzero_ps()));
}

inline __m128 overdriveShape4 (__m128 u) noexcept
{
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 v =
        _mm_div_ps (_mm_mul_ps (_mm_set1_ps (1.2f), u), _mm_add_ps (_mm_andnot_ps (signMask, u), one));
    return _mm_min_ps (one, _mm_max_ps (_mm_sub_ps (_mm_setzero_ps(), one), v));
}

inline __m128 overdriveStep (__m128 u0, __m128 u1, __m128 f0, __m128 f1) noexcept
{
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), knee = _mm_set1_ps (overdriveKnee);
    const __m128 small = _mm_set1_ps (0.01f);
    const __m128 a0 = _mm_andnot_ps (signMask, u0), a1 = _mm_andnot_ps (signMask, u1);
    const __m128 lo = _mm_min_ps (a0, a1), hi = _mm_max_ps (a0, a1);
    const __m128 step = _mm_sub_ps (hi, lo);
    const __m128 sign = _mm_and_ps (signMask, _mm_add_ps (u0, u1));
    const __m128 sameSide = _mm_cmpge_ps (_mm_mul_ps (u0, u1), zero);

    const __m128 overOnePlusLo = _mm_div_ps (one, _mm_add_ps (one, lo));
    const __m128 z = _mm_mul_ps (step, overOnePlusLo);
    __m128 l = _mm_set1_ps (1.0f / 5.0f);
    l = _mm_sub_ps (_mm_set1_ps (1.0f / 4.0f), _mm_mul_ps (z, l));
    l = _mm_sub_ps (_mm_set1_ps (1.0f / 3.0f), _mm_mul_ps (z, l));
    l = _mm_sub_ps (_mm_set1_ps (1.0f / 2.0f), _mm_mul_ps (z, l));
    l = _mm_sub_ps (one, _mm_mul_ps (z, l));
    const __m128 series =
        _mm_xor_ps (_mm_mul_ps (_mm_set1_ps (1.2f), _mm_sub_ps (one, _mm_mul_ps (l, overOnePlusLo))), sign);

    const __m128 insideKnee = _mm_cmple_ps (hi, knee), beyondKnee = _mm_cmpge_ps (lo, knee);
    const __m128 smallStep = _mm_and_ps (sameSide, _mm_cmplt_ps (z, small));
    const __m128 useSeries = _mm_and_ps (smallStep, insideKnee);
    const __m128 useLimit = _mm_and_ps (sameSide, beyondKnee);
    const __m128 useMiddle = _mm_andnot_ps (_mm_or_ps (insideKnee, beyondKnee), smallStep);

    const __m128 across = _mm_sub_ps (u1, u0);
    const __m128 safe = select (_mm_or_ps (useSeries, _mm_or_ps (useLimit, useMiddle)), one, across);
    __m128 result = _mm_div_ps (_mm_sub_ps (f1, f0), safe);
    result = select (useSeries, series, result);
    result = select (useLimit, _mm_or_ps (sign, one), result);
    if (_mm_movemask_ps (useMiddle) != 0)
        result = select (useMiddle, overdriveShape4 (_mm_mul_ps (_mm_set1_ps (0.5f), _mm_add_ps (u0, u1))),
                         result);
    return result;
}
#endif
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
    for (auto& engine : previousU)
        engine[0] = engine[1] = engine[2] = engine[3] = 0.0f;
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
#if defined(__SSE2__) || defined(_M_X64)
            for (int k = 0; k < count; k += 4)
                _mm_storeu_ps (high + k, foldSine4 (_mm_mul_ps (_mm_set1_ps (a), _mm_loadu_ps (input + k))));
#else
            for (int k = 0; k < count; ++k)
                high[k] = foldSine (a * input[k]);
#endif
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

void AntiAliasedDistortion::shapeOverdrive (int engine, float drive, float* high, const float* input,
                                            int count) noexcept
{
    // First-order antiderivative anti-aliasing on u = 1.5 g x: each output is the shape's mean between the
    // previous u and this one.
    const float gain = 1.5f * (1.0f + 40.0f * drive * drive);
    float* previous = previousU[engine];
#if defined(__SSE2__) || defined(_M_X64)
    __m128 lastU = _mm_setr_ps (0.0f, 0.0f, previous[0], previous[1]);
    __m128 lastF = _mm_setr_ps (0.0f, 0.0f, previous[2], previous[3]);
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    for (int k = 0; k < count; k += 4)
    {
        const __m128 u = _mm_mul_ps (_mm_set1_ps (gain), _mm_loadu_ps (input + k));
        const __m128 f = overdriveAntiderivative4 (_mm_andnot_ps (signMask, u));
        const __m128 u0 = _mm_shuffle_ps (lastU, u, _MM_SHUFFLE (1, 0, 3, 2));
        const __m128 f0 = _mm_shuffle_ps (lastF, f, _MM_SHUFFLE (1, 0, 3, 2));
        _mm_storeu_ps (high + k, overdriveStep (u0, u, f0, f));
        lastU = u;
        lastF = f;
    }
    float tail[4];
    _mm_storeu_ps (tail, lastU);
    previous[0] = tail[2];
    previous[1] = tail[3];
    _mm_storeu_ps (tail, lastF);
    previous[2] = tail[2];
    previous[3] = tail[3];
#else
    for (int k = 0; k < count; ++k)
    {
        const float u1 = gain * input[k];
        const float u0 = previous[k % 2];
        if (u0 * u1 < 0.0f || (u1 != u0 && std::abs (u1 - u0) > 1.0e-3f))
            high[k] = (overdriveAntiderivative (std::abs (u1)) - overdriveAntiderivative (std::abs (u0)))
                      / (u1 - u0);
        else
            high[k] = overdriveShape (0.5f * (u0 + u1));
        previous[k % 2] = u1;
    }
#endif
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
        if (s.mode == overdrive)
            shapeOverdrive (engine, drive, shaped, input, 2 * factor);
        else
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
