/*
 * Convolves audio with a response that can be exchanged while it plays. A background thread turns
 * the latest posted request into source samples and builds an engine from them. The engine reaches
 * process() through the atomic slot pending and fades in against the one playing, which then goes
 * back through retired to be deleted. prepare() does the same work synchronously, and no engine
 * exists before it has set the processing rate. Where both locks are held, buildLock is taken
 * first.
 */
#include "ReverbConvolver.h"

#include "ConvolutionResponse.h"

#include <cstring>

class ReverbConvolver::Loader : public juce::Thread
{
public:
    explicit Loader (ReverbConvolver& ownerToServe)
        : juce::Thread ("Convolution loader")
        , owner (ownerToServe)
    {
        startThread();
    }

    ~Loader() override
    {
        signalThreadShouldExit();
        // The exit flag is already up when the thread wakes, so it makes at most one more pass;
        // stopThread() then allows up to 10 s for a build under way.
        wake.signal();
        stopThread (10000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            // process() does not signal when it leaves an engine in retired, so the 10 ms timeout
            // is what gets it collected.
            wake.wait (10);
            owner.loaderTick();
        }
    }

    juce::WaitableEvent wake;

private:
    ReverbConvolver& owner;
};

ReverbConvolver::ReverbConvolver()
    : loader (std::make_unique<Loader> (*this))
{
}

ReverbConvolver::~ReverbConvolver()
{
    // The thread uses the other members, so it has to end before the slots are emptied.
    loader.reset();
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void ReverbConvolver::loadResponse (juce::AudioBuffer<float>&& response, double responseSampleRate)
{
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        // Replaces a request not yet taken, so only the latest is built. busy rises under the lock
        // that loaderTick() holds to clear it, so the flag of a new request cannot be wiped.
        request = Request { std::nullopt, std::move (response), responseSampleRate };
        busy = true;
    }
    loader->wake.signal();
}

bool ReverbConvolver::loadFile (const juce::File& file)
{
    // Only the header is read here; the samples are read on the loader's thread.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->sampleRate <= 0.0)
        return false;

    {
        const std::lock_guard<std::mutex> guard (requestLock);
        request = Request { file, {}, 0.0 };
        busy = true;
    }
    loader->wake.signal();
    return true;
}

void ReverbConvolver::takeRequest()
{
    std::optional<Request> next;
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        // Moving the request out here keeps the file reading below outside requestLock, so posting
        // another one does not wait for it.
        next.swap (request);
    }
    if (! next)
        return;

    if (next->file)
    {
        auto file = dvx::convolution::readFile (*next->file);
        source = dvx::convolution::trim (dvx::convolution::fitChannels (file.samples));
        sourceRate = file.sampleRate;
    }
    else
    {
        source = dvx::convolution::fitChannels (next->samples);
        sourceRate = next->sampleRate;
    }
}

std::unique_ptr<PartitionedConvolver> ReverbConvolver::buildEngine()
{
    // The source outlives each build, so prepare() can build for a new rate without a new request.
    if (processingRate <= 0.0 || sourceRate <= 0.0)
        return nullptr;
    return std::make_unique<PartitionedConvolver> (
        dvx::convolution::forProcessing (source, sourceRate, processingRate), maxBlockSize);
}

void ReverbConvolver::loaderTick()
{
    retireEngines();
    if (! busy)
        return;

    const std::lock_guard<std::mutex> guard (buildLock);
    bool hadRequest;
    {
        const std::lock_guard<std::mutex> requestGuard (requestLock);
        // prepare() may have taken the request while this thread waited for buildLock. The inner
        // lock must end before takeRequest(), which locks the same non-recursive mutex.
        hadRequest = request.has_value();
    }
    if (hadRequest)
    {
        takeRequest();
        if (auto engine = buildEngine())
            delete pending.exchange (engine.release());
    }

    const std::lock_guard<std::mutex> requestGuard (requestLock);
    // A request posted during the build keeps busy set, and the next tick handles it.
    if (! request)
        busy = false;
}

void ReverbConvolver::retireEngines() { delete retired.exchange (nullptr); }

