#pragma once

#include "FilterPairTracker.h"
#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The utility stage, per frame: mono bass (the lows below util_mono summed to mono through a
// Linkwitz-Riley pair), the mid/side matrix with width and its four modes, a high-pass and a low-pass
// (two-pole state-variable filters), then gain and the pan law. The high- and low-pass run on every call,
// heard or not, so their memories follow the signal and switching either one (or the module) on or off
// does not click; while the module is off only their memories are carried on, eight frames at a step.
class UtilityModule
{
public:
    // A trapezoidal two-pole state-variable filter (12 dB per octave).
    struct StateVariable
    {
        float ic1 = 0.0f, ic2 = 0.0f;                    // memories
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f; // coefficients

        // fc = 10 Hz below 10 Hz, else at most 0.49·fs; resonance limited to 0..1.
        void design (float frequency, float resonance, float fs) noexcept;
    };

    UtilityModule();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Processes both channels in place. While the module is switched off the signal passes untouched and only
    // the high- and low-pass memories follow it.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Read by tests: the mono-bass split frequency in use, -1 when none was set since prepare.
    float getMonoSplitFrequency() const noexcept { return cachedMonoFrequency; }
    const StateVariable& getLowPass (int channel) const noexcept
    {
        return lowPass[static_cast<size_t> (channel)];
    }

    // The mono-bass split: a Linkwitz-Riley low-pass and high-pass at one frequency, in the framework's
    // arithmetic. Both begin with the same two-pole section fed the same input, so that section runs once.
    struct MonoSplit
    {
        float g = 0.0f, h = 0.0f, r2PlusG = 0.0f; // coefficients
        float shared1[2] {}, shared2[2] {};       // the common first section, per channel
        float low1[2] {}, low2[2] {};             // the low-pass's second section
        float high1[2] {}, high2[2] {};           // the high-pass's second section

        void design (float frequency, double fs) noexcept;
        void clear() noexcept;
    };

private:
    struct Gains
    {
        float gain = 1.0f, panL = 1.0f, panR = 1.0f;
    };

    bool designFilters (const RackParams& p) noexcept; // true when either filter was designed anew
    void designGains (const RackParams& p) noexcept;

    template <bool monoOn, int mode>
    void run (float* left, float* right, int numSamples, float width, bool highPassOn,
              bool lowPassOn) noexcept;
    void trackFilters (const float* left, const float* right, int numSamples, const RackParams& p) noexcept;

    // Audio thread after prepare.
    MonoSplit monoSplit;
    float cachedMonoFrequency = -1.0f;
    std::array<StateVariable, 2> highPass, lowPass;
    // The filters' memories carried on while the module is off, for the coefficients designed last and the
    // high-pass switch it was worked out for; stale after a design.
    dvx::FilterPairTracker tracker;
    bool trackerReady = false, trackerHighPassOn = false;
    // The settings the filters and gains were last designed for; NaN until the first call after prepare.
    float designedHighPass = 0.0f, designedLowPass = 0.0f, designedGain = 0.0f, designedPan = 0.0f;
    Gains gains;
    float sampleRate = 48000.0f;
    double splitRate = 48000.0;
};
