#pragma once

#include "BraskHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace dvx
{
// The strip in the editor's header that works the history engine: UNDO, REDO, the compare slots A and B and
// a button that copies what is heard into the other slot. It owns no state: every refresh reads enable
// states, the selected slot and the copy label from the history. Message thread only.
class BraskHistoryBar : public juce::Component, public juce::Timer
{
public:
    static constexpr int refreshPeriodMs = 200;
    static constexpr int naturalWidth = 214;
    static constexpr int naturalHeight = 26;

    // The bar's own look, set on each of its buttons (the editor's look is not used here).
    struct Look : public juce::LookAndFeel_V4
    {
        static constexpr juce::uint32 barBackground = 0xd90c0d0f;
        static constexpr juce::uint32 separator = 0xff5c636b;
        static constexpr juce::uint32 faceNormal = 0xfff9fafb;
        static constexpr juce::uint32 faceOver = 0xffe3e6ea;
        static constexpr juce::uint32 facePressed = 0xffe7eaed; // faceOver made brighter by 0.2
        static constexpr juce::uint32 faceOn = 0xffff6a13;
        static constexpr juce::uint32 textOn = 0xff0c0d0f;
        static constexpr juce::uint32 textEnabled = 0xff1c1e22;
        static constexpr juce::uint32 textDisabled = 0x805f656d;

        static juce::Colour faceColour (const juce::Button&, bool highlighted, bool down);
        static juce::Colour textColour (const juce::Button&);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    explicit BraskHistoryBar (BraskHistory& historyToDrive);
    ~BraskHistoryBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Brings the buttons in line with the history: UNDO/REDO enabled as the stacks allow, the selected slot
    // toggled on, and "A>B" or "B>A" on the copy button.
    void refresh();

    int getSeparatorX() const noexcept { return separatorX; }

private:
    std::array<juce::TextButton*, 5> allButtons() noexcept;

    BraskHistory& history; // owned by the processor, outlives the bar
    Look look;

public:
    // Reachable by the editor's tests and snapshots; only the bar itself changes them.
    juce::TextButton undoButton { "UNDO" };
    juce::TextButton redoButton { "REDO" };
    juce::TextButton slotButtonA { "A" };
    juce::TextButton slotButtonB { "B" };
    juce::TextButton copyButton { "A>B" };

private:
    int separatorX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BraskHistoryBar)
};
} // namespace dvx
