#pragma once

// The tape delay's frames: echoes read at a time the wow stretches, written back saturated. Built for plain
// x86-64 and for AVX2, the one this CPU runs chosen once at run time; either gives the same floats.
namespace dvx::delay
{
// The tape mode's settings for a call, its lines and its running values (carried on from call to call).
struct TapeRun
{
    float target, toneStep, fb, mix, dryLoss;
    double wowIncrement;
    float* lineL;
    float* lineR;
    int size;
    float current, toneL, toneR;
    double phase;
    int write;
};

// Processes both channels in place and leaves the running values in t where the next call takes them up.
void runTapeFrames (TapeRun& t, float* left, float* right, int numSamples) noexcept;
} // namespace dvx::delay
