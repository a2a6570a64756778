#pragma once

#include "../dsp/EffectRack.h"
#include "../history/BraskHistory.h"
#include "../link/BraskLink.h"
#include "ParamBlock.h"
#include "ParamCatalogue.h"
#include "ViewChangeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// The plug-in's audio processor: owns the parameter tree, the history, the link and the effect rack, and
// drives every host block through input gain, MOTION, the rack, DUCK, output gain and the clip.
class DravixFxProcessor : public juce::AudioProcessor
{
public:
    DravixFxProcessor();
    ~DravixFxProcessor() override;

    const juce::String getName() const override { return "Ostrel FX"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 10.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override; // defined beside the editor
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and the format validators list the one program by name, and refuse an empty one.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The one door for host state, taken by every format: the framework's wrapper read by its rules and
    // the XML through the guarded reader. True only when the state was applied.
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sets a parameter from a plain value and notifies the host; unknown ids are ignored.
    void setParameterPlain (const juce::String& id, float plainValue);

    // The distortion's quality, kept in the state tree's root as "quality" ("high"; absent or anything else is
    // Standard). Not a host parameter, so undo and A/B leave it alone. Message thread, or the thread a host
    // restores state on. High delays the whole output by DistortionModule::highQualityLatency frames, whatever
    // the module's switch and mode, and reports that latency to the host while it is on.
    void setHighQuality (bool high);
    bool isHighQuality() const noexcept { return rack.distortion.isHighQuality(); }

    // The state tree (parameters, module order, impulse-response path, quality) as XML; null if the tree is
    // invalid.
    std::unique_ptr<juce::XmlElement> createStateXml();
    void applyState (const juce::ValueTree& tree);
    void applyOrderString (const juce::String& text);

    // Read by tests: the plug-in's own musical clock, in quarter notes. Audio thread.
    double getSongPosition() const noexcept { return songPosition; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    // Read by tests: MOTION's follower, DUCK's envelope and the sub-block length of the last block.
    float getMotionFollower() const noexcept { return motionFollower; }
    float getDuckEnvelope() const noexcept { return duckEnvelope; }
    int getLastSubBlockLength() const noexcept { return lastSubBlockLength; }

    juce::AudioProcessorValueTreeState parameters;
    dvx::BraskHistory history;
    dvx::BraskLink link;
    EffectRack rack;
    juce::String irPath; // message thread
    // Whether this instance has offered the factory chains to the chain folder yet (dvx::offerFactoryChains).
    bool factoryChainsOffered = false; // message thread
    // Sent whenever a restore or a chain load may have changed the module order or the impulse response.
    dvx::ViewChangeSignal viewChanged;

private:
    struct Transport
    {
        double bpm = 128.0;
        double ppqPosition = 0.0;
        bool playing = false;
    };

    static BusesProperties busLayout();
    void applyQuality (bool high);
    Transport readTransport() const;
    void bindBlockSources();
    void refreshParamBlock() noexcept;

    const ParamCatalogue* catalogue = nullptr;
    std::vector<std::atomic<float>*> rawValues; // bound once in the constructor, read by the audio thread
    // The value behind each float of the block, by its place there (from rawValues and the entries'
    // offsets); a place no bound entry fills reads unboundValue, which stays 0. Bound in the constructor.
    std::array<const std::atomic<float>*, ParamBlock::numValues> blockSources {};
    std::atomic<float> unboundValue { 0.0f };

    // Audio thread only.
    ParamBlock paramBlock {};
    int preparedBlockSize = 512;
    double songPosition = 0.0;
    float motionFollower = 0.0f;
    float duckEnvelope = 0.0f;
    int lastSubBlockLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravixFxProcessor)
};