void ReverbConvolver::prepare (const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> guard (buildLock);
    takeRequest();
    processingRate = spec.sampleRate;
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);

    // The response asked for last plays from the first sample, without a crossfade.
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    previous.reset();
    if (auto engine = buildEngine())
        current = std::move (engine);

    // At least one sample, or the fade loop in process() would not advance.
    fadeBuffer.setSize (2, std::max (1, maxBlockSize));
    fadeLength = std::max (1, static_cast<int> (std::floor (0.05 * spec.sampleRate)));
    fadePosition = 0;
    {
        const std::lock_guard<std::mutex> requestGuard (requestLock);
        busy = request.has_value();
    }
    active = true;
}

void ReverbConvolver::reset() noexcept
{
    if (current != nullptr)
        current->reset();

    // A crossfade in progress ends: the previous engine goes to the loader for deletion.
    if (previous != nullptr)
    {
        PartitionedConvolver* empty = nullptr;
        // Ownership is given up only once the slot has accepted the engine. If the slot is taken,
        // the fade jumps to its end, so the next process() call gives the old engine no share and
        // retires it.
        if (retired.compare_exchange_strong (empty, previous.get()))
            previous.release();
        else
            fadePosition = fadeLength;
    }
}

bool ReverbConvolver::isLoading() const noexcept
{
    return busy.load() || pending.load() != nullptr || previous != nullptr;
}

void ReverbConvolver::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const int channels = static_cast<int> (std::min<size_t> (block.getNumChannels(), 2));
    float* io[2] = { block.getChannelPointer (0), block.getChannelPointer (channels > 1 ? 1 : 0) };
    process (io, io, channels, static_cast<int> (block.getNumSamples()));
}

void ReverbConvolver::process (const float* const* input, float* const* output, int numChannels,
                               int numSamples) noexcept
{
    const int channels = std::min (numChannels, 2);
    const float* in[2] = { input[0], input[channels > 1 ? 1 : 0] };
    float* out[2] = { output[0], output[channels > 1 ? 1 : 0] };

    if (! active || current == nullptr)
    {
        for (int c = 0; c < channels; ++c)
            if (out[c] != in[c])
                std::memcpy (out[c], in[c], sizeof (float) * static_cast<size_t> (numSamples));
        return;
    }

    // A new engine is taken up only once the last switch is over and its old engine has been collected.
    if (previous == nullptr && retired.load() == nullptr)
        if (auto* next = pending.exchange (nullptr))
        {
            previous = std::move (current);
            current.reset (next);
            fadePosition = 0;
        }

    if (previous == nullptr)
    {
        current->process (in, out, channels, numSamples);
        return;
    }

    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (numSamples - start, fadeBuffer.getNumSamples());
        const float* from[2] = { in[0] + start, in[1] + start };
        float* to[2] = { out[0] + start, out[1] + start };
        float* old[2] = { fadeBuffer.getWritePointer (0), fadeBuffer.getWritePointer (1) };
        // The old engine runs first, into its own buffer, because the current one may write over
        // the input.
        previous->process (from, old, channels, n);
        current->process (from, to, channels, n);

        // The old response's share falls linearly from 1 to 0 over the fade.
        for (int i = 0; i < n; ++i)
        {
            // At 48 kHz fadeLength is 2400: the first sample has share 1 - 1/2400 and the 2400th
            // has 0. With blocks of 512, the fifth starts at position 2048 and the limit holds its
            // last 160 samples at share 0.
            const int step = std::min (fadePosition + i + 1, fadeLength);
            const float share = 1.0f - static_cast<float> (step) / static_cast<float> (fadeLength);
            for (int c = 0; c < channels; ++c)
                to[c][i] = old[c][i] * share + to[c][i] * (1.0f - share);
        }
        fadePosition += n;
        start += n;

        if (fadePosition >= fadeLength)
        {
            // The slot is empty here: a switch starts only when it is, and previous is the only
            // engine ever put into it.
            retired.store (previous.release());
            if (start < numSamples)
            {
                const float* rest[2] = { in[0] + start, in[1] + start };
                float* restOut[2] = { out[0] + start, out[1] + start };
                current->process (rest, restOut, channels, numSamples - start);
            }
            break;
        }
    }
}
