#include "ConvolutionKernels.h"

#include "CpuFeatures.h"

namespace dvx::convolution
{
namespace
{
// On x86 no table refers to this one, hence the attribute: an unused function with internal
// linkage would draw a warning.
[[maybe_unused]] void plainMultiplyAdd (const float* x, const float* h, float* y, int stride,
                                        int count) noexcept
{
    // The restrict qualifiers promise that y overlaps neither x nor h, so the loop can be
    // vectorised; passing one array as both input and output would break that promise.
    const float* __restrict xr = x;
    const float* __restrict xi = x + stride;
    const float* __restrict hr = h;
    const float* __restrict hi = h + stride;
    float* __restrict yr = y;
    float* __restrict yi = y + stride;

    for (int k = 0; k < count; ++k)
    {
        // The complex product by parts: (1 + 2i)(3 + 4i) adds 3 - 8 = -5 to the real part and 4 +
        // 6 = 10 to the imaginary part.
        yr[k] += xr[k] * hr[k] - xi[k] * hi[k];
        yi[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

void plainDirectTaps (const float* taps, int tapCount, const float* x, float* sum, int n) noexcept
{
    // Taps go in the outer loop, so each inner pass is a scaled add whose outputs do not depend on
    // one another.
    for (int k = 0; k < tapCount; ++k)
    {
        const float h = taps[k];
        const float* __restrict past = x - k;
        float* __restrict out = sum;
        for (int i = 0; i < n; ++i)
            out[i] += h * past[i];
    }
}

#if OSTREL_X86
void sseMultiplyAdd (const float* x, const float* h, float* y, int stride, int count) noexcept
{
    // Whole groups of four: a count of 5 touches bins 0 to 7, so the padding must exist. The loads
    // and stores fault on addresses that are not 16-byte aligned.
    for (int k = 0; k < count; k += 4)
    {
        const __m128 xr = _mm_load_ps (x + k), xi = _mm_load_ps (x + stride + k);
        const __m128 hr = _mm_load_ps (h + k), hi = _mm_load_ps (h + stride + k);
        const __m128 re = _mm_sub_ps (_mm_mul_ps (xr, hr), _mm_mul_ps (xi, hi));
        const __m128 im = _mm_add_ps (_mm_mul_ps (xr, hi), _mm_mul_ps (xi, hr));
        _mm_store_ps (y + k, _mm_add_ps (_mm_load_ps (y + k), re));
        _mm_store_ps (y + stride + k, _mm_add_ps (_mm_load_ps (y + stride + k), im));
    }
}

OSTREL_TARGET ("avx2,fma")
inline void avx2MultiplyAddStep (const float* x, const float* h, float* y, int stride, int k) noexcept
{
    const __m256 xr = _mm256_load_ps (x + k), xi = _mm256_load_ps (x + stride + k);
    const __m256 hr = _mm256_load_ps (h + k), hi = _mm256_load_ps (h + stride + k);
    const __m256 yr = _mm256_load_ps (y + k), yi = _mm256_load_ps (y + stride + k);
    _mm256_store_ps (y + k, _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, yr)));
    _mm256_store_ps (y + stride + k, _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, yi)));
}

// Eight bins a step, two steps in flight so the four multiply-adds of one do not wait on the other's.
OSTREL_TARGET ("avx2,fma")
void avx2MultiplyAdd (const float* x, const float* h, float* y, int stride, int count) noexcept
{
    int k = 0;
    for (; k + 8 < count; k += 16)
    {
        avx2MultiplyAddStep (x, h, y, stride, k);
        avx2MultiplyAddStep (x, h, y, stride, k + 8);
    }
    for (; k < count; k += 8)
        avx2MultiplyAddStep (x, h, y, stride, k);
}

// Thirty-two outputs a pass held in registers while every tap goes by, then eight, then one at a time.
OSTREL_TARGET ("avx2,fma")
void avx2DirectTaps (const float* taps, int tapCount, const float* x, float* sum, int n) noexcept
{
    int i = 0;
    for (; i + 32 <= n; i += 32)
    {
        __m256 a0 = _mm256_loadu_ps (sum + i), a1 = _mm256_loadu_ps (sum + i + 8);
        __m256 a2 = _mm256_loadu_ps (sum + i + 16), a3 = _mm256_loadu_ps (sum + i + 24);
        for (int k = 0; k < tapCount; ++k)
        {
            const __m256 h = _mm256_set1_ps (taps[k]);
            const float* past = x + i - k;
            a0 = _mm256_fmadd_ps (h, _mm256_loadu_ps (past), a0);
            a1 = _mm256_fmadd_ps (h, _mm256_loadu_ps (past + 8), a1);
            a2 = _mm256_fmadd_ps (h, _mm256_loadu_ps (past + 16), a2);
            a3 = _mm256_fmadd_ps (h, _mm256_loadu_ps (past + 24), a3);
        }
        _mm256_storeu_ps (sum + i, a0);
        _mm256_storeu_ps (sum + i + 8, a1);
        _mm256_storeu_ps (sum + i + 16, a2);
        _mm256_storeu_ps (sum + i + 24, a3);
    }
    for (; i + 8 <= n; i += 8)
    {
        __m256 a = _mm256_loadu_ps (sum + i);
        for (int k = 0; k < tapCount; ++k)
            a = _mm256_fmadd_ps (_mm256_set1_ps (taps[k]), _mm256_loadu_ps (x + i - k), a);
        _mm256_storeu_ps (sum + i, a);
    }
    for (; i < n; ++i)
    {
        float a = sum[i];
        for (int k = 0; k < tapCount; ++k)
            a += taps[k] * x[i - k];
        sum[i] = a;
    }
}

bool hasAvx2() noexcept { return cpu::hasAvx2AndFma(); }
#endif
} // namespace

std::vector<Kernels> availableKernels()
{
    std::vector<Kernels> sets;
#if OSTREL_X86
    if (hasAvx2())
        sets.push_back ({ "avx2", avx2MultiplyAdd, avx2DirectTaps });
    sets.push_back ({ "sse", sseMultiplyAdd, plainDirectTaps });
#else
    sets.push_back ({ "plain", plainMultiplyAdd, plainDirectTaps });
#endif
    return sets;
}

const Kernels& kernels()
{
    // Initialised once even if several threads arrive together. The first call builds a vector and
    // so allocates; front() is valid because every build adds at least one set.
    static const Kernels chosen = availableKernels().front();
    return chosen;
}
} // namespace dvx::convolution
