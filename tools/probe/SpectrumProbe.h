#pragma once

#include <vector>

// What a periodic tone's spectrum holds beside its harmonics: the measure of folded (aliased) tones a
// shaper leaves. The spectrum is taken through a 7-term Blackman-Harris window (side lobes below -180 dB)
// with four times zero padding, so a component 100 dB under its neighbour still shows at its own level.
namespace probe
{
struct ToneReport
{
    double strongestDb = -300.0;    // the strongest component, dB re full-scale sine amplitude
    double largestOtherDb = -300.0; // the largest component away from every harmonic and DC, re the strongest
    double largestOtherHz = 0.0;    // where it lies
    std::vector<double> harmonicsDb; // harmonic 1, 2, ... below half the rate: dB re full-scale amplitude
};

// Analyses numSamples samples of a tone of the given fundamental. Components within a few bins of a
// multiple of the fundamental (DC included) count as harmonics; everything else up to half the rate counts
// as folded. numSamples should be a power of two (a shorter tail is left out).
ToneReport analyseTone (const float* samples, int numSamples, double sampleRate, double fundamental);

// The windowed amplitude of the component at one frequency (a single-bin transform at exactly that
// frequency, so no scalloping), re a full-scale amplitude of 1.
double componentAmplitude (const float* samples, int numSamples, double sampleRate, double frequency);
} // namespace probe
