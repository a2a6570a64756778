#pragma once

#include "core/DravixFxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testing_support
{
// A play head whose position a test sets directly.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    void set (double bpm, double ppq, bool playing)
    {
        hasPosition = true;
        info = {};
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
    }

    bool hasPosition = false;
    PositionInfo info;
};

// A processor prepared as a host would prepare it, with helpers to set plain values and run blocks.
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~ProcessorHarness() { processor.releaseResources(); }

    void set (const juce::String& id, float plainValue) { processor.setParameterPlain (id, plainValue); }

    // Every rack module off, unity gains: the plug-in passes audio through.
    void allModulesOff()
    {
        for (auto id : { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                         "fxM_rev_on", "fxM_eq_on", "fxM_comp_on", "fxM_util_on" })
            set (id, 0.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    DravixFxProcessor processor;
    FakePlayHead playHead;
};

inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// The processor's state as a host saves it, and restored as a host hands it back.
inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace testing_support
