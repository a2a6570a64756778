#pragma once

#include <fftw3.h>

#include <cstddef>
#include <utility>

// FFTW for the convolution: aligned storage and one pair of real transforms per size, shared by every
// engine in the process.
namespace dvx::fftw
{
// Zeroed floats on a 64-byte boundary, so every transform runs on arrays aligned like the plans' own.
struct AlignedFloats
{
    AlignedFloats() = default;
    explicit AlignedFloats (size_t count);
    ~AlignedFloats();

    AlignedFloats (AlignedFloats&& other) noexcept
        : data (std::exchange (other.data, nullptr))
        , size (std::exchange (other.size, 0))
    {
    }
    AlignedFloats& operator= (AlignedFloats&& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (size, other.size);
        return *this;
    }

    void clear() noexcept;

    float* data = nullptr;
    size_t size = 0;
};

// A spectrum of an N-point transform holds N / 2 + 1 bins: the real parts, then, `stride` floats further
// on, the imaginary parts. FFTW's split plans only run on arrays whose imaginary parts lie at the distance
// they were planned with, so every spectrum keeps this one layout.
int spectrumStride (int fftSize) noexcept;

struct Plans
{
    fftwf_plan forward = nullptr; // real samples to a split spectrum
    fftwf_plan inverse = nullptr; // back, unscaled (N times the samples)
};

// Made on first use under one lock (FFTW's planner is not thread-safe) and kept for the process;
// executing them is safe on any thread.
const Plans& plansFor (int fftSize);
} // namespace dvx::fftw
