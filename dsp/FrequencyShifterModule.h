#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

// The frequency shifter: per channel a Hilbert pair (two chains of four second-order all-pass sections whose
// outputs stay a quarter period apart over the audio band) and one quadrature oscillator for both channels.
// Combining the pair with the oscillator moves every partial by the same number of hertz, up or down.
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
        Section inPhase[4];
        Section quadrature[4];
        float inPhaseDelay; // the one-sample delay at the end of the in-phase chain
    };

    static_assert (sizeof (HilbertPair) == 33 * sizeof (float), "33 memories per channel");

    // Runs x through both chains; returns the in-phase output in i and the quadrature output in q.
    static void analyse (HilbertPair& h, float x, float& i, float& q) noexcept;

    double sampleRate = 48000.0;
    HilbertPair hilbert[2] {}; // audio thread
    double phase = 0.0;        // oscillator phase in cycles, 0 <= phase < 1
};
