#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace render
{
// A play head that plays from position 0 at a fixed tempo in 4/4; the render loop moves it per block.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpmToUse, double sampleRateToUse)
        : bpm (bpmToUse)
        , sampleRate (sampleRateToUse)
    {
    }

    void setSamplePosition (juce::int64 newPosition) noexcept { position = newPosition; }
    juce::Optional<PositionInfo> getPosition() const override;

    // Quarter notes at a sample position: samples x bpm / 60 / sampleRate.
    static double ppqAt (juce::int64 samplePosition, double bpm, double sampleRate) noexcept
    {
        return static_cast<double> (samplePosition) * bpm / 60.0 / sampleRate;
    }

private:
    double bpm, sampleRate;
    juce::int64 position = 0;
};

// Where a render's samples come from. Reads past the end give silence.
class SignalSource
{
public:
    virtual ~SignalSource() = default;
    virtual juce::int64 getLength() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int getNumChannels() const = 0;

    // Fills left and right with samples [start, start + numSamples); a mono source fills both.
    virtual void read (float* left, float* right, juce::int64 start, int numSamples) = 0;
};

// An audio file, read block by block.
class ReaderSource : public SignalSource
{
public:
    ReaderSource (std::unique_ptr<juce::AudioFormatReader> readerToUse, const juce::String& roleName);

    juce::int64 getLength() const override { return reader->lengthInSamples; }
    double getSampleRate() const override { return reader->sampleRate; }
    int getNumChannels() const override { return static_cast<int> (reader->numChannels); }
    void read (float* left, float* right, juce::int64 start, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String role;
};

// Samples held in memory (the demo loop, tests).
class BufferSource : public SignalSource
{
public:
    BufferSource (juce::AudioBuffer<float> samples, double sampleRateOfSamples)
        : buffer (std::move (samples))
        , sampleRate (sampleRateOfSamples)
    {
    }

    juce::int64 getLength() const override { return buffer.getNumSamples(); }
    double getSampleRate() const override { return sampleRate; }
    int getNumChannels() const override { return buffer.getNumChannels(); }
    void read (float* left, float* right, juce::int64 start, int numSamples) override;

private:
    juce::AudioBuffer<float> buffer;
    double sampleRate;
};

struct RenderSettings
{
    double bpm = 128.0;
    int blockSize = 512;
    std::optional<double> tailSeconds; // none: until the output stays below -90 dBFS for a second
};

struct RenderResult
{
    juce::int64 inputSamples = 0;
    juce::int64 tailSamples = 0; // written after the input's end
    float peak = 0.0f;           // largest absolute output sample
};

// Receives the output, two channels at a time, in order.
using SampleSink = std::function<void (const float* const* channels, int numSamples)>;
// Told the share of the work done so far, 0 to 1.
using ProgressCallback = std::function<void (double fraction)>;

// Runs a configured processor over the input the way a host does: prepares it at the input's rate with
// the block size (then calls whenPrepared), plays from position 0 at the tempo, hands it the input (and the
// sidechain, when given, on an enabled stereo sidechain bus) block by block, then renders the tail (up to
// the processor's tail length when automatic). Runs on the message thread.
RenderResult renderThrough (juce::AudioProcessor& processor, SignalSource& input, SignalSource* sidechain,
                            const RenderSettings& settings, const SampleSink& sink,
                            const ProgressCallback& progress, const std::function<void()>& whenPrepared = {});

// The automatic tail: it ends once the output has stayed below this level for holdSeconds.
constexpr float tailThresholdDb = -90.0f;
constexpr double tailHoldSeconds = 1.0;
} // namespace render
