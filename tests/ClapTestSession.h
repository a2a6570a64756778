#pragma once

// One CLAP plug-in instance driven through the ABI, beside helpers that give the directly driven
// processor the same settings and blocks.

#include "ClapTestHost.h"
#include "core/ParamCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace clap_test
{
constexpr const char pluginId[] = "com.braskaudio.dravixfx";

// A plain value for one catalogue parameter.
struct Setting
{
    const char* id;
    float plain;
};

// The value a CLAP host uses for a plain value: normalised for continuous parameters, the step itself
// for choices, switches and integers.
double hostValueFor (const juce::String& id, float plain);

class ClapSession
{
public:
    ClapSession (const clap_plugin_factory_t& factory, TestHost& host);
    ~ClapSession();

    bool isReady() const noexcept { return plugin != nullptr && initialised; }
    const clap_plugin_t* get() const noexcept { return plugin; }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // The host id of the catalogue entry `id`.
    clap_id idOf (const juce::String& id) const;
    double valueOf (const juce::String& id) const;

    // Settings through a parameter flush (inactive: main thread; active: before the next block).
    void apply (const std::vector<Setting>& settings, OutputEvents* out = nullptr);

    // One block through process: `audio` is the main input and receives the output. Separate output
    // buffers unless `inPlace`; a silent sidechain unless one is given.
    clap_process_status process (juce::AudioBuffer<float>& audio, const clap_event_transport_t* transport,
                                 const InputEvents* in = nullptr, OutputEvents* out = nullptr,
                                 const juce::AudioBuffer<float>* sidechain = nullptr, bool inPlace = false);

    std::vector<uint8_t> save (size_t chunk = SIZE_MAX) const;
    bool load (std::vector<uint8_t> bytes, size_t chunk = SIZE_MAX);

    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;

private:
    TestHost& host;
    const clap_plugin_t* plugin = nullptr;
    bool initialised = false;
    bool active = false;
    int64_t steadyTime = 0;
};

// A stereo sine with the right channel a quarter period behind the left.
juce::AudioBuffer<float> makeSine (int numSamples, double sampleRate, double frequency, float amplitude,
                                   int startSample = 0);

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace clap_test
