#include "RenderLoop.h"

#include "ToolError.h"

#include <algorithm>
#include <cmath>

namespace render
{
juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    PositionInfo info;
    const double ppq = ppqAt (position, bpm, sampleRate);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
    info.setPpqPosition (ppq);
    // A bar is four quarter notes in the fixed 4/4: at ppq 9.5 the bar began at 4 * floor (2.375)
    // = 8.
    info.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
    info.setIsPlaying (true);
    return info;
}

ReaderSource::ReaderSource (std::unique_ptr<juce::AudioFormatReader> readerToUse,
                            const juce::String& roleName)
    : reader (std::move (readerToUse))
    , role (roleName)
{
}

void ReaderSource::read (float* left, float* right, juce::int64 start, int numSamples)
{
    // Past the end the difference is negative and clamps to 0, so the whole request becomes
    // silence. With 300 samples left of a 512-sample request, the last 212 are cleared.
    const int available = static_cast<int> (std::clamp<juce::int64> (getLength() - start, 0, numSamples));
    juce::FloatVectorOperations::clear (left + available, numSamples - available);
    juce::FloatVectorOperations::clear (right + available, numSamples - available);
    if (available == 0)
        return;

    float* channels[] = { left, right };
    // A reader with more than two channels gives its first two. A mono one fills only the left,
    // which is copied to the right below.
    const int wanted = reader->numChannels > 1 ? 2 : 1;
    if (! reader->read (channels, wanted, start, available))
        throw processingError ("cannot read the " + role + " at sample " + juce::String (start));
    if (wanted == 1)
        juce::FloatVectorOperations::copy (right, left, available);
}

void BufferSource::read (float* left, float* right, juce::int64 start, int numSamples)
{
    juce::FloatVectorOperations::clear (left, numSamples);
    juce::FloatVectorOperations::clear (right, numSamples);

    const auto available = std::clamp<juce::int64> (getLength() - start, 0, numSamples);
    // A start before 0 gives a fully silent block, even if its later part would overlap the
    // buffer.
    if (start < 0 || available <= 0)
        return;

    const int n = static_cast<int> (available);
    const int first = static_cast<int> (start);
    juce::FloatVectorOperations::copy (left, buffer.getReadPointer (0, first), n);
    // For a mono buffer the index becomes 0, so both sides get the same channel.
    juce::FloatVectorOperations::copy (
        right, buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), first), n);
}

namespace
{
// The processor with its buses, one block buffer and the play head, as a host holds them.
class HostedProcessor
{
public:
    HostedProcessor (juce::AudioProcessor& processorToHost, const RenderSettings& settings, double sampleRate,
                     bool withSidechain, const std::function<void()>& whenPrepared)
        : processor (processorToHost)
        , playHead (settings.bpm, sampleRate)
        , blockSize (settings.blockSize)
    {
        // The bus layout has to be settled before prepareToPlay, since the processor prepares for
        // the channels it has at that point. Bus 1 is taken as the sidechain.
        if (withSidechain)
        {
            auto layout = processor.getBusesLayout();
            if (layout.inputBuses.size() < 2)
                throw processingError ("this build of the processor has no sidechain input");
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            if (! processor.setBusesLayout (layout))
                throw processingError ("the processor refused a stereo sidechain");
        }

        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (whenPrepared)
            whenPrepared();

        // Input and output share this buffer, so it needs the larger of the two counts. It has at
        // least two channels because left() and right() are used whatever the layout.
        const int channels =
            juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 2);
        buffer.setSize (channels, blockSize);
        hasSidechain = withSidechain && channels >= 4;
    }

    ~HostedProcessor()
    {
        processor.releaseResources();
        // The processor outlives this object but the play head does not, so the pointer to it must
        // be taken back.
        processor.setPlayHead (nullptr);
    }

    float* left() { return buffer.getWritePointer (0); }
    float* right() { return buffer.getWritePointer (1); }
    float* sidechainLeft() { return hasSidechain ? buffer.getWritePointer (2) : nullptr; }
    float* sidechainRight() { return hasSidechain ? buffer.getWritePointer (3) : nullptr; }

    // Processes the first numSamples of the block buffer, the play head at `position`.
    void process (juce::int64 position, int numSamples)
    {
        playHead.setSamplePosition (position);
        // This is a view of the same memory, not a copy: a short last block shows the processor
        // only numSamples samples, and the output replaces the input. The buffer must therefore be
        // refilled before each call.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        numSamples);
        processor.processBlock (block, midi);
    }

    const float* const* output() const { return buffer.getArrayOfReadPointers(); }
    int getBlockSize() const noexcept { return blockSize; }

private:
    juce::AudioProcessor& processor;
    RenderPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockSize;
    bool hasSidechain = false;
};

