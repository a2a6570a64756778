#pragma once

#include <cstdint>
#include <cstring>

// The sine of a single-precision angle from additions and multiplications in double precision only, so every
// system gives the same bits, at the cost of an inlined polynomial: the Windows C runtime's sinf takes several
// times glibc's. The steps are those of glibc's sinf (Arm's optimized-routines: the nearest multiple of pi / 2
// taken off, then a polynomial of degree 7 for the sine or 8 for the cosine of the rest), so the result is
// glibc's float: of the 2.2e9 floats within +-120 all but 12 give its bits, counted exhaustively against glibc
// on a CPU with FMA, which fuses some of the steps; the 12 lie beyond +-53. (The series of fast::sine differs
// from glibc's sinf for 1 float in 1,000 of 0 .. 2 pi.)
namespace dvx
{
namespace portable_sine_detail
{
struct Polynomials
{
    double c0, c1, c2, c3, c4; // the cosine's
    double s1, s2, s3;         // the sine's
};

// The cosine's are negated in the second set, for the quarters where the cosine of the rest is subtracted.
inline constexpr Polynomials polynomials[2] = {
    { 0x1p0, -0x1.ffffffd0c621cp-2, 0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16,
      -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 },
    { -0x1p0, 0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16,
      -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 },
};

// sin x for even quarters, cos x for odd ones, |x| <= pi / 4 (a little beyond is fine).
inline float polynomial (double x, double x2, const Polynomials& p, int quarter) noexcept
{
    if ((quarter & 1) == 0)
    {
        const double x3 = x * x2;
        const double s1 = p.s2 + x2 * p.s3;
        const double x7 = x3 * x2;
        const double s = x + x3 * p.s1;
        return static_cast<float> (s + x7 * s1);
    }
    const double x4 = x2 * x2;
    const double c2 = p.c3 + x2 * p.c4;
    const double c1 = p.c0 + x2 * p.c1;
    const double x6 = x4 * x2;
    const double c = c1 + x4 * p.c2;
    return static_cast<float> (c + x6 * c2);
}

// The biased exponent and the top mantissa bits of |x|: a cheap comparison of magnitudes.
inline std::uint32_t magnitudeTop (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits >> 20) & 0x7ff;
}
} // namespace portable_sine_detail

inline constexpr float portableSineLimit = 120.0f;

// For |angle| < portableSineLimit; beyond it glibc reduces with many more bits of 2 / pi.
inline float portableSine (float angle) noexcept
{
    using namespace portable_sine_detail;
    const std::uint32_t top = magnitudeTop (angle);
    double x = angle;

    if (top < magnitudeTop (0.785398185f)) // within pi / 4
    {
        if (top < magnitudeTop (0x1p-12f)) // sin x rounds to x
            return angle;
        return polynomial (x, x * x, polynomials[0], 0);
    }

    // The nearest multiple of pi / 2, rounded in the fixed point of 2^24 times 2 / pi, and the rest.
    constexpr double twoOverPiScaled = 0x1.45F306DC9C883p+23, halfPi = 0x1.921FB54442D18p0;
    const int quarter = (static_cast<std::int32_t> (x * twoOverPiScaled) + 0x800000) >> 24;
    x -= quarter * halfPi;

    constexpr double signs[4] = { 1.0, -1.0, -1.0, 1.0 };
    const double s = signs[quarter & 3];
    return polynomial (x * s, x * x, polynomials[(quarter & 2) != 0 ? 1 : 0], quarter);
}
} // namespace dvx
