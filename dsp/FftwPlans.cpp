#include "FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace dvx::fftw
{
// Through operator new (so heap accounting sees it), on a 64-byte boundary: more than any of FFTW's SIMD
// paths asks for, and the same for the plans' own arrays as for every array they later run on.
constexpr std::align_val_t alignment { 64 };

AlignedFloats::AlignedFloats (size_t count)
    : data (static_cast<float*> (::operator new (std::max<size_t> (count, 1) * sizeof (float), alignment)))
    , size (count)
{
    clear();
}

AlignedFloats::~AlignedFloats()
{
    if (data != nullptr)
        ::operator delete (data, alignment);
}

void AlignedFloats::clear() noexcept
{
    if (data != nullptr)
        std::memset (data, 0, size * sizeof (float));
}

int spectrumStride (int fftSize) noexcept { return (fftSize / 2 + 1 + 15) & ~15; }

size_t scratchSize (int fftSize) noexcept { return static_cast<size_t> (2 * (fftSize / 2 + 1)); }

// Planned from FFTW's estimate, not by measuring: measuring the three sizes the convolution uses takes
// about 0.7 s in every process that makes its first engine (a host scanning plug-ins starts several), and
// the measured plans gain little on these sizes.
constexpr unsigned planning = FFTW_ESTIMATE;

const Plans& plansFor (int fftSize)
{
    static std::mutex lock;
    static std::map<int, Plans> cache;

    const std::lock_guard<std::mutex> guard (lock);
    auto& plans = cache[fftSize];
    if (plans.forward == nullptr)
    {
        AlignedFloats time (static_cast<size_t> (fftSize)), bins (scratchSize (fftSize));
        auto* complex = reinterpret_cast<fftwf_complex*> (bins.data);
        plans.fftSize = fftSize;
        plans.forward = fftwf_plan_dft_r2c_1d (fftSize, time.data, complex, planning);
        plans.inverse = fftwf_plan_dft_c2r_1d (fftSize, complex, time.data, planning);
    }
    return plans;
}

void forward (const Plans& plans, const float* time, float* spectrum, float* scratch) noexcept
{
    // Out of place, FFTW's real-to-complex transform leaves its input as it was.
    fftwf_execute_dft_r2c (plans.forward, const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (scratch));
    const int bins = plans.fftSize / 2 + 1, stride = spectrumStride (plans.fftSize);
    float* __restrict re = spectrum;
    float* __restrict im = spectrum + stride;
    const float* __restrict c = scratch;
    for (int k = 0; k < bins; ++k)
    {
        re[k] = c[2 * k];
        im[k] = c[2 * k + 1];
    }
}

void inverse (const Plans& plans, const float* spectrum, float* time, float* scratch) noexcept
{
    const int bins = plans.fftSize / 2 + 1, stride = spectrumStride (plans.fftSize);
    const float* __restrict re = spectrum;
    const float* __restrict im = spectrum + stride;
    float* __restrict c = scratch;
    for (int k = 0; k < bins; ++k)
    {
        c[2 * k] = re[k];
        c[2 * k + 1] = im[k];
    }
    // The complex-to-real transform overwrites its input: the scratch, not the spectrum.
    fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (scratch), time);
}

namespace
{
// Floats one piece of an m-point transform takes in a work array: its m / 2 + 1 bins, interleaved (as FFTW
// reads and writes the smallest pieces) or split (the real parts, then from half the stride on the
// imaginary parts, as the passes between larger ones keep them so that they run vectorised), padded so that
// every piece starts on the alignment FFTW planned for.
int pieceStride (int m) noexcept { return 2 * ((m / 2 + 1 + 15) & ~15); }
} // namespace

size_t splitWorkSize (int fftSize, int depth) noexcept
{
    size_t most = 0;
    for (int s = 1; s <= depth; ++s)
        most = std::max (most, static_cast<size_t> ((1 << s) * pieceStride (fftSize >> s)));
    return most;
}

const SplitPlans& splitPlansFor (int fftSize, int depth)
{
    const auto& pieces = plansFor (fftSize >> depth); // before the lock below: plansFor takes its own

    static std::mutex lock;
    static std::map<std::pair<int, int>, SplitPlans> cache;
    const std::lock_guard<std::mutex> guard (lock);
    auto& plans = cache[{ fftSize, depth }];
    if (plans.fftSize == 0)
    {
        const double pi = std::acos (-1.0);
        for (int s = 1; s <= depth; ++s)
        {
            const int joined = fftSize >> (s - 1);
            std::vector<float> cosine, sine;
            for (int k = 0; k <= joined / 4; ++k)
            {
                const double angle = 2.0 * pi * k / joined;
                cosine.push_back (static_cast<float> (std::cos (angle)));
                sine.push_back (static_cast<float> (std::sin (angle)));
            }
            plans.cosine.push_back (std::move (cosine));
            plans.sine.push_back (std::move (sine));
        }
        plans.pieces = &pieces;
        plans.depth = depth;
        plans.fftSize = fftSize;
    }
    return plans;
}

void forwardPiece (const SplitPlans& plans, const float* samples, int piece, float* const* work) noexcept
{
    // Out of place, FFTW's real-to-complex transform leaves its input as it was.
    const int count = plans.fftSize >> plans.depth;
    fftwf_execute_dft_r2c (
        plans.pieces->forward, const_cast<float*> (samples),
        reinterpret_cast<fftwf_complex*> (work[plans.depth % 2] + piece * pieceStride (count)));
}

