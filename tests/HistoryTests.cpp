/*
 * Pins down how parameter changes become undo steps, and how undo, redo, the two compare slots and
 * resets act on whole snapshots of parameter values. A change made on the message thread stays
 * pending until three quiet ticks have passed with no gesture open; the history then stores a step
 * and takes the current values as its new baseline. Undo, redo and slot switches write snapshots
 * back to the parameters, and those writes must not be taken for new edits. The tests therefore
 * follow one pattern: change a parameter, tick, then check the stack depths and values.
 */
#include "core/DravixFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The history's timer is stopped in these tests and ticked by hand: one tick stands for 100 ms.
namespace
{
using Snapshot = dvx::BraskHistory::ValueSnapshot;

// Counts what a host would see of each parameter: gestures and value changes.
struct HostSpy : juce::AudioProcessorParameter::Listener
{
    // Starts listening on construction, so changes made earlier in a test are not counted. It must
    // be destroyed before the processor, since its destructor still uses the parameter pointers;
    // the tests ensure this by making it a local.
    explicit HostSpy (juce::AudioProcessor& p)
        : params (p.getParameters())
    {
        for (auto* param : params)
            param->addListener (this);
    }

    ~HostSpy() override
    {
        for (auto* param : params)
            param->removeListener (this);
    }

    // Stores an index once however often the value changes, whereas the gesture lists keep repeats
    // and order, so a doubled gesture would show.
    void parameterValueChanged (int index, float) override { changed.addIfNotAlreadyThere (index); }
    void parameterGestureChanged (int index, bool starting) override
    {
        (starting ? gestureStarts : gestureEnds).add (index);
    }

    juce::Array<juce::AudioProcessorParameter*> params;
    juce::Array<int> changed, gestureStarts, gestureEnds;
};

class History : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The timer is stopped before the reset so that the message loop cannot add ticks of its
        // own to those counted here.
        history.stopTimer();
        history.reset(); // starts clean, without the constructor's own step
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            history.timerCallback();
    }

    juce::RangedAudioParameter& param (const char* id) { return *p.parameters.getParameter (id); }
    float value (const char* id) { return param (id).getValue(); }

    // One committed edit on the message thread.
    void edit (const char* id, float normalised)
    {
        // Sets the value without a gesture, so the quiet ticks count at once. Three is the fewest
        // that commit, and each call that changes the value therefore adds one step.
        param (id).setValueNotifyingHost (normalised);
        tick (3);
    }

    // Must stay above the reference below, which is bound to a member of this processor.
    DravixFxProcessor p;
    dvx::BraskHistory& history = p.history;
};
} // namespace

// Uses a bare processor and not the fixture, whose reset would wipe out the start-up state under
// test.
TEST (HistoryFresh, StartsWithNothingToUndoAndDelayAndReverbOn)
{
    DravixFxProcessor p;
    EXPECT_TRUE (p.history.isTimerRunning());
    EXPECT_EQ (p.history.getTimerInterval(), 100);
    p.history.stopTimer();

    // Enough ticks to commit a pending change, so switching on Delay and Reverb at start-up would
    // appear as a step here if it counted as an edit.
    for (int i = 0; i < 3; ++i)
        p.history.timerCallback();
    EXPECT_FALSE (p.history.canUndo());
    EXPECT_FALSE (p.history.canRedo());

    // With an empty stack this must do nothing; if the start-up change were undoable, both effects
    // would now go off.
    p.history.undo();
    EXPECT_EQ (p.parameters.getParameter ("fxM_dly_on")->getValue(), 1.0f);
    EXPECT_EQ (p.parameters.getParameter ("fxM_rev_on")->getValue(), 1.0f);
}

