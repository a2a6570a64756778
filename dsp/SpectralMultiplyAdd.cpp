/*
 * Adds the product of two split complex spectra into a third, with one kernel per instruction set
 * behind a shared signature. The x86 kernels are listed fastest first after a CPU check, other
 * processors get the scalar loop, and the selector keeps the front entry for later calls. The
 * kernels hold no state of their own: the running sum lives in y, which the caller must clear
 * before a new sum.
 */
#include "SpectralMultiplyAdd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_X86 1
#else
#define OSTREL_X86 0
#endif

namespace dvx::spectral
{
namespace
{
// The restrict promises hold only if y overlaps neither input and count stays within stride, which
// keeps y's real and imaginary halves apart.
[[maybe_unused]] void plain (const float* x, const float* h, float* y, int stride, int count) noexcept
{
    const float* __restrict xr = x;
    const float* __restrict xi = x + stride;
    const float* __restrict hr = h;
    const float* __restrict hi = h + stride;
    float* __restrict yr = y;
    float* __restrict yi = y + stride;

    for (int k = 0; k < count; ++k)
    {
        yr[k] += xr[k] * hr[k] - xi[k] * hi[k];
        yi[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

#if OSTREL_X86
// Rounds count up to 4, so 257 bins end with a step over 256 to 259. The aligned loads and stores
// fault on a misaligned address.
void sse (const float* x, const float* h, float* y, int stride, int count) noexcept
{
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

// Eight bins a step, two of them in flight so the four multiply-adds of one do not wait on the last.
__attribute__ ((target ("avx2,fma"))) void avx2 (const float* x, const float* h, float* y, int stride,
                                                 int count) noexcept
{
    int k = 0;
    // Runs only while more than 8 bins remain, so the second block holds at least one real bin.
    // With 257 bins it stops at k = 256 and the tail covers 256 to 263; a count of 8 goes to the
    // tail alone.
    for (; k + 8 < count; k += 16)
    {
        for (int u = 0; u < 16; u += 8)
        {
            const __m256 xr = _mm256_load_ps (x + k + u), xi = _mm256_load_ps (x + stride + k + u);
            const __m256 hr = _mm256_load_ps (h + k + u), hi = _mm256_load_ps (h + stride + k + u);
            __m256 yr = _mm256_load_ps (y + k + u), yi = _mm256_load_ps (y + stride + k + u);
            // Each product goes into the sum with a single rounding, so the last bits can differ
            // from the SSE kernel's.
            yr = _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, yr));
            yi = _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, yi));
            _mm256_store_ps (y + k + u, yr);
            _mm256_store_ps (y + stride + k + u, yi);
        }
    }
    for (; k < count; k += 8)
    {
        const __m256 xr = _mm256_load_ps (x + k), xi = _mm256_load_ps (x + stride + k);
        const __m256 hr = _mm256_load_ps (h + k), hi = _mm256_load_ps (h + stride + k);
        __m256 yr = _mm256_load_ps (y + k), yi = _mm256_load_ps (y + stride + k);
        yr = _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, yr));
        yi = _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, yi));
        _mm256_store_ps (y + k, yr);
        _mm256_store_ps (y + stride + k, yi);
    }
}

bool hasAvx2() noexcept
{
    __builtin_cpu_init(); // may run before the runtime's own initialisation has
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#endif
} // namespace

std::vector<Kernel> availableKernels()
{
#if OSTREL_X86
    // SSE is added unconditionally after AVX2, so the list is never empty and its front is the
    // preferred kernel.
    std::vector<Kernel> kernels;
    if (hasAvx2())
        kernels.push_back ({ "avx2", avx2 });
    kernels.push_back ({ "sse", sse });
    return kernels;
#else
    return { { "plain", plain } };
#endif
}

MultiplyAdd multiplyAdd()
{
    // The first call builds the list, which allocates; later calls only read the stored pointer.
    static const MultiplyAdd chosen = availableKernels().front().run;
    return chosen;
}
} // namespace dvx::spectral
