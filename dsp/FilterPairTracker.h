#pragma once

#include "FourLanes.h"

namespace dvx
{
// Two trapezoidal state-variable filters in series, the second fed the first's high-pass output or the plain
// input, carried through a stretch of input that nobody hears: only their memories matter, so that a
// filter switched on later carries on as if it had run all along. The pair is one linear system of four
// memories per channel, stepped here eight frames at a time (the eight-frame step worked out once per
// design), so the memories take two short chains of steps per eight frames instead of sixteen long ones.
// The memories come out as the frame-by-frame filters would leave them, within rounding.
class FilterPairTracker
{
public:
    // A filter's coefficients, as the state-variable design gives them.
    struct Coefficients
    {
        float a1, a2, a3, k;
    };

    // Works out the steps for these filters; secondTakesHighPass feeds the second the first's high-pass
    // output instead of the input.
    void design (const Coefficients& first, const Coefficients& second, bool secondTakesHighPass) noexcept;

    // Memories of one channel: the first filter's ic1, ic2, then the second's.
    struct Memories
    {
        float m[4];
    };

    // Carries both channels' memories through numSamples frames of input.
    void run (Memories& left, Memories& right, const float* inL, const float* inR,
              int numSamples) const noexcept;

private:
    static constexpr int framesPerStep = 8;

    // Column c of the eight-frame step and of the one-frame step: where memory c goes.
    FourLanes stepOf8[4], stepOf1[4];
    // What frame j of an eight-frame stretch adds to the memories at its end, per unit of input; and the
    // same for one frame.
    FourLanes inputOf8[framesPerStep], inputOf1;
};
} // namespace dvx
