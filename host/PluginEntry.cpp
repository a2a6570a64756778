#include "../core/DravixFxProcessor.h"
#include "StandaloneSignals.h"

// The one entry through which every format layer gets a processor; the caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        dvx::quitCleanlyWhenTheSessionEnds();

    return new DravixFxProcessor();
}
