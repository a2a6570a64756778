#include "SpectrumProbe.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace probe
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr int zeroPadding = 4;
constexpr int mainLobeBins = 7; // the window's main lobe, half width, in bins of the unpadded transform
constexpr int guardBins = 2;

double window (int n, int size)
{
    // 7-term Blackman-Harris.
    static constexpr double a[] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                    0.01081174209837, 0.00077658482522, 0.00001388721735 };
    double w = 0.0;
    for (int k = 0; k < 7; ++k)
        w += (k % 2 == 0 ? a[k] : -a[k]) * std::cos (twoPi * k * n / size);
    return w;
}

void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -twoPi / static_cast<double> (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

int powerOfTwoAtMost (int n)
{
    int p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

double toDb (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1e-15)); }

std::vector<double> makeWindow (int size)
{
    std::vector<double> w (static_cast<size_t> (size));
    for (int i = 0; i < size; ++i)
        w[static_cast<size_t> (i)] = window (i, size);
    return w;
}

double amplitudeAt (const float* samples, const std::vector<double>& w, double sampleRate, double frequency)
{
    // The phasor is stepped by a rotation and renewed every 1024 samples, so it keeps its length.
    std::complex<double> sum {};
    double weight = 0.0;
    const auto rotation = std::polar (1.0, -twoPi * frequency / sampleRate);
    std::complex<double> phasor (1.0);
    for (size_t i = 0; i < w.size(); ++i)
    {
        if (i % 1024 == 0)
            phasor = std::polar (1.0, -twoPi * frequency * static_cast<double> (i) / sampleRate);
        sum += w[i] * samples[i] * phasor;
        weight += w[i];
        phasor *= rotation;
    }
    return 2.0 * std::abs (sum) / weight;
}
} // namespace

double componentAmplitude (const float* samples, int numSamples, double sampleRate, double frequency)
{
    return amplitudeAt (samples, makeWindow (powerOfTwoAtMost (numSamples)), sampleRate, frequency);
}

ToneReport analyseTone (const float* samples, int numSamples, double sampleRate, double fundamental)
{
    const int size = powerOfTwoAtMost (numSamples);
    const int padded = size * zeroPadding;
    const auto w = makeWindow (size);
    std::vector<std::complex<double>> spectrum (static_cast<size_t> (padded));
    double weight = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        spectrum[i] = w[i] * samples[i];
        weight += w[i];
    }
    fft (spectrum);

    ToneReport report;
    const double binHz = sampleRate / padded;
    const double zoneHz = (mainLobeBins + guardBins) * sampleRate / size;
    double strongest = 0.0, other = 0.0;
    for (int k = 0; k <= padded / 2; ++k)
    {
        const double f = k * binHz;
        const double amplitude = 2.0 * std::abs (spectrum[static_cast<size_t> (k)]) / weight;
        const double harmonic = std::round (f / fundamental);
        const bool nearHarmonic = std::abs (f - harmonic * fundamental) <= zoneHz;
        if (harmonic == 0.0 && nearHarmonic)
            continue; // DC
        strongest = std::max (strongest, amplitude);
        if (! nearHarmonic && amplitude > other)
        {
            other = amplitude;
            report.largestOtherHz = f;
        }
    }

    for (int h = 1; h * fundamental < sampleRate / 2; ++h)
    {
        const double a = amplitudeAt (samples, w, sampleRate, h * fundamental);
        report.harmonicsDb.push_back (toDb (a));
        strongest = std::max (strongest, a);
    }

    report.strongestDb = toDb (strongest);
    report.largestOtherDb = toDb (other) - report.strongestDb;
    return report;
}
} // namespace probe
