#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <vector>

namespace dvx
{
// Undo/redo of parameter edits and the two compare slots (A and B). It watches every parameter of its
// processor, turns each burst of edits made on the message thread into one undo step, and can put a whole
// set of values back. It knows only the processor's parameter list: a snapshot is one normalised value per
// parameter, in parameter-list order, and position is identity.
class BraskHistory : public juce::AudioProcessorParameter::Listener, public juce::Timer
{
public:
    using ValueSnapshot = std::vector<float>;

    static constexpr int timerPeriodMs = 100;
    static constexpr int quietTicksBeforeCommit = 3;
    static constexpr size_t maxSteps = 100;
    static constexpr int numSlots = 2;

    explicit BraskHistory (juce::AudioProcessor& owner);
    ~BraskHistory() override;

    // Any thread. Message-thread changes become undo steps; others only raise the off-thread flag.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Message thread, every 100 ms: deferred reset, pending commit after three quiet ticks, or folding
    // off-thread changes into the baseline.
    void timerCallback() override;

    // Message thread.
    void undo();
    void redo();
    void selectSlot (int slotIndex);
    void copyToOtherSlot();
    void reset();

    // Any thread: asks the next timer tick to reset.
    void requestReset() noexcept { resetRequested.store (true); }

    // Writes the snapshot into the parameters (up to the shorter length), each changed value framed by its
    // own change gesture; unchanged values are not touched. The baseline becomes what is then heard.
    void applyValues (const ValueSnapshot& snapshot);
    ValueSnapshot captureValues() const;

    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }
    int getUndoDepth() const noexcept { return static_cast<int> (undoStack.size()); }
    int getRedoDepth() const noexcept { return static_cast<int> (redoStack.size()); }
    bool hasPendingChange() const noexcept { return changePending; }
    int getCurrentSlot() const noexcept { return currentSlot; }
    int getNumSlots() const noexcept { return numSlots; }

    // Two snapshots differ when their lengths differ or any pair of entries is unequal or NaN.
    static bool differ (const ValueSnapshot& a, const ValueSnapshot& b) noexcept;
    static bool differ (float a, float b) noexcept;

private:
    void commitPending();
    void stepAcross (std::deque<ValueSnapshot>& source, std::deque<ValueSnapshot>& target);
    static void push (std::deque<ValueSnapshot>& stack, ValueSnapshot snapshot);
    // Host automation reaches the listener on the audio thread, where the framework's own check (it takes
    // a lock) must not run: the message thread's id is kept here instead, taken at construction and again
    // at every timer tick, which always runs there.
    bool onMessageThread() const noexcept
    {
        return juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed);
    }
    void rememberMessageThread() noexcept;

    juce::AudioProcessor& processor;
    juce::Array<juce::AudioProcessorParameter*> params;

    // Message thread only.
    ValueSnapshot baseline;
    std::deque<ValueSnapshot> undoStack;
    std::deque<ValueSnapshot> redoStack;
    ValueSnapshot slots[numSlots];
    int currentSlot = 0;
    bool changePending = false;
    int gestureDepth = 0;
    int quietTicks = 0;

    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    // Read by listener calls from any thread, written by the message thread.
    std::atomic<bool> applying { false };
    // Set from any thread, consumed by the timer.
    std::atomic<bool> offThreadChange { false };
    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BraskHistory)
};
} // namespace dvx
