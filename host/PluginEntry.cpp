#include "../core/DravixFxProcessor.h"

// The one entry through which every format layer gets a processor; the caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DravixFxProcessor(); }
