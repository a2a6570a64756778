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
    template <int sections>
    void run (float* left, float* right, int numSamples, double increment, float leftSign, float rightSign,
              float mix) noexcept;

    void useNetworkFor (double rate);

    double sampleRate = 48000.0;
    int sectionsPerChain = 4; // set in prepare with the coefficients below
    float inPhaseCoefficients[maxSectionsPerChain] {}, quadratureCoefficients[maxSectionsPerChain] {};

    // Audio thread. The four all-pass chains (left and right in-phase, left and right quadrature) run side by
    // side in four lanes, in that order. Each section is y = k (x + y[n-2]) - x[n-2], and a section's input is
    // the output of the one before it, so one history serves both: level 0 holds the input's last two
    // values, level n + 1 the last two outputs of section n.
    float history1[maxSectionsPerChain + 1][4] {}, history2[maxSectionsPerChain + 1][4] {};
    float inPhaseDelay[2] {}; // the one-sample delay at the end of each in-phase chain
    double phase = 0.0;       // oscillator phase in cycles, 0 <= phase < 1
    // The oscillator's step per sample as a rotation, worked out again when the shift changes.
    double rotationIncrement = -1.0, rotationCos = 1.0, rotationSin = 0.0;
};
