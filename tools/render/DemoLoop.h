#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
// The built-in demo: four bars at 128 BPM of a pitched-down sine kick on every beat, sixteenth-note
// noise hats with accented off-beats and a detuned saw chord per bar (Am7, Fmaj7, C, G), stereo, peaking
// at -2 dBFS. Made in code from fixed seeds, so every call returns the same samples.
juce::AudioBuffer<float> synthesiseDemoLoop (double sampleRate = 48000.0);

constexpr double demoBpm = 128.0;
constexpr int demoBars = 4;
} // namespace render
