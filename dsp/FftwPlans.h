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
// on, the imaginary parts, with the bins up to `stride` zero. Split like this, the multiply-accumulate runs
// eight bins a step; FFTW's own transforms run about twice as fast to and from interleaved complex values
// as on split arrays, so they go through a scratch array and the spectra are split on the way.
int spectrumStride (int fftSize) noexcept;

struct Plans
{
    int fftSize = 0;
    fftwf_plan forward = nullptr; // real samples to interleaved complex bins
    fftwf_plan inverse = nullptr; // back, unscaled (N times the samples)
};

// Made on first use under one lock (FFTW's planner is not thread-safe) and kept for the process;
// executing them is safe on any thread.
const Plans& plansFor (int fftSize);

// Floats of scratch the two transforms below need for an N-point transform.
size_t scratchSize (int fftSize) noexcept;

// N real samples to a split spectrum. All arrays aligned as AlignedFloats aligns them.
void forward (const Plans& plans, const float* time, float* spectrum, float* scratch) noexcept;

// A split spectrum to N real samples, unscaled.
void inverse (const Plans& plans, const float* spectrum, float* time, float* scratch) noexcept;
} // namespace dvx::fftw
