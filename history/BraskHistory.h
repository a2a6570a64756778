#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dvx
{
// Undo/redo of parameter edits and the two compare slots. Knows only the processor's parameter list.
class BraskHistory
{
public:
    explicit BraskHistory (juce::AudioProcessor& owner)
        : processor (owner)
    {
    }

    void reset() {}
    void requestReset() {}

private:
    juce::AudioProcessor& processor;
};
} // namespace dvx