TEST_F (History, KnobDragIsOneStepCommittedOnTheThirdQuietTickAfterRelease)
{
    const float before = value ("fxM_rev_mix");
    auto& knob = param ("fxM_rev_mix");

    knob.beginChangeGesture();
    for (int i = 1; i <= 20; ++i)
    {
        knob.setValueNotifyingHost (0.02f * static_cast<float> (i));
        tick();
    }
    tick (30); // the mouse button is held, the drag pauses: no step
    EXPECT_FALSE (history.canUndo());
    knob.endChangeGesture();

    // The 30 ticks spent holding the knob do not count: two ticks after the release there is still
    // no step, and the third makes it.
    tick (2);
    EXPECT_FALSE (history.canUndo());
    tick();
    EXPECT_EQ (history.getUndoDepth(), 1);

    history.undo();
    EXPECT_EQ (value ("fxM_rev_mix"), before);
}

TEST_F (History, EditsCloserThanThreeTicksMerge)
{
    struct Case
    {
        // With 2 ticks between, the second edit arrives before the third quiet tick and starts the
        // count again, so both become one step. With 3, the first edit is already committed and
        // the second makes its own.
        int ticksBetween;
        int steps;
    } cases[] = { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } }; // 150 ms apart merge, 400 ms apart do not

    for (const auto& c : cases)
    {
        history.reset();
        param ("fxM_dly_fb").setValueNotifyingHost (0.3f);
        tick (c.ticksBetween);
        param ("fxM_dly_fb").setValueNotifyingHost (0.6f);
        tick (3);
        EXPECT_EQ (history.getUndoDepth(), c.steps) << c.ticksBetween << " ticks apart";
        // Moves the value away from 0.6 and lets that commit, so the next case starts with nothing
        // pending; its reset then drops the extra step.
        param ("fxM_dly_fb").setValueNotifyingHost (0.0f);
        tick (3);
    }
}

TEST_F (History, NestedAndUnbalancedGesturesAreCounted)
{
    auto& a = param ("fxM_eq_low");
    auto& b = param ("fxM_eq_high");

    a.beginChangeGesture();
    b.beginChangeGesture();
    a.setValueNotifyingHost (0.8f);
    a.endChangeGesture();
    tick (10);
    EXPECT_FALSE (history.canUndo()) << "one gesture is still open";
    b.endChangeGesture();
    tick (3);
    EXPECT_EQ (history.getUndoDepth(), 1);

    // Extra ends never drive the count below zero: a later gesture still holds the step back.
    a.endChangeGesture();
    a.endChangeGesture();
    // Without a floor at zero, the two surplus ends would leave the count at -2 and this begin
    // would raise it to -1. The gesture would not look open, and the ten ticks below would commit
    // too early.
    a.beginChangeGesture();
    a.setValueNotifyingHost (0.2f);
    tick (10);
    EXPECT_EQ (history.getUndoDepth(), 1);
    a.endChangeGesture();
    tick (3);
    EXPECT_EQ (history.getUndoDepth(), 2);
}

TEST_F (History, OffThreadChangesNeverMakeAStepAndFoldIntoTheBaseline)
{
    std::thread automation (
        [this]
        {
            param ("fxM_util_gain").beginChangeGesture(); // a host thread's gesture does not hold anything
            param ("fxM_util_gain").setValueNotifyingHost (0.9f);
        });
    // Joining before the checks guarantees that the other thread's writes are finished and visible
    // here.
    automation.join();

    EXPECT_FALSE (history.hasPendingChange());
    tick (10);
    EXPECT_FALSE (history.canUndo());

    edit ("fxM_util_pan", 0.1f);
    // The thread's gesture was never ended. Had it been counted, this edit would still be held
    // back and the depth would be 0.
    ASSERT_EQ (history.getUndoDepth(), 1);
    history.undo();
    EXPECT_EQ (value ("fxM_util_gain"), 0.9f) << "undo must not take back the automation";
    EXPECT_NE (value ("fxM_util_pan"), 0.1f);
}

