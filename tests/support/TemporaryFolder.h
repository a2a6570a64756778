#pragma once

#include <juce_core/juce_core.h>

// A fresh folder of its own under the system's temporary folder (tests run in parallel), removed with
// everything in it when the test ends.
struct TemporaryFolder
{
    explicit TemporaryFolder (const juce::String& prefix = "ostrel-test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File folder;
};
