#pragma once

// Four independent values carried through the same arithmetic step, one SSE register on x86 and four floats
// elsewhere. Every operation rounds exactly as the same operation on each value alone would.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace dvx
{
struct FourLanes
{
    __m128 v;

    FourLanes() noexcept = default;
    explicit FourLanes (__m128 lanes) noexcept
        : v (lanes)
    {
    }
    FourLanes (float a, float b, float c, float d) noexcept
        : v (_mm_setr_ps (a, b, c, d))
    {
    }

    static FourLanes load (const float* lanes) noexcept { return FourLanes (_mm_loadu_ps (lanes)); }
    void store (float* lanes) const noexcept { _mm_storeu_ps (lanes, v); }

    // x in every lane.
    static FourLanes all (float x) noexcept { return FourLanes (_mm_set1_ps (x)); }
    // Lane i's value in every lane.
    template <int i>
    FourLanes broadcast() const noexcept
    {
        return FourLanes (_mm_shuffle_ps (v, v, _MM_SHUFFLE (i, i, i, i)));
    }

    // {a, b} twice: {a, b, a, b}.
    static FourLanes twice (float a, float b) noexcept
    {
        const __m128 pair = _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b));
        return FourLanes (_mm_movelh_ps (pair, pair));
    }

    // {lane 2, lane 3, lane 2, lane 3}: the upper half moved down.
    FourLanes upperHalf() const noexcept { return FourLanes (_mm_movehl_ps (v, v)); }

    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
};

inline FourLanes operator+ (FourLanes a, FourLanes b) noexcept { return FourLanes (_mm_add_ps (a.v, b.v)); }
inline FourLanes operator- (FourLanes a, FourLanes b) noexcept { return FourLanes (_mm_sub_ps (a.v, b.v)); }
inline FourLanes operator* (FourLanes a, FourLanes b) noexcept { return FourLanes (_mm_mul_ps (a.v, b.v)); }
} // namespace dvx
#else
namespace dvx
{
struct FourLanes
{
    float x[4];

    FourLanes() noexcept = default;
    FourLanes (float a, float b, float c, float d) noexcept
        : x { a, b, c, d }
    {
    }

    static FourLanes load (const float* lanes) noexcept { return { lanes[0], lanes[1], lanes[2], lanes[3] }; }
    void store (float* lanes) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            lanes[i] = x[i];
    }
    static FourLanes all (float v) noexcept { return { v, v, v, v }; }
    template <int i>
    FourLanes broadcast() const noexcept
    {
        return { x[i], x[i], x[i], x[i] };
    }
    static FourLanes twice (float a, float b) noexcept { return { a, b, a, b }; }
    FourLanes upperHalf() const noexcept { return { x[2], x[3], x[2], x[3] }; }
    float lane0() const noexcept { return x[0]; }
    float lane1() const noexcept { return x[1]; }
};

inline FourLanes operator+ (FourLanes a, FourLanes b) noexcept
{
    return { a.x[0] + b.x[0], a.x[1] + b.x[1], a.x[2] + b.x[2], a.x[3] + b.x[3] };
}
inline FourLanes operator- (FourLanes a, FourLanes b) noexcept
{
    return { a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2], a.x[3] - b.x[3] };
}
inline FourLanes operator* (FourLanes a, FourLanes b) noexcept
{
    return { a.x[0] * b.x[0], a.x[1] * b.x[1], a.x[2] * b.x[2], a.x[3] * b.x[3] };
}
} // namespace dvx
#endif
