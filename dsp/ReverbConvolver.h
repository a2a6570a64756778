#pragma once

#include <juce_dsp/juce_dsp.h>

// The convolution behind the reverb's "Convolution" type. The engine's configuration (zero latency,
// uniform partitioning, the framework's own background loader) lives here and nowhere else, so the
// engine can be exchanged without touching the reverb's mix.
class ReverbConvolver
{
public:
    // Message thread. Posts a response to the background loader: stereo, no trimming, normalised.
    void loadResponse (juce::AudioBuffer<float>&& response, double responseSampleRate);

    // Message thread. Posts a WAV, AIFF or FLAC file to the background loader: stereo, trimmed, its full
    // length, normalised. The response in use keeps playing until the new one is ready. A file whose
    // header cannot be read as audio is refused (false) and the response in use stays.
    bool loadFile (const juce::File& file);

    // Installs the latest posted response synchronously; afterwards the convolver counts as active.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Audio thread: convolves the block in place; does nothing until prepared.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    bool isActive() const noexcept { return active; }

    // Length in samples of the response in use (at the processing rate), 0 before the first prepare.
    // Audio thread, or any thread while no processing runs.
    int getResponseLength() const noexcept { return convolution.getCurrentIRSize(); }

private:
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    bool active = false; // written in prepare, read by the audio thread
};
