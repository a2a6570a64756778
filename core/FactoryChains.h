#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

class DravixFxProcessor;

// The chains that come with the plug-in: finished racks for named uses, kept as one table in the code and
// written into the chain folder's "Factory" sub-folder by the same writer as the user's own chains.
namespace dvx
{
// One parameter a factory chain sets: a plain value (decibels, hertz, seconds, 0..1, a switch as 0 or 1),
// or a choice by its item text. Every parameter a chain does not name keeps its catalogue default.
struct FactorySetting
{
    FactorySetting (const char* idToSet, float plainValue)
        : id (idToSet)
        , value (plainValue)
    {
    }

    FactorySetting (const char* idToSet, const char* choiceItem)
        : id (idToSet)
        , item (choiceItem)
    {
    }

    const char* id;
    float value = 0.0f;
    const char* item = nullptr;
};

struct FactoryChain
{
    const char* name;  // also the file name, without ".dvxchain"
    const char* use;   // one line on what it is for
    const char* order; // the module order as a chain file writes it; empty for the standard order
    std::vector<FactorySetting> settings;
};

// The factory chains, in the order they are listed. Built once on first use, shared read-only.
const std::vector<FactoryChain>& factoryChains();

// The factory chain of that name (case does not count, as in a Windows file name), or null.
const FactoryChain* findFactoryChain (const juce::String& name);

// A setting's plain value: the number, or the index of its item in the parameter's choices. Empty when the
// id is no parameter or the item is none of its choices.
std::optional<float> plainValueOf (const FactorySetting& setting);

// The chain as a state tree, in the layout a saved chain has: root "PARAMS" with an empty "ir" (the
// built-in hall) and the "order", one "PARAM" per catalogue entry in catalogue order, each value stored as
// the processor stores it, so that loading the file and saving it again gives the same bytes.
std::unique_ptr<juce::XmlElement> factoryChainXml (const FactoryChain& chain);

// Applies a factory chain as a chain file is applied: one undo step, the history not reset.
void applyFactoryChain (DravixFxProcessor& processor, const FactoryChain& chain);

// The "Factory" sub-folder of the chain folder; empty when the Documents folder is unknown.
juce::File factoryChainFolder();

// Writes every factory chain that has no file of its name in the folder (created when missing). A file that
// is there, the user's or an earlier copy, is never replaced. Returns how many were written; a folder or
// file that cannot be written is skipped without a word.
int writeMissingFactoryChains (const juce::File& folder);

// What the load dialog does before it opens, once in the life of a plug-in instance: the factory chains
// the chain folder lacks are written to its "Factory" sub-folder. Message thread.
void offerFactoryChains (DravixFxProcessor& processor);
} // namespace dvx
