#pragma once

#include <cmath>

// The one-pole low-pass the time and tone modules share: state += (x - state) * (1 - a), a = exp(-2 pi fc / fs),
// with fs the sample rate in single precision. The coefficient is worked out once per call.
namespace dvx
{
// Returns 1 - a, the share of the distance the state moves toward the input each sample.
inline float onePoleStep (float cutoffHz, float sampleRate) noexcept
{
    const float a = std::exp (-2.0f * 3.14159265358979f * cutoffHz / sampleRate);
    return 1.0f - a;
}

inline void onePoleLowPass (float& state, float x, float step) noexcept
{
    state = state + (x - state) * step;
}
} // namespace dvx
