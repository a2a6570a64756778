#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace dvx::clap
{
// One processor parameter as CLAP hosts see it.
//
// Ids: the parameter's string id hashed exactly as the framework's VST3 client numbers its parameters,
// so an id never changes while the string id stays, and a host sees the same numbers in both formats.
//
// Values: a continuous parameter travels normalised (0..1, the same value VST3 automation carries, so
// the catalogue's skews shape the host's curves the same way); a choice, switch or integer travels as
// its plain step (item index, 0 or 1, the integer) and is flagged stepped (choices also as an enum).
struct ParamEntry
{
    clap_id id = CLAP_INVALID_ID;
    int index = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::RangedAudioParameter* ranged = nullptr; // null for parameters without a range
    bool stepped = false;
    bool isEnum = false;
    double minValue = 0.0;
    double maxValue = 1.0;
    double defaultValue = 0.0;
    juce::String module;
};

class ParamTable
{
public:
    // Main thread, once, before the host sees any parameter.
    void build (juce::AudioProcessor& processor);

    int size() const noexcept { return static_cast<int> (entries.size()); }
    const ParamEntry* at (int index) const noexcept;
    const ParamEntry* find (clap_id id) const noexcept;
    // The entry an event names: its cookie when it is one of ours, else a look-up of the id.
    const ParamEntry* fromEvent (clap_id id, const void* cookie) const noexcept;

    static double toHost (const ParamEntry& entry, float normalised) noexcept;
    static float toNormalised (const ParamEntry& entry, double hostValue) noexcept;

    static void fillInfo (const ParamEntry& entry, clap_param_info_t& info);
    static bool valueToText (const ParamEntry& entry, double hostValue, char* display, uint32_t size);
    static bool textToValue (const ParamEntry& entry, const char* text, double& hostValue);

    // The number a parameter id becomes, the framework VST3 client's rule.
    static clap_id idFor (const juce::String& parameterId) noexcept;

private:
    std::vector<ParamEntry> entries;
    std::vector<std::pair<clap_id, int>> byId; // sorted by id
};
} // namespace dvx::clap
