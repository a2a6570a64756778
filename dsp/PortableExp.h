#pragma once

#include <cstdint>
#include <cstring>

namespace dvx
{
// e^x in double precision from additions and multiplications only (each rounded exactly as IEEE 754 says,
// on every system), so every system gives the same bits: the C libraries' exp functions differ in the last
// bit between systems, and the built-in hall must be the same response wherever a chain is played. Within a few units in the last place of the exact value for x in
// [-700, 700]; below that it returns 0, and it does not guard overflow above (nothing here asks for it).
// Not for the audio thread's inner loops.
inline double portableExp (double x) noexcept
{
    if (x < -700.0)
        return 0.0;

    // x = k ln 2 + r with |r| <= ln 2 / 2 (a little more where the rounding of k is inexact), ln 2 split
    // into a part with a short mantissa (so k · ln2High is exact) and the rest.
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2High = 6.93147180369123816490e-01; // 0x3fe62e42fee00000
    constexpr double ln2Low = 1.90821492927058770002e-10;  // 0x3dea39ef35793c76
    const double scaled = x * log2e;
    const int k = static_cast<int> (scaled < 0.0 ? scaled - 0.5 : scaled + 0.5); // rounded to nearest
    const double r = (x - k * ln2High) - k * ln2Low;

    // e^r from its Taylor series to r^13 / 13!, whose rest is below 2^-57 of the sum for |r| < 0.35, in
    // Horner's form over the inverse factorials (constants worked out by the compiler, the same in every
    // build), so no division is left in the chain each call waits on.
    constexpr int terms = 13;
    struct InverseFactorials
    {
        double value[terms + 1] {};
        constexpr InverseFactorials()
        {
            value[0] = 1.0;
            for (int n = 1; n <= terms; ++n)
                value[n] = value[n - 1] / n;
        }
    };
    constexpr InverseFactorials inverse;

    double sum = inverse.value[terms];
    for (int n = terms - 1; n >= 0; --n)
        sum = sum * r + inverse.value[n];

    // Times 2^k, built from its bits (k stays within the normal exponents here): exact.
    const auto bits = static_cast<std::uint64_t> (k + 1023) << 52;
    double power;
    std::memcpy (&power, &bits, sizeof (power));
    return sum * power;
}
} // namespace dvx
