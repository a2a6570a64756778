#include "FftwPlans.h"

#include <algorithm>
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
} // namespace dvx::fftw
