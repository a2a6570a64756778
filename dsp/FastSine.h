#pragma once

// The sine of a single-precision angle, worked in double precision from a short series: accurate to better
// than 1e-9, so rounded to single precision it is, in all but the rarest cases, the float the standard
// library's sinf gives, at a fraction of the cost. The fold is written as selections, not branches, so a
// loop over many angles can work several at once in vector registers.
namespace dvx::fast
{
// For 0 <= x <= 2 pi (a little beyond is fine).
inline float sine (float x) noexcept
{
    constexpr double pi = 3.14159265358979323846, halfPi = 1.57079632679489661923;

    // Folded into [-pi / 2, pi / 2]: sin x = sin (pi - x) = sin (x - 2 pi). The first quarter keeps x as it
    // is, so small angles keep their full relative precision. Only the sign and the offset are chosen, so
    // there is no arithmetic to leave out and the choice needs no branch; each sum rounds as the plain
    // difference would (a - b is a + (-b), and adding 0 changes nothing).
    const double a = static_cast<double> (x);
    const bool beyondHalf = a > halfPi, lastQuarter = a > 3.0 * halfPi;
    const double offset = lastQuarter ? -2.0 * pi : (beyondHalf ? pi : 0.0);
    const double y = (beyondHalf && ! lastQuarter ? -a : a) + offset;

    // Taylor series to y^13: relative error below 7e-10 for |y| <= pi / 2, a hundredth of a float's unit
    // in the last place.
    const double y2 = y * y;
    double s = -1.0 / 6227020800.0;
    s = s * y2 + 1.0 / 39916800.0;
    s = s * y2 - 1.0 / 362880.0;
    s = s * y2 + 1.0 / 5040.0;
    s = s * y2 - 1.0 / 120.0;
    s = s * y2 + 1.0 / 6.0;
    s = s * y2 - 1.0;
    return static_cast<float> (-(y * s));
}
} // namespace dvx::fast
