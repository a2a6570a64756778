/*
 * Drives the undo, redo and A/B bar on a real processor, calling timer callbacks by hand so that
 * elapsed time is counted in ticks and not in waits. An edit changes a parameter, the history
 * turns it into a step after enough quiet ticks, and the bar shows that step at its next refresh;
 * a click or an editor shortcut then travels back through the history to the parameter. The
 * shortcut test opens a whole editor, which has a bar of its own beside the fixture's. The layout,
 * colour and painting tests make no edits and look at geometry, colour choice and pixels.
 */
#include "MouseGestures.h"
#include "support/ComponentSnapshot.h"
#include "support/HostedEditor.h"
#include "support/PixelColours.h"

#include "core/DravixFxProcessor.h"
#include "history/BraskHistoryBar.h"
#include "ui/DravixFxEditor.h"

#include <gtest/gtest.h>

namespace
{
using Look = dvx::BraskHistoryBar::Look;

// A processor whose history timer is driven by hand, starting from empty stacks (a fresh processor's own
// switching on of Delay and Reverb is cleared), and a bar on it at the editor's size.
struct HistoryBarFixture : public ::testing::Test
{
    HistoryBarFixture()
    {
        // The bar member is built before this body runs, so it may already show the processor's
        // start-up state. Stopping the timer first keeps stray ticks out, the reset empties the
        // stacks, and the refresh makes the bar read the emptied history.
        processor.history.stopTimer();
        processor.history.reset();
        bar.refresh();
        bar.setSize (214, 26);
    }

    // One finished edit of a parameter, as a knob makes it.
    void edit (const juce::String& id, float normalised)
    {
        // The value is set between the begin and the end of a gesture because the history holds a
        // step back while a gesture is open. On return the change is still pending and needs quiet
        // ticks to become a step.
        auto* parameter = processor.parameters.getParameter (id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    float value (const juce::String& id) { return processor.parameters.getParameter (id)->getValue(); }

    void commitPending()
    {
        // Ticks exactly as often as the history needs to commit, provided that no gesture is open
        // and no new edit arrives in between.
        for (int i = 0; i < dvx::BraskHistory::quietTicksBeforeCommit; ++i)
            processor.history.timerCallback();
    }

    // Declared before the bar, which is built on this processor's history; members are destroyed
    // in reverse order, so the bar goes first.
    DravixFxProcessor processor;
    dvx::BraskHistoryBar bar { processor.history };
};
} // namespace

TEST_F (HistoryBarFixture, FreshHistoryShowsNothingToUndoAndSlotA)
{
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), dvx::BraskHistoryBar::refreshPeriodMs);

