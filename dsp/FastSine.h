#pragma once

// The sine of a single-precision angle, worked in double precision from a short series: accurate to about
// 1e-13, so rounded to single precision it is, in all but the rarest cases, the float the standard
// library's sinf gives, at a fraction of the cost and without its branches.
namespace dvx::fast
{
// For 0 <= x <= 2 pi (a little beyond is fine).
inline float sine (float x) noexcept
{
    constexpr double pi = 3.14159265358979323846, halfPi = 1.57079632679489661923;

    // Folded into [-pi / 2, pi / 2]: sin x = sin (pi - x) = sin (x - 2 pi). The first quarter keeps x as it
    // is, so small angles keep their full relative precision.
    double y = static_cast<double> (x);
    if (y > 3.0 * halfPi)
        y -= 2.0 * pi;
    else if (y > halfPi)
        y = pi - y;

    // Taylor series to y^17: error below 5e-14 for |y| <= pi / 2.
    const double y2 = y * y;
    double s = -1.0 / 355687428096000.0;
    s = s * y2 + 1.0 / 1307674368000.0;
    s = s * y2 - 1.0 / 6227020800.0;
    s = s * y2 + 1.0 / 39916800.0;
    s = s * y2 - 1.0 / 362880.0;
    s = s * y2 + 1.0 / 5040.0;
    s = s * y2 - 1.0 / 120.0;
    s = s * y2 + 1.0 / 6.0;
    s = s * y2 - 1.0;
    return static_cast<float> (-(y * s));
}
} // namespace dvx::fast
