#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

#if JUCE_MAJOR_VERSION >= 8
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <atomic>
#include <memory>
#include <vector>

namespace dvx::clap
{
class ClapPlugin;
class MessagePump;

// Runs the framework's Linux event loop (its message queue, timers and window events) for one plug-in
// instance. With a host that offers posix-fd-support, every file descriptor the framework watches is
// watched by the host's reactor on its main thread, and the set is kept current as the framework adds
// and removes descriptors; with timer-support only, the host's timer polls them. Either way the host's
// main thread is the framework's message thread. A host with neither gets a thread of the framework's
// own that runs the messages, and no editor.
class HostEventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit HostEventLoop (ClapPlugin& owner);
    ~HostEventLoop() override;

    bool isHostDriven() const noexcept { return hostDriven; }

    void onFd (int fd);
    void onTimer (clap_id timerId);
    // Main thread: re-registers the descriptors when they changed while off the main thread.
    void refreshIfNeeded();

private:
    void fdCallbacksChanged() override;
    void registerFds();
    void unregisterFds();
    void startPollingTimer();

    ClapPlugin& owner;
    bool hostDriven = false;
    std::vector<int> registeredFds; // main thread
    clap_id timerId = CLAP_INVALID_ID;
    std::atomic<bool> refreshPending { false };
    std::unique_ptr<juce::SharedResourcePointer<MessagePump>> pump;
};
} // namespace dvx::clap
