#include "FrequencyShifterModule.h"

#include "HilbertDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
// Olli Niemitalo's 90-degree phase-difference network; each section's coefficient is the square of the
// published value. The quadrature output leads the (one-sample delayed) in-phase output by a quarter period
// within about a degree from some 25 Hz to 21 kHz at 44.1 and 48 kHz.
constexpr float publishedInPhase[4] = { 0.4794009f, 0.8762185f, 0.97659755f, 0.99749923f };
constexpr float publishedQuadrature[4] = { 0.1617585f, 0.73302889f, 0.94534963f, 0.99059916f };

// Above 48 kHz the published network's low edge moves up with the rate (30 Hz kept its other sideband only
// 24 dB down at 96 kHz); six sections a chain with the edge at 20 Hz keep it some 50 dB down up to 384 kHz.
constexpr double designedLowEdgeHz = 20.0;

inline float allpass (float x, float k, float& x1, float& x2, float& y1, float& y2) noexcept
{
    const float y = k * (x + y2) - x2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
} // namespace

FrequencyShifterModule::FrequencyShifterModule() { useNetworkFor (sampleRate); }

void FrequencyShifterModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    useNetworkFor (sampleRate);
}

void FrequencyShifterModule::useNetworkFor (double rate)
{
    if (rate <= publishedNetworkMaxRate)
    {
        sectionsPerChain = 4;
        std::copy (std::begin (publishedInPhase), std::end (publishedInPhase), inPhaseCoefficients);
        std::copy (std::begin (publishedQuadrature), std::end (publishedQuadrature), quadratureCoefficients);
        return;
    }

    double designed[2 * maxSectionsPerChain];
    dvx::designHilbertPair (designed, 2 * maxSectionsPerChain, designedLowEdgeHz, rate);
    sectionsPerChain = maxSectionsPerChain;
    for (int n = 0; n < maxSectionsPerChain; ++n)
    {
        quadratureCoefficients[n] = static_cast<float> (designed[2 * n]);
        inPhaseCoefficients[n] = static_cast<float> (designed[2 * n + 1]);
    }
}

void FrequencyShifterModule::reset()
{
    hilbert[0] = {};
    hilbert[1] = {};
}

double FrequencyShifterModule::shiftHz (float amount) noexcept
{
    const double a = amount;
    return maxShiftHz * (a * a);
}

template <int sections>
void FrequencyShifterModule::analyse (HilbertPair& h, float x, float& i, float& q) const noexcept
{
    float v = x;
    for (int n = 0; n < sections; ++n)
    {
        auto& s = h.inPhase[n];
        v = allpass (v, inPhaseCoefficients[n], s.x1, s.x2, s.y1, s.y2);
    }
    i = h.inPhaseDelay;
    h.inPhaseDelay = v;

    float w = x;
    for (int n = 0; n < sections; ++n)
    {
        auto& s = h.quadrature[n];
        w = allpass (w, quadratureCoefficients[n], s.x1, s.x2, s.y1, s.y2);
    }
    q = w;
}

template <int sections>
void FrequencyShifterModule::run (float* left, float* right, int numSamples, double increment, bool leftUp,
                                  bool rightUp, float mix) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;

        const auto theta = static_cast<float> (2.0 * juce::MathConstants<double>::pi * phase);
        const float c = std::cos (theta);
        const float s = std::sin (theta);

        float i, q;
        const float xL = left[n];
        analyse<sections> (hilbert[0], xL, i, q);
        const float yL = leftUp ? i * c + q * s : i * c - q * s;
        left[n] = xL + mix * (yL - xL);

        const float xR = right[n];
        analyse<sections> (hilbert[1], xR, i, q);
        const float yR = rightUp ? i * c + q * s : i * c - q * s;
        right[n] = xR + mix * (yR - xR);
    }
}

void FrequencyShifterModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.shiftOn))
        return;

    const int mode = juce::jlimit (0, 2, dvx::choiceIndex (p.shiftMode));
    const double increment = shiftHz (p.shiftAmt) / sampleRate;
    const float mix = p.shiftMix;

    // With Q leading I by a quarter period, I c + Q s moves a partial up by the oscillator frequency and
    // I c - Q s moves it down (a partial below the shift folds through 0 Hz).
    const bool leftUp = mode != shiftDown;
    const bool rightUp = mode == shiftUp;

    if (sectionsPerChain == maxSectionsPerChain)
        run<maxSectionsPerChain> (left, right, numSamples, increment, leftUp, rightUp, mix);
    else
        run<4> (left, right, numSamples, increment, leftUp, rightUp, mix);
}
