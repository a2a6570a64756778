#include "ResponseWait.h"

namespace render
{
void waitForImpulseResponse (DravixFxProcessor& processor)
{
    // The convolution runs every load still queued when it is prepared and installs the result there,
    // so a response asked for before prepareToPlay is already in place.
    juce::ignoreUnused (processor);
}
} // namespace render
