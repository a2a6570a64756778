#pragma once

#include <fftw3.h>

#include <cstddef>
#include <utility>
#include <vector>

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

// The same N-point transforms in steps that may run at different times, so that no single step costs
// more than half a transform: the (N / 2)-point transforms of the even and of the odd samples, and one
// pass that joins their bins into the spectrum (or, on the way back, splits the spectrum into theirs).
struct HalfPlans
{
    int fftSize = 0;
    const Plans* halves = nullptr; // the (N / 2)-point transforms
    std::vector<float> cosine,
        sine; // the join's twiddle factors exp (-2 pi i k / N) = cos - i sin, k <= N / 2
};

// Made and kept as plansFor makes and keeps its plans.
const HalfPlans& halfPlansFor (int fftSize);

// Floats one half's bins take (interleaved complex).
size_t halfSize (int fftSize) noexcept;

// The even (parity 0) or odd (1) samples of time to their bins, gathered in scratch (N / 2 floats) first.
void forwardHalf (const HalfPlans& plans, const float* time, int parity, float* half,
                  float* scratch) noexcept;

// The two halves' bins to the split spectrum of all N samples.
void joinHalves (const HalfPlans& plans, const float* even, const float* odd, float* spectrum) noexcept;

// A split spectrum to the two halves' bins, each scaled so that inverseHalf gives N times the samples.
void splitHalves (const HalfPlans& plans, const float* spectrum, float* even, float* odd) noexcept;

// One half's bins (overwritten) to the even or odd samples of time, unscaled, through scratch (N / 2 floats).
void inverseHalf (const HalfPlans& plans, float* half, int parity, float* time, float* scratch) noexcept;
} // namespace dvx::fftw
