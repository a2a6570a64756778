#pragma once

#include "../dsp/RackParams.h"

#include <cstring>

// The processor's per-block copy of all 61 parameter values, in plain units, each at the byte offset of
// its catalogue entry. The first 51 floats are the rack frame.
struct ParamBlock
{
    RackParams rack;
    float input, output;
    float modSrc, modRate, modDepth, modTarget;
    float duckOn, duckSrc, duckAmt, duckRel;

    static constexpr int numValues = 61;
};

static_assert (sizeof (ParamBlock) == ParamBlock::numValues * sizeof (float),
               "ParamBlock must be 61 packed floats");
static_assert (offsetof (ParamBlock, input) == 204 && offsetof (ParamBlock, duckRel) == 240,
               "processor values follow the rack frame at offsets 204 to 240");

// Writes a plain value at a catalogue entry's byte offset.
inline void setBlockValue (ParamBlock& block, int blockOffset, float value) noexcept
{
    std::memcpy (reinterpret_cast<char*> (&block) + blockOffset, &value, sizeof (float));
}

// The block a new instance would hand the rack before any change: every value at its catalogue default.
ParamBlock defaultParamBlock();