TEST_F (History, StacksKeepTheNewestHundredAndANewStepClearsRedo)
{
    const float first = 1.0f / 200.0f;
    // The edits run from 0.005 to 0.505. The 101st step pushes out the oldest, the one leading
    // back to the default value, so a hundred undos stop at 1 / 200 = 0.005.
    for (int i = 1; i <= 101; ++i)
        edit ("fxM_rev_mix", static_cast<float> (i) / 200.0f);
    EXPECT_EQ (history.getUndoDepth(), 100);

    for (int i = 0; i < 100; ++i)
        history.undo();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (value ("fxM_rev_mix"), first) << "the very first step fell off the stack";
    EXPECT_EQ (history.getRedoDepth(), 100);

    // Leaves 99 steps to redo, so the edit that follows has something to clear.
    history.redo();
    edit ("fxM_rev_mix", 0.9f);
    EXPECT_FALSE (history.canRedo());
}

TEST_F (History, UndoRightAfterAnEditCommitsAndUndoesItAndRedoBringsItBack)
{
    const float before = value ("fxM_chor_rate");
    param ("fxM_chor_rate").setValueNotifyingHost (0.77f);
    tick(); // 100 ms: still pending

    // One tick is too few to commit, so undo has to turn the pending change into a step first;
    // otherwise it would find an empty stack.
    history.undo();
    EXPECT_EQ (value ("fxM_chor_rate"), before);
    EXPECT_FALSE (history.hasPendingChange()) << "the history's own writes are no edit";
    history.redo();
    EXPECT_FLOAT_EQ (value ("fxM_chor_rate"), 0.77f);
    EXPECT_EQ (history.getUndoDepth(), 1);
}

TEST_F (History, UndoAndRedoWithNothingToTakeChangeNothing)
{
    HostSpy spy (p);
    const auto before = history.captureValues();
    history.undo();
    history.redo();
    EXPECT_EQ (history.captureValues(), before);
    EXPECT_TRUE (spy.changed.isEmpty());
    EXPECT_FALSE (history.canUndo() || history.canRedo());
}

TEST_F (History, CompareSlotsSwitchAsOneUndoStep)
{
    const float inA = value ("fxM_dist_drive");

    history.selectSlot (1); // B was never used: nothing changes, no step
    EXPECT_EQ (history.getCurrentSlot(), 1);
    EXPECT_EQ (value ("fxM_dist_drive"), inA);
    EXPECT_FALSE (history.canUndo());

    param ("fxM_dist_drive").setValueNotifyingHost (0.9f); // heard in B, still pending
    // Leaving B first commits the pending 0.9 as a step and keeps it as B's content, then applies
    // A's values as a second step.
    history.selectSlot (0);
    EXPECT_EQ (history.getCurrentSlot(), 0);
    EXPECT_EQ (value ("fxM_dist_drive"), inA);
    EXPECT_EQ (history.getUndoDepth(), 2) << "the pending edit, then the switch";

    // Undo restores parameter values but not the slot number, so A stays selected while 0.9 is
    // heard.
    history.undo();
    EXPECT_FLOAT_EQ (value ("fxM_dist_drive"), 0.9f) << "back to what B held";
    EXPECT_EQ (history.getCurrentSlot(), 0);

    history.selectSlot (1); // B stored what was heard in it
    EXPECT_FLOAT_EQ (value ("fxM_dist_drive"), 0.9f);
}

TEST_F (History, CopyToOtherSlotThenSelectingItChangesNothing)
{
    edit ("fxM_phas_rate", 0.4f);
    history.copyToOtherSlot();
    EXPECT_EQ (history.getCurrentSlot(), 0);
    const int steps = history.getUndoDepth();

    // Attached after the edit, so what it records can come just from the slot switch.
    HostSpy spy (p);
    history.selectSlot (1);
    EXPECT_EQ (history.getCurrentSlot(), 1);
    EXPECT_TRUE (spy.changed.isEmpty());
    EXPECT_EQ (history.getUndoDepth(), steps);
}

TEST_F (History, SlotIndexesClampAndTheCurrentSlotDoesNothing)
{
    history.selectSlot (7);
    EXPECT_EQ (history.getCurrentSlot(), 1);
    history.selectSlot (-3);
    EXPECT_EQ (history.getCurrentSlot(), 0);
    EXPECT_EQ (history.getNumSlots(), 2);

    param ("fxM_phas_mix").setValueNotifyingHost (0.25f);
    history.selectSlot (0);
    // -1 clamps to 0, which is already the current slot.
    history.selectSlot (-1);
    EXPECT_TRUE (history.hasPendingChange()) << "selecting the current slot must not even commit";
}

