#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvx
{
// Synthesises the convolution reverb's own response: 3.5 s of seeded, low-passed noise per channel with a
// 10 ms fade-in, a low-pass pole that rises over the first three seconds (so the tail darkens) and an
// exp(-2t) decay. Both channels draw from one generator, the left channel's numbers first, and the decay is
// computed with our own arithmetic (dvx::portableExp), so every run on every system
// gives the same numbers. Message thread; allocates.
juce::AudioBuffer<float> synthesiseBuiltInHall (double sampleRate);
} // namespace dvx
