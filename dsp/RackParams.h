#pragma once

#include <cstddef>

// The frame of rack values handed to every module call: 51 plain values in catalogue order, field i at
// byte offset 4 * i. Switches read as on above 0.5; choices hold their item index as a float and are
// truncated toward zero by the module that reads them.
struct RackParams
{
    float distOn, distMode, distDrive, distTone, distMix;
    float shiftOn, shiftMode, shiftAmt, shiftMix;
    float chorOn, chorRate, chorDepth, chorMix;
    float phasOn, phasRate, phasDepth, phasFb, phasMix;
    float dlyOn, dlyMode, dlyTime, dlyFb, dlyTone, dlyMix;
    float revOn, revType, revSize, revDamp, revWidth, revMix;
    float eqOn, eqLow, eqMid, eqMidf, eqHigh;
    float compOn, compMode, compThresh, compRatio, compAmt, compAtk, compRel, compGain;
    float utilOn, utilGain, utilPan, utilWidth, utilMono, utilHp, utilLp, utilMs;

    static constexpr int numValues = 51;
};

static_assert (sizeof (RackParams) == RackParams::numValues * sizeof (float),
               "RackParams must be 51 packed floats");
static_assert (offsetof (RackParams, utilMs) == 200, "the last rack value sits at byte offset 200");

namespace dvx
{
inline bool isOn (float switchValue) noexcept { return switchValue > 0.5f; }
inline int choiceIndex (float choiceValue) noexcept { return static_cast<int> (choiceValue); }
} // namespace dvx
