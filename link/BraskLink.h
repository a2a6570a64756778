#pragma once

#include <juce_events/juce_events.h>

namespace dvx
{
// Announces this instance in the shared membership file and reads the other live members.
class BraskLink
{
public:
    explicit BraskLink (const juce::String& name)
        : pluginName (name)
    {
    }

private:
    juce::String pluginName;
};
} // namespace dvx
