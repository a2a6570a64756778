#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

namespace dvx::clap
{
class ClapPlugin;

// On Windows the framework's messages, timers and window events travel through a hidden window of the
// message thread, and the host's own message loop on its main thread dispatches them with its windows'. So
// the host's main thread, where init runs, is made the message thread, and nothing is handed to the host:
// no descriptors, no timer.
class HostEventLoop
{
public:
    static constexpr bool offersHostLoopExtensions = false;

    explicit HostEventLoop (ClapPlugin&)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    bool isHostDriven() const noexcept { return true; }
    void attach() {}
    void onFd (int) {}
    void onTimer (clap_id) {}
    void refreshIfNeeded() {}

    JUCE_DECLARE_NON_COPYABLE (HostEventLoop)
};
} // namespace dvx::clap
