#include "BraskHistory.h"

#include <cmath>

namespace dvx
{
BraskHistory::BraskHistory (juce::AudioProcessor& owner)
    : processor (owner)
{
    rememberMessageThread();
    params = processor.getParameters();
    for (auto* parameter : params)
        parameter->addListener (this);

    baseline = captureValues();
    startTimer (timerPeriodMs);
}

BraskHistory::~BraskHistory()
{
    stopTimer();
    for (auto* parameter : params)
        parameter->removeListener (this);
}

BraskHistory::ValueSnapshot BraskHistory::captureValues() const
{
    ValueSnapshot snapshot;
    snapshot.reserve (static_cast<size_t> (params.size()));
    for (auto* parameter : params)
        snapshot.push_back (parameter->getValue());
    return snapshot;
}

bool BraskHistory::differ (float a, float b) noexcept { return a != b || std::isnan (a) || std::isnan (b); }

bool BraskHistory::differ (const ValueSnapshot& a, const ValueSnapshot& b) noexcept
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (differ (a[i], b[i]))
            return true;
    return false;
}

void BraskHistory::rememberMessageThread() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

void BraskHistory::parameterValueChanged (int, float)
{
    // Writes made by applyValues come back here. They are not new edits, and applyValues renews
    // the baseline itself.
    if (applying.load (std::memory_order_relaxed))
        return;

    if (onMessageThread())
    {
        changePending = true;
        quietTicks = 0;
    }
    else
    {
        // Host automation, the audio thread or a state restore on a host thread: never an undo step.
        offThreadChange.store (true);
    }
}

void BraskHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (applying.load (std::memory_order_relaxed) || ! onMessageThread())
        return;

    quietTicks = 0;
    // A count, not a flag: with two knobs held, releasing one leaves 1 and the commit still waits.
    // The floor of 0 absorbs an end whose begin was not counted.
    if (gestureIsStarting)
        ++gestureDepth;
    else
        gestureDepth = juce::jmax (0, gestureDepth - 1);
}

void BraskHistory::timerCallback()
{
    rememberMessageThread();
    if (resetRequested.exchange (false))
        reset();

    if (changePending)
    {
        // A step waits until every open gesture (a held knob) has ended.
        if (gestureDepth > 0)
            return;

        if (++quietTicks >= quietTicksBeforeCommit)
            commitPending();
        return;
    }

    // Changes the user did not make are not taken back by the user's next undo.
    if (offThreadChange.exchange (false))
        baseline = captureValues();
}

void BraskHistory::push (std::deque<ValueSnapshot>& stack, ValueSnapshot snapshot)
{
    stack.push_back (std::move (snapshot));
    // With 100 steps stored, the next push drops the oldest.
    while (stack.size() > maxSteps)
        stack.pop_front();
}

void BraskHistory::commitPending()
{
    changePending = false;

    auto current = captureValues();
    // A knob turned and put back makes no step and leaves the redo stack as it was.
    if (! differ (current, baseline))
        return;

    push (undoStack, std::move (baseline));
    redoStack.clear();
    baseline = std::move (current);
}

void BraskHistory::stepAcross (std::deque<ValueSnapshot>& source, std::deque<ValueSnapshot>& target)
{
    // An edit that has not yet become a step is what undo takes back.
    if (changePending && gestureDepth == 0)
        commitPending();

    // Committing a pending edit clears the redo stack, so a redo straight after a new edit ends
    // here.
    if (source.empty())
        return;

    push (target, baseline);
    // A copy, because pop_back destroys the entry that back() refers to.
    const auto snapshot = source.back();
    source.pop_back();
    applyValues (snapshot);
}

void BraskHistory::undo() { stepAcross (undoStack, redoStack); }

void BraskHistory::redo() { stepAcross (redoStack, undoStack); }

void BraskHistory::selectSlot (int slotIndex)
{
    const int index = juce::jlimit (0, numSlots - 1, slotIndex);
    if (index == currentSlot)
        return;

    if (changePending && gestureDepth == 0)
        commitPending();

    // The slot being left keeps what was heard in it.
    slots[currentSlot] = captureValues();
    currentSlot = index;

    const auto& target = slots[index];
    // A slot that was never filled takes on the values now in use, so the first visit to B changes
    // nothing.
    if (target.empty() || ! differ (target, baseline))
        return;

    // Switching to a slot that sounds different is itself one undo step.
    push (undoStack, baseline);
    redoStack.clear();
    const auto snapshot = target;
    applyValues (snapshot);
}

// Reads the live parameters, so an edit still pending is copied too. The parameters stay as they
// are, and no undo step is made.
void BraskHistory::copyToOtherSlot() { slots[(currentSlot + 1) % numSlots] = captureValues(); }

void BraskHistory::reset()
{
    undoStack.clear();
    redoStack.clear();
    for (auto& slot : slots)
        slot.clear();
    changePending = false;
    baseline = captureValues();
}

void BraskHistory::applyValues (const ValueSnapshot& snapshot)
{
    const bool wasApplying = applying.exchange (true);

    const auto count = juce::jmin (static_cast<size_t> (params.size()), snapshot.size());
    for (size_t i = 0; i < count; ++i)
    {
        auto* parameter = params[static_cast<int> (i)];
        if (! differ (parameter->getValue(), snapshot[i]))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (snapshot[i]);
        parameter->endChangeGesture();
    }

    // Read back from the parameters, not taken from the snapshot: a parameter may round what it is
    // given, and the difference would later look like an edit.
    baseline = captureValues();
    applying.store (wasApplying);
}
} // namespace dvx
