#pragma once

#include <vector>

// The convolution's two inner loops, one set per instruction set, the fastest the CPU runs chosen once at
// run time: AVX2 with FMA, else SSE (the direct filter as the compiler vectorises its plain loop for x86-64).
namespace dvx::convolution
{
// y += x h over split complex spectra (the real parts, then `stride` floats further on the imaginary
// parts), bins 0 to count - 1. Every array must be 32-byte aligned, with stride a multiple of 8 and
// count <= stride; the kernels read and write up to count rounded up to 8, so the bins from count to
// stride must hold zeros (as a spectrum whose padding stays cleared does).
using MultiplyAdd = void (*) (const float* x, const float* h, float* y, int stride, int count) noexcept;

// sum[i] += taps[0] x[i] + taps[1] x[i - 1] + ... + taps[tapCount - 1] x[i - tapCount + 1] for i below n:
// the direct filter of the response's first taps; x must have tapCount - 1 samples before it.
using DirectTaps = void (*) (const float* taps, int tapCount, const float* x, float* sum, int n) noexcept;

struct Kernels
{
    const char* name;
    MultiplyAdd multiplyAdd;
    DirectTaps directTaps;
};

// The kernels for this CPU; resolved on first use, then the same for the process.
const Kernels& kernels();

// Every set this CPU can run, the chosen one first.
std::vector<Kernels> availableKernels();
} // namespace dvx::convolution
