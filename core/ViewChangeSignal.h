#pragma once

#include <juce_events/juce_events.h>

namespace dvx
{
// Tells whoever shows the module order and the impulse response (the editor) that either changed. A
// change may come from any thread but the audio thread (a host restores its project on a thread of its
// own); listeners hear of it on the message thread, once for changes that came close together.
// Listeners are added and removed on the message thread.
class ViewChangeSignal : public juce::ChangeBroadcaster, private juce::AsyncUpdater
{
public:
    ViewChangeSignal() = default;
    ~ViewChangeSignal() override { cancelPendingUpdate(); }

    void notify() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { sendSynchronousChangeMessage(); }

    JUCE_DECLARE_NON_COPYABLE (ViewChangeSignal)
};
} // namespace dvx