    EXPECT_FALSE (bar.undoButton.isEnabled());
    EXPECT_FALSE (bar.redoButton.isEnabled());
    EXPECT_TRUE (bar.slotButtonA.getToggleState());
    EXPECT_FALSE (bar.slotButtonB.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");

    EXPECT_EQ (bar.undoButton.getTooltip(), "Undo the last change (Cmd/Ctrl+Z)");
    EXPECT_EQ (bar.redoButton.getTooltip(), "Redo (Cmd/Ctrl+Shift+Z)");
    EXPECT_EQ (bar.copyButton.getTooltip(), "Copy the settings you hear now into the other slot");
}

TEST_F (HistoryBarFixture, ClickingTheSlotsSwitchesSlotAndCopyLabel)
{
    editor_testing::OnDesktop window (bar);
    ASSERT_TRUE (window.isReady());
    editor_testing::Mouse mouse (bar);

    // A while A is selected: nothing changes, and the click does not toggle A off by itself.
    mouse.click (bar.slotButtonA);
    EXPECT_TRUE (bar.slotButtonA.getToggleState());
    // The slot index is zero-based: 0 is A and 1 is B.
    EXPECT_EQ (processor.history.getCurrentSlot(), 0);

    mouse.click (bar.slotButtonB);
    EXPECT_EQ (processor.history.getCurrentSlot(), 1);
    EXPECT_TRUE (bar.slotButtonB.getToggleState());
    EXPECT_FALSE (bar.slotButtonA.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "B>A");

    mouse.click (bar.slotButtonA);
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");
    EXPECT_TRUE (bar.slotButtonA.getToggleState());
}

TEST_F (HistoryBarFixture, UndoEnablesWithinHalfASecondOfAnEditWithoutAClick)
{
    edit ("fxM_rev_mix", 0.9f);

    // Drive both timers as the message loop would: the history every 100 ms, the bar every 200 ms.
    int enabledAt = -1;
    // The history ticks before the bar at the same t, so a step committed there can be shown at
    // once. With a commit on the third quiet tick the step exists at 300 ms; the bar polls at 200
    // and 400, so UNDO is enabled at 400, within the limit of 500.
    for (int t = 100; t <= 1000 && enabledAt < 0; t += 100)
    {
        processor.history.timerCallback();
        if (t % dvx::BraskHistoryBar::refreshPeriodMs == 0)
            bar.timerCallback();
        if (bar.undoButton.isEnabled())
            enabledAt = t;
    }
    // enabledAt stays -1 if the button was never enabled during the simulated second, which this
    // check catches before the upper limit is tested.
    EXPECT_GT (enabledAt, 0);
    EXPECT_LE (enabledAt, 500);
    EXPECT_FALSE (bar.redoButton.isEnabled());

    // A click on UNDO puts the value back and shows REDO at once.
    const auto edited = value ("fxM_rev_mix");
    // Calls the handler directly, so this needs no window or mouse event, and the bar's timer is
    // not ticked afterwards: the handler itself has to refresh the buttons.
    bar.undoButton.onClick();
    EXPECT_NE (value ("fxM_rev_mix"), edited);
    EXPECT_TRUE (bar.redoButton.isEnabled());
    EXPECT_FALSE (bar.undoButton.isEnabled());
}

TEST_F (HistoryBarFixture, EditorShortcutsUndoAndRedoAndOtherKeysPassThrough)
{
    auto editor = testing_support::openEditor<DravixFxEditor> (processor);
    ASSERT_NE (editor, nullptr);
    auto& editorBar = editor->getHistoryBar();
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    EXPECT_TRUE (editor->getWantsKeyboardFocus());

    // Nothing to undo: the shortcut is still the editor's.
    ASSERT_FALSE (processor.history.canUndo());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', command, 0)));

    // Both ends are read back from the parameter and not taken from the 0.95 literal, so the exact
    // comparisons below do not depend on how the parameter rounds a value.
    const auto before = value ("fxM_dly_mix");
    edit ("fxM_dly_mix", 0.95f);
    commitPending();
    const auto after = value ("fxM_dly_mix");

    struct Case
    {
        juce::KeyPress key;
        float expected;
        bool undoEnabled, redoEnabled;
    };
    // The rows form a chain and their order matters: each starts from the state the previous one
    // left. There is a single step, so after an undo just REDO is enabled and after a redo just
    // UNDO. The third row has a capital Z without the shift modifier and must still undo; the
    // modifier, not the letter's case, selects redo.
    const Case cases[] {
        { juce::KeyPress ('z', command, 0), before, false, true },
        { juce::KeyPress ('y', command, 0), after, true, false },
        { juce::KeyPress ('Z', command, 0), before, false, true },
        { juce::KeyPress ('Z', command | shift, 0), after, true, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (editor->keyPressed (c.key)) << c.key.getTextDescription();
        EXPECT_EQ (value ("fxM_dly_mix"), c.expected) << c.key.getTextDescription();
        // The bar follows the shortcut at once, without waiting for its timer.
        EXPECT_EQ (editorBar.undoButton.isEnabled(), c.undoEnabled) << c.key.getTextDescription();
        EXPECT_EQ (editorBar.redoButton.isEnabled(), c.redoEnabled) << c.key.getTextDescription();
    }

    // Near misses of the shortcuts. Returning false from keyPressed tells JUCE that the key was
    // not used, so it can be offered further up.
    for (const auto& other : { juce::KeyPress ('z', 0, 'z'), juce::KeyPress ('x', command, 0),
                               juce::KeyPress ('y', command | shift, 0),
                               juce::KeyPress ('z', command | juce::ModifierKeys::altModifier, 0),
                               juce::KeyPress (juce::KeyPress::spaceKey) })
    {
        EXPECT_FALSE (editor->keyPressed (other)) << other.getTextDescription();
    }
    EXPECT_EQ (value ("fxM_dly_mix"), after);
}

TEST_F (HistoryBarFixture, LayoutKeepsItsWidthsAndScalesWhenNarrower)
{
    struct Case
    {
        int width;
        std::array<juce::Rectangle<int>, 5> buttons; // UNDO, REDO, A, B, copy
        // At width 214 the 3 px inset leaves 3 to 211. UNDO ends at 49, REDO runs from 51 to 97, 5
        // px later comes the separator at 102, and 6 px after that A starts at 108. B ends at 162,
        // and after a gap of 4 the copy button takes 166 to 211.
        int separatorX;
    };
    // Extra width goes to the copy button alone: at 300 its right edge is 297, so it is 297 - 166
    // = 131 wide while the others keep their places. Below 214 the widths and the larger gaps
    // shrink in proportion, and the copy button takes what rounding leaves: 147 - 118 = 29.
    const Case cases[] {
        { 214,
          { { { 3, 3, 46, 20 },
              { 51, 3, 46, 20 },
              { 108, 3, 26, 20 },
              { 136, 3, 26, 20 },
              { 166, 3, 45, 20 } } },
          102 },
        { 300,
          { { { 3, 3, 46, 20 },
              { 51, 3, 46, 20 },
              { 108, 3, 26, 20 },
              { 136, 3, 26, 20 },
              { 166, 3, 131, 20 } } },
          102 },
        // 150 / 214: 46 -> 32, 5 -> 4, 6 -> 4, 26 -> 18, 4 -> 3; the 2 px gaps stay.
        { 150,
          { { { 3, 3, 32, 20 },
              { 37, 3, 32, 20 },
              { 77, 3, 18, 20 },
              { 97, 3, 18, 20 },
              { 118, 3, 29, 20 } } },
          73 },
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, 26);
        const juce::TextButton* buttons[] { &bar.undoButton, &bar.redoButton, &bar.slotButtonA,
                                            &bar.slotButtonB, &bar.copyButton };
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (buttons[i]->getBounds(), c.buttons[i]) << c.width << " button " << i;
        EXPECT_EQ (bar.getSeparatorX(), c.separatorX) << c.width;
    }

    // However narrow, nothing leaves the working area.
    for (const auto width : { 4, 20, 60 })
    {
        bar.setSize (width, 10);
        // A width of 4 is less than the two insets together, so the area has no width and its
        // right edge is 3. The height of 10 leaves 10 - 6 = 4 for the buttons.
        const auto area = bar.getLocalBounds().reduced (3);
        for (auto* button :
             { &bar.undoButton, &bar.redoButton, &bar.slotButtonA, &bar.slotButtonB, &bar.copyButton })
        {
            EXPECT_GE (button->getWidth(), 0) << width;
            EXPECT_LE (button->getRight(), std::max (area.getRight(), 3)) << width;
            EXPECT_EQ (button->getHeight(), 4) << width;
        }
    }
}

TEST_F (HistoryBarFixture, LookColoursFollowTheButtonState)
{
    juce::TextButton button ("B");
    EXPECT_EQ (Look::faceColour (button, false, false), juce::Colour (Look::faceNormal));
    EXPECT_EQ (Look::faceColour (button, true, false), juce::Colour (Look::faceOver));
    EXPECT_EQ (Look::faceColour (button, true, true), juce::Colour (Look::facePressed));
    // Ties the two constants together: changing the hover colour means recomputing the pressed
    // one.
    EXPECT_EQ (juce::Colour (Look::facePressed), juce::Colour (Look::faceOver).brighter (0.2f));
    EXPECT_EQ (Look::textColour (button), juce::Colour (Look::textEnabled));

    // A toggled-on button keeps its orange face while pressed.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (Look::faceColour (button, true, true), juce::Colour (Look::faceOn));
    EXPECT_EQ (Look::textColour (button), juce::Colour (Look::textOn));

    // Disabled, itself or through its parent: the disabled text colour, hovered or not.
    button.setToggleState (false, juce::dontSendNotification);
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    EXPECT_EQ (Look::textColour (button), juce::Colour (Look::textDisabled));
    // The parent is enabled again before the button itself is disabled, so the last check sees one
    // cause and not both.
    parent.setEnabled (true);
    button.setEnabled (false);
    EXPECT_EQ (Look::textColour (button), juce::Colour (Look::textDisabled));
}

TEST_F (HistoryBarFixture, PaintsTheSeparatorAndUsesItsOwnLook)
{
    const auto image = testing_support::renderComponent (bar);
    using testing_support::isNearColour;
    // Row 13 is the middle of the 26 px high bar.
    EXPECT_TRUE (isNearColour (image.getPixelAt (bar.getSeparatorX(), 13), juce::Colour (Look::separator)));

    // The UNDO face (disabled, not hovered) is the normal face, drawn by the bar's look.
    EXPECT_TRUE (isNearColour (image.getPixelAt (bar.undoButton.getX() + 3, bar.undoButton.getY() + 3),
                               juce::Colour (Look::faceNormal)));
    // A is the selected slot in a fresh history, so its face has the toggled-on colour without a
    // click.
    EXPECT_TRUE (isNearColour (image.getPixelAt (bar.slotButtonA.getX() + 3, bar.slotButtonA.getY() + 3),
                               juce::Colour (Look::faceOn)));
}
