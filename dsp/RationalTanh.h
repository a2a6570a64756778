#pragma once

// A rational approximation of tanh, u * (u^2 + 27) / (9 u^2 + 27): unit slope at 0, about 1.016 at 4.5.
// Callers limit the argument to -4.5..4.5 first (saturate() does it for them).
namespace dvx
{
constexpr float saturationLimit = 4.5f;

inline float rationalTanh (float u) noexcept
{
    const float u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

inline float clampToSaturation (float u) noexcept
{
    return u < -saturationLimit ? -saturationLimit : (u > saturationLimit ? saturationLimit : u);
}

inline float saturate (float u) noexcept { return rationalTanh (clampToSaturation (u)); }
} // namespace dvx
