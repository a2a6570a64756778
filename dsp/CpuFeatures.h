#pragma once

// The instruction sets beyond x86-64's SSE2 that the DSP loops choose at run time, for the compilers the
// project builds with: whether this CPU (and the system, which must save the wider registers) runs them, and
// the attribute that lets one function use them while the rest of the program stays plain x86-64.
//
//   OSTREL_X86                 1 on x86 and x86-64 (SSE intrinsics from <immintrin.h>), else 0
//   OSTREL_TARGET ("avx2,fma") before a function that uses those sets; nothing for MSVC, which compiles
//                              every intrinsic without one

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define OSTREL_X86 1
#else
#define OSTREL_X86 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define OSTREL_TARGET(sets) __attribute__ ((target (sets)))
#else
#define OSTREL_TARGET(sets)
#endif

#if OSTREL_X86 && defined(_MSC_VER)
#include <intrin.h>
#endif

namespace dvx::cpu
{
#if OSTREL_X86
#if defined(_MSC_VER)
// MSVC and clang-cl ask the CPU directly (clang-cl does not link the runtime behind __builtin_cpu_supports).
inline bool avx2Support (bool withFma) noexcept
{
    int leaf1[4], leaf7[4];
    __cpuid (leaf1, 0);
    if (leaf1[0] < 7)
        return false;
    __cpuid (leaf1, 1);
    __cpuidex (leaf7, 7, 0);
    const bool osSavesYmm = (leaf1[2] & (1 << 27)) != 0 && (_xgetbv (0) & 6) == 6;
    const bool avx = (leaf1[2] & (1 << 28)) != 0, fma = (leaf1[2] & (1 << 12)) != 0;
    const bool avx2 = (leaf7[1] & (1 << 5)) != 0;
    return osSavesYmm && avx && avx2 && (fma || ! withFma);
}
#else
inline bool avx2Support (bool withFma) noexcept
{
    __builtin_cpu_init(); // may run before the runtime's own initialisation has
    return __builtin_cpu_supports ("avx2") && (! withFma || __builtin_cpu_supports ("fma"));
}
#endif
#else
inline bool avx2Support (bool) noexcept { return false; }
#endif

inline bool hasAvx2() noexcept { return avx2Support (false); }
inline bool hasAvx2AndFma() noexcept { return avx2Support (true); }
} // namespace dvx::cpu
