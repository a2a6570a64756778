#pragma once

#include "PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The convolution behind the reverb's "Convolution" type: zero latency, on our partitioned engine, with
// responses prepared exactly as the framework's convolution prepares them (at most two channels,
// trimmed for files, resampled to the processing rate, normalised), so it plays what the framework's
// default configuration plays, several times cheaper. Responses load on a background thread of the
// convolver's own; the audio thread keeps playing the response in use until the new one is ready and
// then crossfades to it over 50 ms, as the framework does. The audio path allocates nothing and locks
// nothing; engines are built and freed on the loader thread.
class ReverbConvolver
{
public:
    ReverbConvolver();
    ~ReverbConvolver();

    ReverbConvolver (const ReverbConvolver&) = delete;
    ReverbConvolver& operator= (const ReverbConvolver&) = delete;

    // Message thread. Posts a response to the background loader: stereo, no trimming, normalised.
    void loadResponse (juce::AudioBuffer<float>&& response, double responseSampleRate);

    // Message thread. Posts a WAV, AIFF or FLAC file to the background loader: stereo, trimmed, its full
    // length, normalised. The response in use keeps playing until the new one is ready. A file whose
    // header cannot be read as audio is refused (false) and the response in use stays.
    bool loadFile (const juce::File& file);

    // Installs the latest posted response synchronously; afterwards the convolver counts as active.
    // Message thread, while no processing runs.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Audio thread: convolves the block in place; does nothing until prepared.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Audio thread: convolves one or two input channels into as many output channels (the same memory or
    // apart); until prepared, the output is a copy of the input, as the block above is left as it was.
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    bool isActive() const noexcept { return active; }

    // Length in samples of the response in use (at the processing rate), 0 before the first prepare.
    // Audio thread, or any thread while no processing runs.
    int getResponseLength() const noexcept { return current != nullptr ? current->getResponseLength() : 0; }

    // True while a posted response is not yet the one playing (read, built, or crossfading in).
    bool isLoading() const noexcept;

private:
    class Loader;

    struct Request
    {
        std::optional<juce::File> file;
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    // Loader thread or prepare, under buildLock: turns the latest request into the source response.
    void takeRequest();
    std::unique_ptr<PartitionedConvolver> buildEngine();
    void loaderTick();
    void retireEngines();

    std::mutex buildLock; // source response and processing spec; never taken by the audio thread
    juce::AudioBuffer<float> source;
    double sourceRate = 0.0;
    double processingRate = 0.0;
    int maxBlockSize = 0;

    std::mutex requestLock; // the latest request, between the message and loader threads
    std::optional<Request> request;
    std::atomic<bool> busy { false }; // a request is waiting or being built

    std::unique_ptr<PartitionedConvolver> current, previous; // audio thread after prepare
    std::atomic<PartitionedConvolver*> pending { nullptr };  // built, waiting for the audio thread
    std::atomic<PartitionedConvolver*> retired { nullptr };  // left by the audio thread for deletion
    juce::AudioBuffer<float> fadeBuffer;                     // sized in prepare
    int fadeLength = 1, fadePosition = 0;
    bool active = false; // written in prepare, read by the audio thread

    std::unique_ptr<Loader> loader;
};
