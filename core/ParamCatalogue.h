#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

enum class ParamKind
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Choice = 3
};

// One parameter: what the host sees (id, name, range, default), what the editor shows (label, tooltip,
// kind) and where the processor keeps its value (blockOffset into the ParamBlock).
struct ParamSpec
{
    juce::String id;
    juce::String name;
    juce::String label;
    juce::String tooltip;
    juce::String section;
    ParamKind kind = ParamKind::Float;
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    juce::StringArray choices;
    int blockOffset = 0;
};

class ParamCatalogue
{
public:
    const std::vector<ParamSpec>& entries() const noexcept { return specs; }
    int size() const noexcept { return static_cast<int> (specs.size()); }
    const ParamSpec& operator[] (int index) const { return specs[static_cast<size_t> (index)]; }

    // Entry index for a host id, or -1.
    int indexOf (const juce::String& id) const;

    // Returns nullptr when the catalogue has no entry with that id.
    const ParamSpec* find (const juce::String& id) const;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() const;

private:
    friend class CatalogueBuilder;

    std::vector<ParamSpec> specs;
    std::map<juce::String, int> indexById;
};

// Fills a catalogue section by section; the prefix, section name and base offset apply to every
// entry added until they are changed.
class CatalogueBuilder
{
public:
    explicit CatalogueBuilder (ParamCatalogue& target)
        : catalogue (&target)
    {
    }

    void setIdPrefix (const juce::String& prefix) { idPrefix = prefix; }
    void setSection (const juce::String& name) { sectionName = name; }
    void setBaseOffset (int offset) { baseOffset = offset; }

    // Entries without a centre of their own pass -1 as skewCentre; see applySkewRule.
    void addFloat (int offset, const juce::String& id, const juce::String& name, const juce::String& label,
                   float min, float max, float defaultValue, const juce::String& tooltip,
                   float skewCentre = -1.0f, bool modulatable = false);
    void addInt (int offset, const juce::String& id, const juce::String& name, const juce::String& label,
                 int min, int max, int defaultValue, const juce::String& tooltip, bool modulatable = false);
    void addBool (int offset, const juce::String& id, const juce::String& name, const juce::String& label,
                  bool defaultOn, const juce::String& tooltip);
    void addChoice (int offset, const juce::String& id, const juce::String& name, const juce::String& label,
                    const juce::StringArray& choices, int defaultIndex, const juce::String& tooltip);

private:
    ParamSpec& addCommon (int offset, const juce::String& id, const juce::String& name,
                          const juce::String& label, const juce::String& tooltip);

    ParamCatalogue* catalogue;
    int baseOffset = 0;
    juce::String idPrefix;
    juce::String sectionName;
};

// The 51 rack entries, offsets 0 to 200.
void addRackSection (CatalogueBuilder& builder);

// The plug-in's catalogue, built once on first use and shared read-only by every instance.
const ParamCatalogue& fxCatalogue();
