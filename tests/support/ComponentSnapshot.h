#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
// Paints a component and its children (with their looks) into a software ARGB image of its size times scale.
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

// Writes an image as PNG, replacing the file; false when it cannot be written.
bool writePng (const juce::Image& image, const juce::File& file);

// Where tests drop their PNG snapshots: the folder named by OSTREL_SNAPSHOT_DIR, or none (an invalid File)
// when the variable is unset, so ordinary runs write nothing.
juce::File snapshotDirectory();

// Writes the image as <name>.png into snapshotDirectory() when one is set; returns the file written, or an
// invalid File.
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);
} // namespace testing_support
