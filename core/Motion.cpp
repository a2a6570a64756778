#include "Motion.h"

#include "../dsp/PortableSine.h"

#include <algorithm>

namespace dvx
{
namespace
{
// Quarter notes per cycle, by `mod_rate` item: 8, 4, 2 and 1 bars, straight notes, triplets, dotted.
constexpr float cycleLengths[motion::numRates] = {
    32.0f, 16.0f,  8.0f,        4.0f,        2.0f,        1.0f, 0.5f,
    0.25f, 0.125f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.5f, 0.75f,
};

constexpr double twoPi = 6.283185307179586476925286766559;

float clampTo (float value, float low, float high) noexcept { return std::min (std::max (value, low), high); }
} // namespace

float lfoCycleLength (int rateIndex) noexcept
{
    return cycleLengths[std::min (std::max (rateIndex, 0), motion::numRates - 1)];
}

float lfoValue (double position, int rateIndex) noexcept
{
    const double phase = signedFraction (position / static_cast<double> (lfoCycleLength (rateIndex)));
    return portableSine (static_cast<float> (twoPi * phase));
}

float followerCoefficient (int subBlockLength, double sampleRate) noexcept
{
    // At 48 kHz and 32 samples this is exp (-32 / 5760), about 0.9945 per sub-block.
    return std::exp (-static_cast<float> (subBlockLength) / static_cast<float> (sampleRate * 0.12));
}

float duckReleaseCoefficient (float duckRelease, double sampleRate) noexcept
{
    const double samples = static_cast<double> (std::max (duckRelease, 0.03f)) * sampleRate;
    return std::exp (-1.0f / static_cast<float> (samples));
}

int subBlockLength (const ParamBlock& params, int preparedBlockSize) noexcept
{
    const bool active = choiceIndex (params.modSrc) > motion::off || isOn (params.duckOn);
    return active ? motion::modulatedSubBlock : preparedBlockSize;
}

float motionValue (const ParamBlock& params, const MotionInput& in, float followerCoef,
                   float& follower) noexcept
{
    const int source = choiceIndex (params.modSrc);
    // Leaving here keeps the follower frozen, so a later Envelope or Sidechain choice continues
    // from its old value.
    if (source <= motion::off)
        return 0.0f;

    float u;
    if (source == motion::lfo)
    {
        u = lfoValue (in.position, choiceIndex (params.modRate));
    }
    else
    {
        const float level = source == motion::envelope ? in.inputPeak : in.sidechainPeak;
        // Both level sources share this one follower. With follower 0.5, coefficient 0.9945 and
        // level 0.3 it falls to about 0.497, and u becomes 0.994: a peak of 0.5 already gives full
        // movement.
        follower = std::max (followerCoef * follower, level);
        u = clampTo (2.0f * follower, 0.0f, 1.0f);
    }
    return u * params.modDepth;
}

float applyMotionTarget (RackParams& frame, int target, float m) noexcept
{
    // Each case adds to the value already in the frame, so the caller must start every sub-block
    // from unmodulated values or the offsets pile up.
    switch (target)
    {
        case motion::distortionDrive:
            frame.distDrive = clampTo (frame.distDrive + m, 0.0f, 1.0f);
            break;
        case motion::shifterAmount:
            frame.shiftAmt = clampTo (frame.shiftAmt + m, 0.0f, 1.0f);
            break;
        case motion::chorusMix:
            frame.chorMix = clampTo (frame.chorMix + m, 0.0f, 1.0f);
            break;
        case motion::phaserMix:
            frame.phasMix = clampTo (frame.phasMix + m, 0.0f, 1.0f);
            break;
        case motion::delayMix:
            frame.dlyMix = clampTo (frame.dlyMix + m, 0.0f, 1.0f);
            break;
        case motion::delayFeedback:
            frame.dlyFb = clampTo (frame.dlyFb + 0.98f * m, 0.0f, 0.98f);
            break;
        case motion::reverbMix:
            frame.revMix = clampTo (frame.revMix + m, 0.0f, 1.0f);
            break;
        case motion::reverbSize:
            frame.revSize = clampTo (frame.revSize + m, 0.0f, 1.0f);
            break;
        case motion::eqHigh:
            // The factor 36 spans the whole range: from 0 dB, m = 0.25 gives +9 dB.
            frame.eqHigh = clampTo (frame.eqHigh + 36.0f * m, -18.0f, 18.0f);
            break;
        case motion::stereoWidth:
            frame.utilWidth = clampTo (frame.utilWidth + 2.0f * m, 0.0f, 2.0f);
            break;
        case motion::lowPass:
            // Five octaves either way; a downward sweep is heard even with the Utility switched off.
            frame.utilLp = clampTo (frame.utilLp * std::exp2 (5.0f * m), 500.0f, 20000.0f);
            if (m < 0.0f && frame.utilOn < 0.5f)
                frame.utilOn = 1.0f;
            break;
        case motion::volume:
            return clampTo (1.0f + m, 0.0f, 2.0f);
        default:
            break;
    }
    return 1.0f;
}

float applyMotion (RackParams& frame, const ParamBlock& params, const MotionInput& in, float followerCoef,
                   float& follower) noexcept
{
    if (choiceIndex (params.modSrc) <= motion::off)
        return 1.0f;

    const float m = motionValue (params, in, followerCoef, follower);
    return applyMotionTarget (frame, choiceIndex (params.modTarget), m);
}

DuckSubBlock duckSubBlock (const ParamBlock& params, double position, double beatsPerSample,
                           float sidechainPeak, bool sidechainAvailable, float releaseCoef,
                           float volume) noexcept
{
    DuckSubBlock d;
    d.position = position;
    d.beatsPerSample = beatsPerSample;
    d.everyBeat = choiceIndex (params.duckSrc) != 0;
    // A peak of one third already triggers fully, while 0.2 gives 0.6.
    d.sidechainTrigger = sidechainAvailable ? clampTo (3.0f * sidechainPeak, 0.0f, 1.0f) : 0.0f;
    d.releaseCoef = releaseCoef;
    d.amount = params.duckAmt;
    d.volume = volume;
    return d;
}
} // namespace dvx