float peakOf (const float* const* channels, int numSamples)
{
    const auto a = juce::FloatVectorOperations::findMinAndMax (channels[0], numSamples);
    const auto b = juce::FloatVectorOperations::findMinAndMax (channels[1], numSamples);
    // The most negative sample counts by its size: a range of -0.8 to 0.5 gives 0.8.
    return juce::jmax (-a.getStart(), a.getEnd(), -b.getStart(), b.getEnd());
}

// Index of the last sample at or above the threshold in either channel, or -1.
int lastLoudSample (const float* left, const float* right, int numSamples, float threshold)
{
    for (int i = numSamples; --i >= 0;)
        if (std::abs (left[i]) >= threshold || std::abs (right[i]) >= threshold)
            return i;
    return -1;
}
} // namespace

RenderResult renderThrough (juce::AudioProcessor& processor, SignalSource& input, SignalSource* sidechain,
                            const RenderSettings& settings, const SampleSink& sink,
                            const ProgressCallback& progress, const std::function<void()>& whenPrepared)
{
    const double sampleRate = input.getSampleRate();
    HostedProcessor host (processor, settings, sampleRate, sidechain != nullptr, whenPrepared);

    RenderResult result;
    const juce::int64 inputLength = input.getLength();
    result.inputSamples = inputLength;

    const bool automaticTail = ! settings.tailSeconds.has_value();
    const double tailLimitSeconds = automaticTail ? processor.getTailLengthSeconds() : *settings.tailSeconds;
    const auto tailLimit = static_cast<juce::int64> (std::llround (tailLimitSeconds * sampleRate));

    // The output lines up with the input: the processor runs `latency` frames longer and its first
    // `latency` frames, which come before the input's first, are left out.
    const auto latency = static_cast<juce::int64> (std::max (0, processor.getLatencySamples()));
    const auto end = latency + inputLength + tailLimit;

    // The automatic tail is held back until it has stayed quiet for the hold time, then written up to its
    // last audible sample: the file ends where the sound ends.
    const auto threshold = juce::Decibels::decibelsToGain (tailThresholdDb);
    const auto hold = static_cast<juce::int64> (std::llround (tailHoldSeconds * sampleRate));
    juce::AudioBuffer<float> heldTail (
        2, automaticTail ? static_cast<int> (std::max<juce::int64> (1, tailLimit)) : 0);
    juce::int64 audibleTailEnd = 0; // automatic tail: samples after the input up to the last audible one

    // Blocks keep one grid from the first sample to the last, as in a host that plays the file and then
    // silence: the input's last block is filled up with silence rather than cut short.
    juce::int64 position = 0;
    while (position < end)
    {
        const int n = static_cast<int> (std::min<juce::int64> (host.getBlockSize(), end - position));
        input.read (host.left(), host.right(), position, n);
        if (sidechain != nullptr && host.sidechainLeft() != nullptr)
            sidechain->read (host.sidechainLeft(), host.sidechainRight(), position, n);
        host.process (position, n);

        // out[skip] is the output's sample `aligned`, in line with the input's.
        const int skip = static_cast<int> (std::clamp<juce::int64> (latency - position, 0, n));
        const auto aligned = position + skip - latency;
        const float* out[] = { host.output()[0] + skip, host.output()[1] + skip };
        const int kept = n - skip;
        const int fromInput = static_cast<int> (std::clamp<juce::int64> (inputLength - aligned, 0, kept));
        const int intoTail = kept - fromInput;
        const auto tailStart =
            std::max<juce::int64> (0, aligned - inputLength); // tail index of out[fromInput]

        if (fromInput > 0)
            sink (out, fromInput);

        if (intoTail > 0 && ! automaticTail)
        {
            const float* tailPart[] = { out[0] + fromInput, out[1] + fromInput };
            sink (tailPart, intoTail);
        }
        else if (intoTail > 0)
        {
            heldTail.copyFrom (0, static_cast<int> (tailStart), out[0] + fromInput, intoTail);
            heldTail.copyFrom (1, static_cast<int> (tailStart), out[1] + fromInput, intoTail);
            const int loud = lastLoudSample (out[0] + fromInput, out[1] + fromInput, intoTail, threshold);
            if (loud >= 0)
                audibleTailEnd = tailStart + loud + 1;
        }

        if (kept > 0)
            result.peak = juce::jmax (result.peak, peakOf (out, kept));
        position += n;
        if (progress)
            progress (static_cast<double> (position) / static_cast<double> (std::max<juce::int64> (1, end)));

        const auto tailRendered = position - latency - inputLength;
        if (automaticTail && tailRendered > 0 && tailRendered - audibleTailEnd >= hold)
            break;
    }

    if (automaticTail)
    {
        result.tailSamples = audibleTailEnd;
        if (audibleTailEnd > 0)
            sink (heldTail.getArrayOfReadPointers(), static_cast<int> (audibleTailEnd));
    }
    else
    {
        result.tailSamples = tailLimit;
    }

    if (progress)
        progress (1.0);
    return result;
}
} // namespace render
