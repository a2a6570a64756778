#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSTREL_FAST_DECIBELS_SSE2 1
#endif

// The framework's decibel conversions (a -100 dB floor both ways) in single precision from short series,
// within about one float rounding of log10f and powf, and without branches: for one value, and for four at
// once with SSE2 in the very same arithmetic, so both give the same floats.
namespace dvx::fast
{
namespace detail
{
inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float floatOf (std::uint32_t b) noexcept
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}
} // namespace detail

// 20 log10 (gain), at least -100; -100 for gain <= 0.
inline float gainToDecibels (float gain) noexcept
{
    // Below 1e-30 every answer is the floor; clamping first keeps the bit work below on normal floats.
    const float x = gain > 1e-30f ? gain : 1e-30f;

    // x = m 2^k with m in [sqrt 1/2, sqrt 2): offsetting by sqrt 1/2 puts the split where the series
    // below converges fastest.
    constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3u;
    const auto offset = static_cast<std::int32_t> (detail::bitsOf (x) - sqrtHalfBits);
    const auto k = static_cast<float> (offset >> 23);
    const float m = detail::floatOf ((static_cast<std::uint32_t> (offset) & 0x007fffffu) + sqrtHalfBits);

    // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172: to s^9 the series is exact to 3e-9.
    const float s = (m - 1.0f) / (m + 1.0f);
    // In Estrin's order, pairs first: a shorter chain than Horner's rule.
    const float s2 = s * s, s4 = s2 * s2;
    const float series =
        (1.0f + s2 * (1.0f / 3.0f)) + s4 * ((1.0f / 5.0f + s2 * (1.0f / 7.0f)) + s4 * (1.0f / 9.0f));

    // 20 log10 2 in two parts: k times the first is exact, so k adds no rounding of its own.
    constexpr float dbPerOctaveHigh = 6.0205078125f, dbPerOctaveLow = 9.21007796e-5f;
    constexpr float twentyOverLn10Doubled = 17.3717792761f; // 2 x 20 / ln 10
    const float db = k * dbPerOctaveHigh + (k * dbPerOctaveLow + twentyOverLn10Doubled * s * series);
    return db > -100.0f ? db : -100.0f;
}

// The gain of a level in decibels; 0 at -100 dB and below, as the framework has it.
inline float decibelsToGain (float decibels) noexcept
{
    // 10^y = 2^n 10^r with n the nearest integer to y / log10 2 and |r| <= log10 2 / 2. Clamped so 2^n
    // stays a normal float; below the floor the answer is 0 anyway.
    float y = decibels * 0.05f;
    y = y < 30.0f ? y : 30.0f;
    y = y > -30.0f ? y : -30.0f;

    constexpr float log2Of10 = 3.3219280949f, roundingMagic = 12582912.0f; // 1.5 x 2^23
    const float shifted = y * log2Of10 + roundingMagic;
    const float n = shifted - roundingMagic;
    const auto whole = static_cast<std::int32_t> (detail::bitsOf (shifted) - detail::bitsOf (roundingMagic));

    // log10 2 in two parts: n times the first is exact.
    constexpr float log10Of2High = 0.301025390625f, log10Of2Low = 4.60503898e-6f;
    const float r = (y - n * log10Of2High) - n * log10Of2Low;

    // 10^r = e^(r ln 10) by its Taylor series to r^7: error below 1e-8 for |r| <= 0.151. In Estrin's
    // order, as the logarithm's series.
    const float r2 = r * r, r4 = r2 * r2;
    const float p = ((1.0f + r * 2.30258509f) + r2 * (2.65094906f + r * 2.03467859f))
                    + r4 * ((1.17125515f + r * 0.539382929f) + r2 * (0.206995849f + r * 0.0680893651f));

    const float gain = detail::floatOf (detail::bitsOf (p) + (static_cast<std::uint32_t> (whole) << 23));
    return decibels > -100.0f ? gain : 0.0f;
}

#if OSTREL_FAST_DECIBELS_SSE2
// The two conversions above, four values at once, step for step.
namespace detail
{
// a + x c
inline __m128 pair (__m128 a, __m128 x, float c) noexcept
{
    return _mm_add_ps (a, _mm_mul_ps (x, _mm_set1_ps (c)));
}
} // namespace detail

inline __m128 gainToDecibels (__m128 gain) noexcept
{
    const __m128 x = _mm_max_ps (gain, _mm_set1_ps (1e-30f));
    const __m128i sqrtHalfBits = _mm_set1_epi32 (0x3f3504f3);
    const __m128i offset = _mm_sub_epi32 (_mm_castps_si128 (x), sqrtHalfBits);
    const __m128 k = _mm_cvtepi32_ps (_mm_srai_epi32 (offset, 23));
    const __m128 m =
        _mm_castsi128_ps (_mm_add_epi32 (_mm_and_si128 (offset, _mm_set1_epi32 (0x007fffff)), sqrtHalfBits));

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 s2 = _mm_mul_ps (s, s), s4 = _mm_mul_ps (s2, s2);
    const __m128 series =
        _mm_add_ps (detail::pair (one, s2, 1.0f / 3.0f),
                    _mm_mul_ps (s4, _mm_add_ps (detail::pair (_mm_set1_ps (1.0f / 5.0f), s2, 1.0f / 7.0f),
                                                _mm_mul_ps (s4, _mm_set1_ps (1.0f / 9.0f)))));

    const __m128 high = _mm_mul_ps (k, _mm_set1_ps (6.0205078125f));
    const __m128 low = _mm_mul_ps (k, _mm_set1_ps (9.21007796e-5f));
    const __m128 fine = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (17.3717792761f), s), series);
    const __m128 db = _mm_add_ps (high, _mm_add_ps (low, fine));
    return _mm_max_ps (db, _mm_set1_ps (-100.0f));
}

inline __m128 decibelsToGain (__m128 decibels) noexcept
{
    __m128 y = _mm_mul_ps (decibels, _mm_set1_ps (0.05f));
    y = _mm_min_ps (y, _mm_set1_ps (30.0f));
    y = _mm_max_ps (y, _mm_set1_ps (-30.0f));

    const __m128 magic = _mm_set1_ps (12582912.0f);
    const __m128 shifted = _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (3.3219280949f)), magic);
    const __m128 n = _mm_sub_ps (shifted, magic);
    const __m128i whole = _mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_castps_si128 (magic));
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (n, _mm_set1_ps (0.301025390625f))),
                                 _mm_mul_ps (n, _mm_set1_ps (4.60503898e-6f)));

    const __m128 r2 = _mm_mul_ps (r, r), r4 = _mm_mul_ps (r2, r2);
    const __m128 p = _mm_add_ps (
        _mm_add_ps (detail::pair (_mm_set1_ps (1.0f), r, 2.30258509f),
                    _mm_mul_ps (r2, detail::pair (_mm_set1_ps (2.65094906f), r, 2.03467859f))),
        _mm_mul_ps (
            r4, _mm_add_ps (detail::pair (_mm_set1_ps (1.17125515f), r, 0.539382929f),
                            _mm_mul_ps (r2, detail::pair (_mm_set1_ps (0.206995849f), r, 0.0680893651f)))));

    const __m128 gain = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (whole, 23)));
    return _mm_and_ps (_mm_cmpgt_ps (decibels, _mm_set1_ps (-100.0f)), gain);
}
#endif
} // namespace dvx::fast