namespace
{
// Bins k of a piece: `step` 2 for interleaved complex values, 1 for split ones.
struct Bins
{
    float* re;
    float* im;
};

Bins binsOf (float* piece, int m, bool interleaved) noexcept
{
    return interleaved ? Bins { piece, piece + 1 } : Bins { piece, piece + pieceStride (m) / 2 };
}

// One pair's bins joined, k = 0 .. m / 2: Y[k] = E + T and Y[m - k] = conj (E - T), with T = W^k O.
template <int step>
void joinPair (const float* __restrict er, const float* __restrict ei, const float* __restrict orr,
               const float* __restrict oi, const float* __restrict cosine, const float* __restrict sine,
               float* __restrict yr, float* __restrict yi, int m) noexcept
{
    const int half = m / 2;
    for (int k = 0; k <= half; ++k)
    {
        const float tr = cosine[k] * orr[step * k] + sine[k] * oi[step * k];
        const float ti = cosine[k] * oi[step * k] - sine[k] * orr[step * k];
        yr[k] = er[step * k] + tr;
        yi[k] = ei[step * k] + ti;
    }
    // For k = m / 2 this is the same bin again, as written above: it starts one further on.
    float* __restrict highR = yr + m;
    float* __restrict highI = yi + m;
    for (int k = 0; k < half; ++k)
    {
        const float tr = cosine[k] * orr[step * k] + sine[k] * oi[step * k];
        const float ti = cosine[k] * oi[step * k] - sine[k] * orr[step * k];
        highR[-k] = er[step * k] - tr;
        highI[-k] = ti - ei[step * k];
    }
}

// One piece's bins split into a pair's, k = 0 .. m / 2, with Z = conj (Y[m - k]): E = Y[k] + Z and
// O = (Y[k] - Z) conj (W^k).
template <int step>
void splitPair (const float* __restrict yr, const float* __restrict yi, const float* __restrict cosine,
                const float* __restrict sine, float* __restrict er, float* __restrict ei,
                float* __restrict orr, float* __restrict oi, int m) noexcept
{
    const float* __restrict highR = yr + m;
    const float* __restrict highI = yi + m;
    for (int k = 0; k <= m / 2; ++k)
    {
        const float xr = yr[k], xi = yi[k];
        const float zr = highR[-k], zi = -highI[-k];
        const float dr = xr - zr, di = xi - zi;
        er[step * k] = xr + zr;
        ei[step * k] = xi + zi;
        orr[step * k] = dr * cosine[k] - di * sine[k];
        oi[step * k] = dr * sine[k] + di * cosine[k];
    }
}
} // namespace

void joinStage (const SplitPlans& plans, int stage, float* const* work, float* spectrum) noexcept
{
    // Y[k] = E[k] + W^k O[k] for the joined size L = 2 m, W = exp (-2 pi i / L). With T = W^k O[k], the bin
    // mirrored about m / 2 is Y[m - k] = conj (E[k] - T), since E and O are spectra of real samples and
    // W^(m - k) = -conj (W^k): each pair of output bins costs one complex product. The pieces FFTW made
    // are interleaved; every later one is split.
    const int m = plans.fftSize >> stage, pairs = 1 << (stage - 1);
    const bool fromLeaves = stage == plans.depth;
    const float* cosine = plans.cosine[static_cast<size_t> (stage - 1)].data();
    const float* sine = plans.sine[static_cast<size_t> (stage - 1)].data();

    for (int q = 0; q < pairs; ++q)
    {
        const auto e = binsOf (work[stage % 2] + q * pieceStride (m), m, fromLeaves);
        const auto o = binsOf (work[stage % 2] + (q + pairs) * pieceStride (m), m, fromLeaves);
        const auto y = stage == 1 ? Bins { spectrum, spectrum + spectrumStride (plans.fftSize) }
                                  : binsOf (work[(stage - 1) % 2] + q * pieceStride (2 * m), 2 * m, false);
        if (fromLeaves)
            joinPair<2> (e.re, e.im, o.re, o.im, cosine, sine, y.re, y.im, m);
        else
            joinPair<1> (e.re, e.im, o.re, o.im, cosine, sine, y.re, y.im, m);
    }
}

void splitStage (const SplitPlans& plans, int stage, const float* spectrum, float* const* work) noexcept
{
    // With Z = conj (Y[m - k]): 2 E[k] = Y[k] + Z and 2 O[k] = (Y[k] - Z) conj (W^k), for k up to m / 2.
    // The pieces FFTW takes are interleaved; every earlier one is split.
    const int m = plans.fftSize >> stage, pairs = 1 << (stage - 1);
    const bool toLeaves = stage == plans.depth;
    const float* cosine = plans.cosine[static_cast<size_t> (stage - 1)].data();
    const float* sine = plans.sine[static_cast<size_t> (stage - 1)].data();

    for (int q = 0; q < pairs; ++q)
    {
        const auto y = stage == 1 ? Bins { const_cast<float*> (spectrum),
                                           const_cast<float*> (spectrum) + spectrumStride (plans.fftSize) }
                                  : binsOf (work[(stage - 1) % 2] + q * pieceStride (2 * m), 2 * m, false);
        const auto e = binsOf (work[stage % 2] + q * pieceStride (m), m, toLeaves);
        const auto o = binsOf (work[stage % 2] + (q + pairs) * pieceStride (m), m, toLeaves);
        if (toLeaves)
            splitPair<2> (y.re, y.im, cosine, sine, e.re, e.im, o.re, o.im, m);
        else
            splitPair<1> (y.re, y.im, cosine, sine, e.re, e.im, o.re, o.im, m);
    }
}

void inversePiece (const SplitPlans& plans, int piece, float* const* work, float* samples) noexcept
{
    const int count = plans.fftSize >> plans.depth;
    fftwf_execute_dft_c2r (
        plans.pieces->inverse,
        reinterpret_cast<fftwf_complex*> (work[plans.depth % 2] + piece * pieceStride (count)), samples);
}
} // namespace dvx::fftw
