#pragma once

#include "ParamBlock.h"

#include <cmath>

// MOTION and DUCK: the two movements around the effect rack. MOTION moves one value of the rack frame
// (or the output volume) once per sub-block; DUCK turns the output down per sample and lets it recover.
// Neither touches a parameter: they work on the local frame and on the processor's two envelope states.
// Everything here runs on the audio thread and is allocation-free.
namespace dvx
{
namespace motion
{
enum Source
{
    off = 0,
    lfo = 1,
    envelope = 2,
    sidechain = 3
};

enum Target
{
    distortionDrive = 0,
    shifterAmount,
    chorusMix,
    phaserMix,
    delayMix,
    delayFeedback,
    reverbMix,
    reverbSize,
    eqHigh,
    stereoWidth,
    lowPass,
    volume
};

constexpr int numRates = 14;
constexpr int modulatedSubBlock = 32; // samples per sub-block while MOTION or DUCK is active
} // namespace motion

// Quarter notes per LFO cycle for a `mod_rate` item; out-of-range items are clamped into 0..13.
float lfoCycleLength (int rateIndex) noexcept;

// The LFO at a song position in quarter notes: sin (2 pi x phase), phase keeping the position's sign.
float lfoValue (double position, int rateIndex) noexcept;

// Per-block coefficient of the MOTION follower: a fall with a time constant of 0.12 s, stepped once
// per sub-block of subBlockLength samples.
float followerCoefficient (int subBlockLength, double sampleRate) noexcept;

// Per-block, per-sample release coefficient of the DUCK envelope (time constant duck_rel, at least 30 ms).
float duckReleaseCoefficient (float duckRelease, double sampleRate) noexcept;

// Samples per sub-block: 32 while MOTION's source is not "Off" or DUCK is on, else the prepared size.
int subBlockLength (const ParamBlock& params, int preparedBlockSize) noexcept;

// What MOTION reads from the block driver for one sub-block.
struct MotionInput
{
    double position = 0.0;      // quarter notes at the sub-block's first sample
    float inputPeak = 0.0f;     // largest absolute main-input sample after the input gain
    float sidechainPeak = 0.0f; // largest absolute sidechain sample; 0 without a sidechain
};

// The modulation value m = u x depth for this sub-block. Steps the follower (rise to a new peak at once,
// fall by followerCoef) only when the source is Envelope or Sidechain. Returns 0 for source "Off".
float motionValue (const ParamBlock& params, const MotionInput& in, float followerCoef,
                   float& follower) noexcept;

// Adds m to the frame entry of the target, clamped to its range, and returns the output volume factor C
// (1 for every target but "Volume"). A downward low-pass sweep switches the Utility on in this frame.
float applyMotionTarget (RackParams& frame, int target, float m) noexcept;

// One sub-block of MOTION: modulates at most one frame entry and returns the volume factor C.
float applyMotion (RackParams& frame, const ParamBlock& params, const MotionInput& in, float followerCoef,
                   float& follower) noexcept;

// What DUCK needs for the samples of one sub-block.
struct DuckSubBlock
{
    double position = 0.0;         // quarter notes at the sub-block's first sample
    double beatsPerSample = 0.0;   // quarter notes per sample
    bool everyBeat = true;         // trigger source: every beat, else the sidechain
    float sidechainTrigger = 0.0f; // trigger from the sidechain peak, 0..1 (0 without a sidechain)
    float releaseCoef = 0.0f;
    float amount = 0.0f; // duck_amt
    float volume = 1.0f; // MOTION's volume factor C
};

// Sets up one sub-block of DUCK from the parameter block and the sub-block's measurements.
DuckSubBlock duckSubBlock (const ParamBlock& params, double position, double beatsPerSample,
                           float sidechainPeak, bool sidechainAvailable, float releaseCoef,
                           float volume) noexcept;

// fmod (x, 1.0) for a finite x: the fractional part with the sign of x. x - trunc (x) is exact in binary
// floating point, so this gives the same value as the library's fmod at a fraction of its cost.
inline double signedFraction (double x) noexcept { return x - std::trunc (x); }

// The gain for sample i of the sub-block (volume factor included); steps the DUCK envelope once. The
// envelope jumps to the trigger when the trigger reaches it and otherwise falls by the release
// coefficient, so a trigger that stays up holds the envelope flat.
inline float duckGain (const DuckSubBlock& d, int i, float& envelope) noexcept
{
    float trigger = d.sidechainTrigger;
    if (d.everyBeat)
    {
        // The remainder keeps the position's sign, so a count-in (negative positions) stays triggered.
        const double phase = signedFraction (d.position + i * d.beatsPerSample);
        trigger = phase < 0.02 ? 1.0f : 0.0f;
    }

    envelope = trigger >= envelope ? trigger : d.releaseCoef * envelope;
    return d.volume * (1.0f - envelope * d.amount);
}
} // namespace dvx
