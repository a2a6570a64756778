#pragma once

// Designs a 90-degree phase-difference network ("Hilbert pair") of the kind the frequency shifter runs:
// `count` sections y = k (x + y[n-2]) - x[n-2], taken in ascending order of k and dealt out alternately to
// the quadrature chain (first, third, ...) and to the in-phase chain (second, fourth, ...), whose output is
// delayed by one sample. The coefficients are those of an elliptic half-band filter turned a quarter of the
// sample rate round, so the phase difference is 90 degrees with an equal ripple from lowEdgeHz up to
// sampleRate / 2 - lowEdgeHz; more sections give a smaller ripple.
namespace dvx
{
void designHilbertPair (double* coefficients, int count, double lowEdgeHz, double sampleRate) noexcept;
} // namespace dvx
