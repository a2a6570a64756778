#pragma once

#include "core/DravixFxProcessor.h"

#include <gtest/gtest.h>

namespace testing_support
{
// Whether two processors hold the same settings: switches and choices on the same item, continuous
// parameters within the precision a parameter's normalised value has.
inline void expectSameSettings (DravixFxProcessor& a, DravixFxProcessor& b)
{
    for (const auto& spec : fxCatalogue().entries())
    {
        auto* pa = a.parameters.getParameter (spec.id);
        auto* pb = b.parameters.getParameter (spec.id);
        ASSERT_TRUE (pa != nullptr && pb != nullptr) << spec.id;
        if (pa->isDiscrete())
            EXPECT_EQ (a.parameters.getRawParameterValue (spec.id)->load(),
                       b.parameters.getRawParameterValue (spec.id)->load())
                << spec.id;
        else
            EXPECT_NEAR (pa->getValue(), pb->getValue(), 1.0e-6f) << spec.id;
    }
}
} // namespace testing_support
