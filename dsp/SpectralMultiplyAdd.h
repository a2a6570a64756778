#pragma once

#include <vector>

// The convolution's inner loop: y += x h over split complex spectra (the real parts, then `stride` floats
// further on the imaginary parts), bin by bin. One kernel per instruction set, the fastest the CPU runs
// chosen once at run time: AVX2 with FMA, else SSE.
namespace dvx::spectral
{
// Bins 0 to count - 1. Every array must be 32-byte aligned, with stride a multiple of 8 and count <= stride;
// the kernels read and write up to count rounded up to 8, so the bins from count to stride must hold zeros
// (as a spectrum whose padding stays cleared does).
using MultiplyAdd = void (*) (const float* x, const float* h, float* y, int stride, int count) noexcept;

// The kernel for this CPU; resolved on first use, then the same for the process.
MultiplyAdd multiplyAdd();

struct Kernel
{
    const char* name;
    MultiplyAdd run;
};

// Every kernel this CPU can run, the chosen one first.
std::vector<Kernel> availableKernels();
} // namespace dvx::spectral
