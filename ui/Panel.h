#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvx::ui
{
// The titled plate drawn behind a group of controls. It never takes mouse clicks, so a click on its
// background falls through to the editor behind it.
class Panel : public juce::Component
{
public:
    explicit Panel (const juce::String& title);
    ~Panel() override;

    void paint (juce::Graphics&) override;

    // The title chip's font, its bounds for a panel of the given size, and the text shown in it: the title
    // in capitals, shortened with an ellipsis when it is wider than maxWidth.
    static juce::Font titleFont();
    static juce::Rectangle<float> chipBounds (const juce::String& title, int width, int height);
    static juce::String fittedTitle (const juce::String& title, float maxWidth);

    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
} // namespace dvx::ui
