#pragma once

#include "core/DravixFxProcessor.h"

namespace render
{
// Returns once the convolution reverb plays the impulse response last asked for, so that a render never
// starts on the previous response. Call it after prepareToPlay, on the thread that renders.
void waitForImpulseResponse (DravixFxProcessor& processor);
} // namespace render
