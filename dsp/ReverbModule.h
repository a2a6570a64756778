#pragma once

#include "RackParams.h"
#include "ReverbConvolver.h"

#include <juce_dsp/juce_dsp.h>

// The reverb: four algorithmic spaces ("Room", "Plate", "Hall", "Vast") on the framework's reverb and the
// convolution reverb ("Convolution"). The wet signal is made in a buffer sized in prepare (the convolution
// writes it straight from the input, the algorithmic spaces work on a copy of the input there) and mixed
// back: out = x·(1 - 0.5·mix) + k·mix·wet, k = 0.6 for the algorithmic spaces and 1.0 for the convolution.
class ReverbModule
{
public:
    static constexpr int convolutionType = 4;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Message thread: synthesises the built-in hall at the given rate and posts it to the convolution.
    void buildBuiltInHall (double sampleRate);

    // Message thread: posts a WAV, AIFF or FLAC file to the convolution's background loader; false (and
    // the response in use kept) when the file cannot be read as audio.
    bool loadUserImpulseResponse (const juce::File& file);

    // The name shown for a response loaded from path: the file name without its extension. Both "/" and
    // "\" separate folders; a name that is only an extension (".wav") is kept whole.
    static juce::String impulseResponseName (const juce::String& path);

    // What each algorithmic type hands the framework's reverb (type 0..3).
    static juce::Reverb::Parameters algorithmicParameters (int type, float size, float damping,
                                                           float width) noexcept;

    // Processes both channels in place; returns at once while the module is switched off.
    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept;

    // Read by tests and benchmarks.
    const juce::Reverb::Parameters& getAlgorithmicParameters() const noexcept
    {
        return algorithmic.getParameters();
    }
    int getConvolutionResponseLength() const noexcept { return convolver.getResponseLength(); }

private:
    juce::Reverb algorithmic; // audio thread after prepare
    double algorithmicRate = 44100.0;
    bool algorithmicSettled = false; // false until the first algorithmic call after prepare or reset
    ReverbConvolver convolver;       // audio thread after prepare; loads arrive through its own queue
    juce::AudioBuffer<float> wet;    // sized in prepare
};
