// The sine the LFOs and the wavefold use must give the same bits on every system and stay glibc's float.

#include "dsp/PortableSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Units in the last place between two finite floats of the same sign (or zero).
std::int64_t ulpsApart (float a, float b)
{
    const auto ordered = [] (float x)
    {
        const auto bits = static_cast<std::int64_t> (bitsOf (x));
        return bits >= 0x80000000 ? 0x80000000 - bits : bits;
    };
    return std::abs (ordered (a) - ordered (b));
}
} // namespace

TEST (PortableSine, GivesTheSameBitsOnEverySystem)
{
    // Worked out with glibc's sinf on Linux; a compiler that fuses or reorders the steps, or another
    // system's arithmetic, changes some of them. The two marked are among the 12 floats within +-120 where
    // glibc on a CPU with FMA gives the neighbouring float.
    struct Case
    {
        float angle;
        std::uint32_t bits;
    };
    const Case
        cases[] = {
            { 0x0p+0f, 0x00000000 },         { -0x0p+0f, 0x80000000 },
            { 0x1.4f8b58p-17f, 0x3727c5ac }, { -0x1.3a92a4p-12f, 0xb99d4952 },
            { 0x1p-1f, 0x3ef57744 },         { 0x1.8f5c28p-1f, 0x3f340a1e },
            { 0x1.99999ap-1f, 0x3f37a4a6 },  { 0x1.921fb6p+0f, 0x3f800000 },
            { 0x1.2d97c8p+1f, 0x3f3504f3 },  { 0x1.921fb6p+1f, 0xb3bbbd2e },
            { -0x1.921fb6p+1f, 0x33bbbd2e }, { -0x1p+1f, 0xbf68c7b7 },
            { 0x1.2d97c8p+2f, 0xbf800000 },  { 0x1.921fb6p+2f, 0x343bbd2e },
            { 0x1.df999ap+6f, 0x3efe2bff },  { -0x1.9p+6f, 0x3f01a12e },
            { 0x1.ab6152p+5f, 0xbc7d08a8 }, // glibc with FMA: one float further from zero
            { 0x1.46b80ep+6f, 0xbadaa3b5 }, // glibc with FMA: one float nearer zero
        };
    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (dvx::portableSine (c.angle)), c.bits) << c.angle;
}

TEST (PortableSine, StaysWithinAUnitOfTheLibrarysSine)
{
    // Every system's C library is within a unit in the last place of the exact sine here, as is ours.
    for (float x = -dvx::portableSineLimit + 0.001f; x < dvx::portableSineLimit;
         x += 0.000731f * (1.0f + std::abs (x)))
    {
        const float ours = dvx::portableSine (x), library = std::sin (x);
        ASSERT_LE (ulpsApart (ours, library), 1) << x << ": " << ours << " against " << library;
    }
}
