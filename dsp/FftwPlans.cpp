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
size_t halfSize (int fftSize) noexcept { return static_cast<size_t> (2 * (fftSize / 4 + 1)); }

const HalfPlans& halfPlansFor (int fftSize)
{
    const auto& halves = plansFor (fftSize / 2); // before the lock below: plansFor takes its own

    static std::mutex lock;
    static std::map<int, HalfPlans> cache;
    const std::lock_guard<std::mutex> guard (lock);
    auto& plans = cache[fftSize];
    if (plans.fftSize == 0)
    {
        const double pi = std::acos (-1.0);
        for (int k = 0; k <= fftSize / 2; ++k)
        {
            const double angle = 2.0 * pi * k / fftSize;
            plans.cosine.push_back (static_cast<float> (std::cos (angle)));
            plans.sine.push_back (static_cast<float> (std::sin (angle)));
        }
        plans.halves = &halves;
        plans.fftSize = fftSize;
    }
    return plans;
}

void forwardHalf (const HalfPlans& plans, const float* time, int parity, float* half, float* scratch) noexcept
{
    // Gathered first: FFTW's transforms run several times slower on samples at a stride of two.
    const int count = plans.fftSize / 2;
    for (int n = 0; n < count; ++n)
        scratch[n] = time[2 * n + parity];
    fftwf_execute_dft_r2c (plans.halves->forward, scratch, reinterpret_cast<fftwf_complex*> (half));
}

void joinHalves (const HalfPlans& plans, const float* even, const float* odd, float* spectrum) noexcept
{
    // X[k] = E[k] + W^k O[k] for k up to N / 2, where E[k] = conj (E[N / 2 - k]) past N / 4 (and O alike).
    const int half = plans.fftSize / 2, quarter = half / 2, stride = spectrumStride (plans.fftSize);
    float* __restrict re = spectrum;
    float* __restrict im = spectrum + stride;
    const float* __restrict cosine = plans.cosine.data();
    const float* __restrict sine = plans.sine.data();
    for (int k = 0; k <= quarter; ++k)
    {
        const float er = even[2 * k], ei = even[2 * k + 1], orr = odd[2 * k], oi = odd[2 * k + 1];
        re[k] = er + (cosine[k] * orr + sine[k] * oi);
        im[k] = ei + (cosine[k] * oi - sine[k] * orr);
    }
    for (int k = quarter + 1; k <= half; ++k)
    {
        const int m = half - k;
        const float er = even[2 * m], ei = -even[2 * m + 1], orr = odd[2 * m], oi = -odd[2 * m + 1];
        re[k] = er + (cosine[k] * orr + sine[k] * oi);
        im[k] = ei + (cosine[k] * oi - sine[k] * orr);
    }
}

void splitHalves (const HalfPlans& plans, const float* spectrum, float* even, float* odd) noexcept
{
    // With Y = conj (X[N / 2 - k]): 2 E[k] = X[k] + Y and 2 O[k] = (X[k] - Y) conj (W^k); the factor 2 makes
    // the (N / 2)-point inverses give N times the samples, as the whole inverse does.
    const int half = plans.fftSize / 2, quarter = half / 2, stride = spectrumStride (plans.fftSize);
    const float* __restrict re = spectrum;
    const float* __restrict im = spectrum + stride;
    const float* __restrict cosine = plans.cosine.data();
    const float* __restrict sine = plans.sine.data();
    for (int k = 0; k <= quarter; ++k)
    {
        const float xr = re[k], xi = im[k], yr = re[half - k], yi = -im[half - k];
        const float dr = xr - yr, di = xi - yi;
        even[2 * k] = xr + yr;
        even[2 * k + 1] = xi + yi;
        odd[2 * k] = dr * cosine[k] - di * sine[k];
        odd[2 * k + 1] = dr * sine[k] + di * cosine[k];
    }
}

void inverseHalf (const HalfPlans& plans, float* half, int parity, float* time, float* scratch) noexcept
{
    fftwf_execute_dft_c2r (plans.halves->inverse, reinterpret_cast<fftwf_complex*> (half), scratch);
    const int count = plans.fftSize / 2;
    for (int n = 0; n < count; ++n)
        time[2 * n + parity] = scratch[n];
}
} // namespace dvx::fftw
