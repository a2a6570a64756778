#include "PrivateProfile.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

// The framework is initialised once for the whole run; the test thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const testing_support::PrivateProfile profile;
    if (profile.problem().isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", profile.problem().toRawUTF8());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
