#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace dvx
{
// A fourth-order Linkwitz-Riley crossover as the framework's filter runs it: two trapezoidal state-variable
// sections in series, the low-pass taking the first section's low output into a second section, the
// high-pass its high output. The arithmetic is in the framework's order, so the bands are the same to the
// bit. A low-pass and a high-pass at one cutoff fed the same input have identical first sections, so one
// first section serves both.
struct LinkwitzRileyCoefficients
{
    float g = 0.0f, r2PlusG = 0.0f, h = 0.0f;

    static LinkwitzRileyCoefficients forCutoff (float cutoffHz, double sampleRate) noexcept
    {
        // The framework's design: g and h rounded to single precision, R2 + g summed in single precision.
        constexpr double pi = 3.14159265358979323846;
        const auto g = static_cast<float> (std::tan (pi * static_cast<double> (cutoffHz) / sampleRate));
        const auto r2 = static_cast<float> (std::sqrt (2.0));
        const auto h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
        return { g, r2 + g, h };
    }
};

struct SvfSectionState
{
    float s1 = 0.0f, s2 = 0.0f;
};

// One channel of a crossover: the shared first section, then the low and the high second sections.
struct LinkwitzRileySplitState
{
    SvfSectionState first, low, high;
};

struct SvfSectionOutputs
{
    float high, band, low;
};

inline SvfSectionOutputs processSvfSection (const LinkwitzRileyCoefficients& c, SvfSectionState& s,
                                            float x) noexcept
{
    const float yH = (x - c.r2PlusG * s.s1 - s.s2) * c.h;
    const float yB = c.g * yH + s.s1;
    s.s1 = c.g * yH + yB;
    const float yL = c.g * yB + s.s2;
    s.s2 = c.g * yB + yL;
    return { yH, yB, yL };
}

inline void processLinkwitzRileySplit (const LinkwitzRileyCoefficients& c, LinkwitzRileySplitState& s,
                                       float x, float& lowOut, float& highOut) noexcept
{
    const auto first = processSvfSection (c, s.first, x);
    lowOut = processSvfSection (c, s.low, first.low).low;
    highOut = processSvfSection (c, s.high, first.high).high;
}

#if defined(__SSE2__) || defined(_M_X64)
// The same sections on four lanes at once, step for step.
struct LinkwitzRileyLanes
{
    __m128 g, r2PlusG, h;

    explicit LinkwitzRileyLanes (const LinkwitzRileyCoefficients& c) noexcept
        : g (_mm_set1_ps (c.g))
        , r2PlusG (_mm_set1_ps (c.r2PlusG))
        , h (_mm_set1_ps (c.h))
    {
    }
};

struct SvfSectionLanes
{
    __m128 s1, s2;
};

inline void processSvfSection (const LinkwitzRileyLanes& c, SvfSectionLanes& s, __m128 x, __m128& high,
                               __m128& low) noexcept
{
    high = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (c.r2PlusG, s.s1)), s.s2), c.h);
    const __m128 band = _mm_add_ps (_mm_mul_ps (c.g, high), s.s1);
    s.s1 = _mm_add_ps (_mm_mul_ps (c.g, high), band);
    low = _mm_add_ps (_mm_mul_ps (c.g, band), s.s2);
    s.s2 = _mm_add_ps (_mm_mul_ps (c.g, band), low);
}

// A crossover for two channels: the first sections in lanes 0 and 1 (left, right), the second sections in
// all four (low left, low right, high left, high right). Takes { left, right, -, - } and gives
// { low left, low right, high left, high right }.
inline __m128 processLinkwitzRileySplit (const LinkwitzRileyLanes& c, SvfSectionLanes& first,
                                         SvfSectionLanes& second, __m128 x) noexcept
{
    __m128 high, low;
    processSvfSection (c, first, x, high, low);
    processSvfSection (c, second, _mm_movelh_ps (low, high), high, low);
    return _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 2, 1, 0));
}
#endif
} // namespace dvx
