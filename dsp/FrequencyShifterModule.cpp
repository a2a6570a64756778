#include "FrequencyShifterModule.h"

#include "FourLanes.h"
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

using dvx::FourLanes;

constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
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
    for (auto* history : { &history1, &history2 })
        for (auto& level : *history)
            std::fill (std::begin (level), std::end (level), 0.0f);
    inPhaseDelay[0] = inPhaseDelay[1] = 0.0f;
}

double FrequencyShifterModule::shiftHz (float amount) noexcept
{
    const double a = amount;
    return maxShiftHz * (a * a);
}

template <int sections>
void FrequencyShifterModule::run (float* left, float* right, int numSamples, double increment, float leftSign,
                                  float rightSign, float mix) noexcept
{
    FourLanes k[sections];
    for (int n = 0; n < sections; ++n)
        k[n] = FourLanes (inPhaseCoefficients[n], inPhaseCoefficients[n], quadratureCoefficients[n],
                          quadratureCoefficients[n]);
    // The memories in locals for the call, where the compiler can keep them in registers (the members could
    // share memory with the buffers written in the loop, as far as it knows).
    FourLanes h1[sections + 1], h2[sections + 1];
    for (int n = 0; n <= sections; ++n)
    {
        h1[n] = FourLanes::load (history1[n]);
        h2[n] = FourLanes::load (history2[n]);
    }
    FourLanes delayed (inPhaseDelay[0], inPhaseDelay[1], 0.0f, 0.0f);
    const FourLanes signs (leftSign, rightSign, 0.0f, 0.0f);
    const FourLanes mixes (mix, mix, mix, mix);

    // The oscillator as a rotation in double precision from the phase the call starts at: a sine and cosine
    // per call instead of per sample, within a few parts in 10^7 of the sine of the phase rounded to single
    // precision.
    if (increment != rotationIncrement)
    {
        rotationIncrement = increment;
        rotationCos = std::cos (twoPi * increment);
        rotationSin = std::sin (twoPi * increment);
    }
    double c = std::cos (twoPi * phase), s = std::sin (twoPi * phase);
    const double stepCos = rotationCos, stepSin = rotationSin;
    double ph = phase;

    for (int n = 0; n < numSamples; ++n)
    {
        ph += increment;
        if (ph >= 1.0)
            ph -= 1.0;
        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;
        const auto cf = static_cast<float> (c), sf = static_cast<float> (s);

        const FourLanes x = FourLanes::twice (left[n], right[n]);
        FourLanes v = x;
        for (int j = 0; j < sections; ++j)
        {
            const FourLanes y = k[j] * (v + h2[j + 1]) - h2[j];
            h2[j] = h1[j];
            h1[j] = v;
            v = y;
        }
        h2[sections] = h1[sections];
        h1[sections] = v;

        // With Q leading I by a quarter period, I c + Q s moves a partial up by the oscillator frequency and
        // I c - Q s moves it down (a partial below the shift folds through 0 Hz); the sign is exact.
        const FourLanes q = v.upperHalf();
        const FourLanes y = delayed * FourLanes (cf, cf, cf, cf) + signs * (q * FourLanes (sf, sf, sf, sf));
        delayed = v;
        const FourLanes out = x + mixes * (y - x);
        left[n] = out.lane0();
        right[n] = out.lane1();
    }

    phase = ph;
    for (int n = 0; n <= sections; ++n)
    {
        h1[n].store (history1[n]);
        h2[n].store (history2[n]);
    }
    inPhaseDelay[0] = delayed.lane0();
    inPhaseDelay[1] = delayed.lane1();
}

void FrequencyShifterModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.shiftOn))
        return;

    const int mode = juce::jlimit (0, 2, dvx::choiceIndex (p.shiftMode));
    const double increment = shiftHz (p.shiftAmt) / sampleRate;
    const float mix = p.shiftMix;

    const float leftSign = mode != shiftDown ? 1.0f : -1.0f;
    const float rightSign = mode == shiftUp ? 1.0f : -1.0f;

    if (sectionsPerChain == maxSectionsPerChain)
        run<maxSectionsPerChain> (left, right, numSamples, increment, leftSign, rightSign, mix);
    else
        run<4> (left, right, numSamples, increment, leftSign, rightSign, mix);
}
