#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The frequency shifter: per channel a Hilbert pair (two chains of four second-order all-pass sections whose
// outputs stay a quarter period apart over the audio band) and one quadrature oscillator for both channels.
// Combining the pair with the oscillator moves every partial by the same number of hertz, up or down.
// Up to 48 kHz the pair is the published four-and-four network; above, where that network's low edge
// climbs with the rate, prepare designs a six-and-six one for the rate with its edge at 20 Hz.
class FrequencyShifterModule
{
public:
    enum Mode
    {
        shiftUp = 0,
        shiftDown = 1,
        bodeStereo = 2 // left up, right down
    };

    static constexpr double maxShiftHz = 2000.0;
    static constexpr double publishedNetworkMaxRate = 48000.0;
    static constexpr int maxSectionsPerChain = 6;

    FrequencyShifterModule();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears both Hilbert filters; the oscillator keeps its phase.
    void reset();

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // The shift in hertz for an amount of 0..1 (a square law up to 2 kHz).
    static double shiftHz (float amount) noexcept;

private:
    struct Section // one second-order all-pass: y = k (x + y[n-2]) - x[n-2]
    {
        float x1, x2, y1, y2;
    };

    struct HilbertPair
    {
        Section inPhase[maxSectionsPerChain];
        Section quadrature[maxSectionsPerChain];
        float inPhaseDelay; // the one-sample delay at the end of the in-phase chain
    };

    // Runs x through the first `sections` sections of both chains; returns the in-phase output in i and the
    // quadrature output in q.
    template <int sections>
    void analyse (HilbertPair& h, float x, float& i, float& q) const noexcept;

    template <int sections>
    void run (float* left, float* right, int numSamples, double increment, bool leftUp, bool rightUp,
              float mix) noexcept;

    void useNetworkFor (double rate);

    double sampleRate = 48000.0;
    int sectionsPerChain = 4; // set in prepare with the coefficients below
    float inPhaseCoefficients[maxSectionsPerChain] {}, quadratureCoefficients[maxSectionsPerChain] {};
    HilbertPair hilbert[2] {}; // audio thread
    double phase = 0.0;        // oscillator phase in cycles, 0 <= phase < 1
};
