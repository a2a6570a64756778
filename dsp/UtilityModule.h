#pragma once

#include "RackParams.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The utility stage, per frame: mono bass (the lows below util_mono summed to mono through a
// Linkwitz-Riley pair), the mid/side matrix with width and its four modes, a high-pass and a low-pass
// (two-pole state-variable filters), then gain and the pan law. The high- and low-pass run on every call,
// heard or not, so their memories follow the signal and switching either one (or the module) on or off
// does not click.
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
        float highPass (float x) noexcept;
        float lowPass (float x) noexcept;

    private:
        void tick (float x, float& bp, float& lp) noexcept;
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

private:
    using Splitter = juce::dsp::LinkwitzRileyFilter<float>;

    void prepareSplitters (const juce::dsp::ProcessSpec& spec);
    void designFilters (const RackParams& p) noexcept;

    // Runs both channels of one frame through the high-pass, then the low-pass; a filter that is off still
    // runs, but its output is not taken.
    void filterFrame (float& l, float& r, bool highPassOn, bool lowPassOn) noexcept;
    void trackFilters (const float* left, const float* right, int numSamples, const RackParams& p) noexcept;

    // Audio thread after prepare.
    Splitter monoLowPass, monoHighPass;
    float cachedMonoFrequency = -1.0f;
    std::array<StateVariable, 2> highPass, lowPass;
    float sampleRate = 48000.0f;
};
