#pragma once

#include <cstdint>
#include <cstring>

// What the delay's frame loops share in finding where a frame reads: the glide of the time, its shortest
// time, and the wrap of a read position by a mask.
namespace dvx::delay
{
constexpr float glideFactor = 0.0005f; // one-pole glide per sample, a time constant of 2000 samples
constexpr float minTimeSamples = 16.0f;

// x where the condition holds, else 0, chosen by a mask: as a plain selection the compiler would put the
// sum it feeds behind a branch again, and then could not work several frames at once.
inline float onlyIf (bool condition, float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0u - static_cast<std::uint32_t> (condition);
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace dvx::delay
