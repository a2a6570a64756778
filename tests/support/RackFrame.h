#pragma once

#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/RackParams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace testing_support
{
// The rack frame a new instance hands its modules: every value at its catalogue default.
inline RackParams defaultRackFrame()
{
    auto block = defaultParamBlock();
    return block.rack;
}

// Runs a module over two whole channels in calls of at most blockSize samples.
template <typename Module>
void runModule (Module& module, std::vector<float>& left, std::vector<float>& right, const RackParams& p,
                int blockSize = 512)
{
    const int total = static_cast<int> (std::min (left.size(), right.size()));
    for (int start = 0; start < total; start += blockSize)
        module.process (left.data() + start, right.data() + start, std::min (blockSize, total - start), p);
}
} // namespace testing_support
