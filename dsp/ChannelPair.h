#pragma once

// One value for each of the two channels, carried through a filter step together: on x86 the two sit in the
// low lanes of one SSE register, so each step is one instruction for both channels; elsewhere they are two
// floats. Every operation rounds exactly as the same operation on each channel alone would.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace dvx
{
struct ChannelPair
{
    __m128 v;

    ChannelPair() noexcept = default;
    explicit ChannelPair (__m128 lanes) noexcept
        : v (lanes)
    {
    }
    ChannelPair (float l, float r) noexcept
        : v (_mm_setr_ps (l, r, 0.0f, 0.0f))
    {
    }

    static ChannelPair load (const float* l, const float* r) noexcept
    {
        return ChannelPair (_mm_unpacklo_ps (_mm_load_ss (l), _mm_load_ss (r)));
    }

    void store (float* l, float* r) const noexcept
    {
        _mm_store_ss (l, v);
        _mm_store_ss (r, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    // The channels exchanged.
    ChannelPair swapped() const noexcept
    {
        return ChannelPair (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 0, 1)));
    }
};

inline ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept
{
    return ChannelPair (_mm_add_ps (a.v, b.v));
}
inline ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept
{
    return ChannelPair (_mm_sub_ps (a.v, b.v));
}
inline ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept
{
    return ChannelPair (_mm_mul_ps (a.v, b.v));
}
inline ChannelPair operator/ (ChannelPair a, ChannelPair b) noexcept
{
    return ChannelPair (_mm_div_ps (a.v, b.v));
}
inline ChannelPair operator* (float k, ChannelPair a) noexcept
{
    return ChannelPair (_mm_mul_ps (_mm_set1_ps (k), a.v));
}
inline ChannelPair operator* (ChannelPair a, float k) noexcept
{
    return ChannelPair (_mm_mul_ps (a.v, _mm_set1_ps (k)));
}
inline ChannelPair operator+ (ChannelPair a, float k) noexcept
{
    return ChannelPair (_mm_add_ps (a.v, _mm_set1_ps (k)));
}
inline ChannelPair operator- (ChannelPair a, float k) noexcept
{
    return ChannelPair (_mm_sub_ps (a.v, _mm_set1_ps (k)));
}

inline ChannelPair abs (ChannelPair a) noexcept
{
    return ChannelPair (_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v));
}

// v < low ? low : (v > high ? high : v) in each lane, a NaN passed on as it is. The operands are in the order
// the instructions need for that: each returns its second operand where either is NaN.
inline ChannelPair limit (float low, float high, ChannelPair v) noexcept
{
    return ChannelPair (_mm_min_ps (_mm_set1_ps (high), _mm_max_ps (_mm_set1_ps (low), v.v)));
}
} // namespace dvx
#else
#include <cmath>

namespace dvx
{
struct ChannelPair
{
    float l, r;

    ChannelPair() noexcept = default;
    ChannelPair (float left, float right) noexcept
        : l (left)
        , r (right)
    {
    }

    static ChannelPair load (const float* left, const float* right) noexcept { return { *left, *right }; }
    void store (float* left, float* right) const noexcept
    {
        *left = l;
        *right = r;
    }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
    ChannelPair swapped() const noexcept { return { r, l }; }
};

inline ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
inline ChannelPair operator* (float k, ChannelPair a) noexcept { return { k * a.l, k * a.r }; }
inline ChannelPair operator* (ChannelPair a, float k) noexcept { return { a.l * k, a.r * k }; }
inline ChannelPair operator/ (ChannelPair a, ChannelPair b) noexcept { return { a.l / b.l, a.r / b.r }; }
inline ChannelPair operator+ (ChannelPair a, float k) noexcept { return { a.l + k, a.r + k }; }
inline ChannelPair operator- (ChannelPair a, float k) noexcept { return { a.l - k, a.r - k }; }

inline ChannelPair abs (ChannelPair a) noexcept { return { std::fabs (a.l), std::fabs (a.r) }; }

// v < low ? low : (v > high ? high : v) in each lane, a NaN passed on as it is.
inline ChannelPair limit (float low, float high, ChannelPair v) noexcept
{
    const auto one = [=] (float x) { return x < low ? low : (x > high ? high : x); };
    return { one (v.l), one (v.r) };
}
} // namespace dvx
#endif
