#include "FilterPairTracker.h"

#include <array>

namespace dvx
{
namespace
{
using Vector = std::array<double, 4>;
using Matrix = std::array<Vector, 4>; // by column

// One frame of the pair, in double precision: the memories after it.
Vector stepPair (const FilterPairTracker::Coefficients& f, const FilterPairTracker::Coefficients& s,
                 bool secondTakesHighPass, const Vector& m, double x) noexcept
{
    const double d = x - m[1];
    const double bp = f.a1 * m[0] + f.a2 * d;
    const double lp = m[1] + f.a2 * m[0] + f.a3 * d;
    const double u = secondTakesHighPass ? x - f.k * bp - lp : x;
    const double d2 = u - m[3];
    const double bp2 = s.a1 * m[2] + s.a2 * d2;
    const double lp2 = m[3] + s.a2 * m[2] + s.a3 * d2;
    return { 2.0 * bp - m[0], 2.0 * lp - m[1], 2.0 * bp2 - m[2], 2.0 * lp2 - m[3] };
}

Vector apply (const Matrix& a, const Vector& v) noexcept
{
    Vector r {};
    for (size_t c = 0; c < 4; ++c)
        for (size_t row = 0; row < 4; ++row)
            r[row] += a[c][row] * v[c];
    return r;
}

Matrix square (const Matrix& a) noexcept
{
    Matrix r;
    for (size_t c = 0; c < 4; ++c)
        r[c] = apply (a, a[c]);
    return r;
}

FourLanes lanesOf (const Vector& v) noexcept
{
    return { static_cast<float> (v[0]), static_cast<float> (v[1]), static_cast<float> (v[2]),
             static_cast<float> (v[3]) };
}

FourLanes applySteps (const FourLanes (&columns)[4], FourLanes m) noexcept
{
    return (columns[0] * m.broadcast<0>() + columns[1] * m.broadcast<1>())
           + (columns[2] * m.broadcast<2>() + columns[3] * m.broadcast<3>());
}
} // namespace

void FilterPairTracker::design (const Coefficients& first, const Coefficients& second,
                                bool secondTakesHighPass) noexcept
{
    Matrix one;
    for (size_t c = 0; c < 4; ++c)
    {
        Vector unit {};
        unit[c] = 1.0;
        one[c] = stepPair (first, second, secondTakesHighPass, unit, 0.0);
    }
    Vector input = stepPair (first, second, secondTakesHighPass, {}, 1.0);

    // Frame j of eight reaches the end through the 7 - j frames after it.
    inputOf1 = lanesOf (input);
    for (int j = framesPerStep - 1; j >= 0; --j)
    {
        inputOf8[j] = lanesOf (input);
        input = apply (one, input);
    }

    const Matrix eight = square (square (square (one)));
    for (size_t c = 0; c < 4; ++c)
    {
        stepOf1[c] = lanesOf (one[c]);
        stepOf8[c] = lanesOf (eight[c]);
    }
}

void FilterPairTracker::run (Memories& left, Memories& right, const float* inL, const float* inR,
                             int numSamples) const noexcept
{
    FourLanes l = FourLanes::load (left.m), r = FourLanes::load (right.m);

    // The input's share of each stretch does not wait on the memories; only the last sum does.
    const auto inputs = [this] (const float* x) noexcept
    {
        FourLanes part[4];
        for (int j = 0; j < 4; ++j)
            part[j] = inputOf8[2 * j] * FourLanes::all (x[2 * j])
                      + inputOf8[2 * j + 1] * FourLanes::all (x[2 * j + 1]);
        return (part[0] + part[1]) + (part[2] + part[3]);
    };

    int i = 0;
    for (; i + framesPerStep <= numSamples; i += framesPerStep)
    {
        l = applySteps (stepOf8, l) + inputs (inL + i);
        r = applySteps (stepOf8, r) + inputs (inR + i);
    }
    for (; i < numSamples; ++i)
    {
        l = applySteps (stepOf1, l) + inputOf1 * FourLanes::all (inL[i]);
        r = applySteps (stepOf1, r) + inputOf1 * FourLanes::all (inR[i]);
    }

    l.store (left.m);
    r.store (right.m);
}
} // namespace dvx
