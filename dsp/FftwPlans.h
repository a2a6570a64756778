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
// much more than a few partitions' products: decimation in time, `depth` times over. The N samples fall
// into 2^depth pieces (piece r holds samples r, r + 2^depth, r + 2 x 2^depth, ...), each transformed on
// its own by an (N / 2^depth)-point transform, then `depth` passes join the pieces' bins pairwise into
// the spectrum (stage depth first, stage 1 last). The inverse runs the passes the other way, stage 1 first,
// then the pieces' inverse transforms.
struct SplitPlans
{
    int fftSize = 0, depth = 0;
    const Plans* pieces = nullptr; // the (N / 2^depth)-point transforms
    // Per stage s (index s - 1): exp (-2 pi i k / L) = cos - i sin for the joined size L = N / 2^(s - 1),
    // k <= L / 4.
    std::vector<std::vector<float>> cosine, sine;
};

// Made and kept as plansFor makes and keeps its plans; depth at least 1.
const SplitPlans& splitPlansFor (int fftSize, int depth);

// Floats a work array needs: every stage's pieces, piece after piece, fit in it, and so do all N samples.
// The steps alternate between two such arrays: the pieces of stage s live in work[s % 2], so after the
// inverse's last pass the other array is free for the pieces' samples.
size_t splitWorkSize (int fftSize, int depth) noexcept;

// Piece r's samples (N / 2^depth of them, contiguous: samples r, r + 2^depth, ... of the N) to its bins in
// work[depth % 2].
void forwardPiece (const SplitPlans& plans, const float* samples, int piece, float* const* work) noexcept;

// Joins stage s's pieces into stage s - 1's; stage 1 writes the split spectrum of all N samples.
void joinStage (const SplitPlans& plans, int stage, float* const* work, float* spectrum) noexcept;

// Splits stage s - 1's pieces (for s = 1, the split spectrum) into stage s's, each scaled by 2 so that
// the pieces' inverse transforms give N times the samples, as the whole inverse does.
void splitStage (const SplitPlans& plans, int stage, const float* spectrum, float* const* work) noexcept;

// Piece r's bins (overwritten) back to its N / 2^depth samples, unscaled.
void inversePiece (const SplitPlans& plans, int piece, float* const* work, float* samples) noexcept;
} // namespace dvx::fftw
