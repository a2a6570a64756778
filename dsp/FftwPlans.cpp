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

// Planned from FFTW's estimate, not by measuring: measuring the three sizes the convolution uses takes
// about 0.75 s in every process that makes its first engine (a host scanning plug-ins starts several),
// while the estimated plans run these sizes as fast as the measured ones.
constexpr unsigned planning = FFTW_ESTIMATE;

const Plans& plansFor (int fftSize)
{
    static std::mutex lock;
    static std::map<int, Plans> cache;

    const std::lock_guard<std::mutex> guard (lock);
    auto& plans = cache[fftSize];
    if (plans.forward == nullptr)
    {
        const int stride = spectrumStride (fftSize);
        AlignedFloats time (static_cast<size_t> (fftSize)), spectrum (static_cast<size_t> (2 * stride));
        fftwf_iodim dim { fftSize, 1, 1 };
        plans.forward = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, time.data, spectrum.data,
                                                       spectrum.data + stride, planning);
        plans.inverse = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, spectrum.data,
                                                       spectrum.data + stride, time.data, planning);
    }
    return plans;
}
} // namespace dvx::fftw
