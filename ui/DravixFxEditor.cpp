#include "../core/DravixFxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessorEditor* DravixFxProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
