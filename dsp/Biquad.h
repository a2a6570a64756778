#pragma once

#include <array>

namespace dvx
{
// A second-order section in transposed direct form II, as the framework's IIR filter runs it and with its
// arithmetic in the same order, so the output is the same to the bit: y = b0 x + s1, s1 = b1 x - a1 y + s2,
// s2 = b2 x - a2 y. Coefficients are kept divided by a0.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // From a design {b0, b1, b2, a0, a1, a2}: each term times 1 / a0 (zero when a0 is zero), as the
    // framework's coefficient object stores it.
    static Biquad fromDesign (const std::array<float, 6>& design) noexcept
    {
        const float a0 = design[3];
        const float a0Inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        return { design[0] * a0Inverse, design[1] * a0Inverse, design[2] * a0Inverse, design[4] * a0Inverse,
                 design[5] * a0Inverse };
    }
};

// One channel's memories of a section.
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;
};

inline float processBiquad (const Biquad& c, BiquadState& state, float x) noexcept
{
    const float y = (c.b0 * x) + state.s1;
    state.s1 = (c.b1 * x) - (c.a1 * y) + state.s2;
    state.s2 = (c.b2 * x) - (c.a2 * y);
    return y;
}
} // namespace dvx