TEST_F (History, ResetClearsStacksAndSlotsButKeepsTheCurrentSlot)
{
    edit ("fxM_comp_thresh", 0.2f);
    history.selectSlot (1);
    edit ("fxM_comp_thresh", 0.7f);
    // Leaves one step on each stack, the 0.2 edit to undo and the 0.7 edit to redo, so the reset
    // is seen to clear both.
    history.undo();
    ASSERT_TRUE (history.canUndo() && history.canRedo());

    history.requestReset();
    EXPECT_TRUE (history.canUndo()) << "a requested reset waits for the timer";
    tick();
    EXPECT_FALSE (history.canUndo() || history.canRedo());
    EXPECT_EQ (history.getCurrentSlot(), 1);

    // Slot A was emptied: switching to it changes nothing.
    const auto before = history.captureValues();
    history.selectSlot (0);
    EXPECT_EQ (history.captureValues(), before);
}

TEST_F (History, ApplyValuesFramesOnlyTheValuesThatChange)
{
    auto target = history.captureValues();
    const int a = param ("fxM_dly_mix").getParameterIndex();
    const int b = param ("output").getParameterIndex();
    target[static_cast<size_t> (a)] = 0.125f;
    target[static_cast<size_t> (b)] = 0.875f;

    HostSpy spy (p);
    history.applyValues (target);
    EXPECT_EQ (history.captureValues(), target);
    // The expected order assumes that the first parameter has the lower index, as the values are
    // applied in index order.
    EXPECT_EQ (spy.gestureStarts, juce::Array<int> (a, b));
    EXPECT_EQ (spy.gestureEnds, juce::Array<int> (a, b));
    EXPECT_FALSE (history.hasPendingChange());
    tick (3);
    EXPECT_FALSE (history.canUndo()) << "the applied values are the new baseline";
}

TEST_F (History, SnapshotsOfAnotherLengthApplyUpToTheShorter)
{
    const auto original = history.captureValues();
    const auto last = static_cast<size_t> (param ("fxM_dist_drive").getParameterIndex());
    // Holds last + 1 entries, so the drive parameter is the final one covered and the next is the
    // first that must stay untouched.
    Snapshot shortOne (original.begin(), original.begin() + static_cast<long> (last) + 1);
    for (auto& v : shortOne)
        v = 1.0f - v; // every entry differs
    history.applyValues (shortOne);
    const auto now = history.captureValues();
    EXPECT_FLOAT_EQ (now[last], shortOne[last]);
    EXPECT_TRUE (std::equal (original.begin() + static_cast<long> (last) + 1, original.end(),
                             now.begin() + static_cast<long> (last) + 1))
        << "entries past the snapshot's end stay as they were";
    history.applyValues (original);

    Snapshot longOne = original;
    // This entry has no parameter to go to and must be ignored, not written past the end of the
    // list.
    longOne.push_back (0.3f);
    history.applyValues (longOne);
    EXPECT_EQ (history.captureValues(), original);
}

TEST (HistoryDifference, LengthsAndNaNAlwaysDiffer)
{
    using H = dvx::BraskHistory;
    const float nan = std::nanf ("");
    EXPECT_FALSE (H::differ (Snapshot { 0.1f, 0.2f }, Snapshot { 0.1f, 0.2f }));
    EXPECT_TRUE (H::differ (Snapshot { 0.1f, 0.2f }, Snapshot { 0.1f }));
    // NaN compares unequal even to itself, so two snapshots with the same contents still count as
    // different.
    EXPECT_TRUE (H::differ (Snapshot { 0.1f, nan }, Snapshot { 0.1f, nan }));
    EXPECT_TRUE (H::differ (Snapshot {}, Snapshot { 0.0f }));
    EXPECT_FALSE (H::differ (Snapshot {}, Snapshot {}));
}
