#pragma once

#include "ClapAbi.h"

#include "compat/LinuxMessageLoop.h"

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
// own that runs the messages and the editor.
//
// A host can route descriptors and timers to the plug-in only once it has looked up the plug-in's
// extensions, which it does after init returns; so nothing is registered with the host before attach,
// which the plug-in calls from its first main-thread call after init.
class HostEventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    // The host's posix-fd-support and timer-support reach the loop through the plug-in's extensions.
    static constexpr bool offersHostLoopExtensions = true;

    explicit HostEventLoop (ClapPlugin& owner);
    ~HostEventLoop() override;

    bool isHostDriven() const noexcept { return hostDriven; }

    // Main thread, after init: hands the framework's descriptors (or a polling timer) to the host. Once.
    void attach();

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
    std::atomic<bool> attached { false };
    std::vector<int> registeredFds; // main thread
    clap_id timerId = CLAP_INVALID_ID;
    std::atomic<bool> refreshPending { false };
    std::unique_ptr<juce::SharedResourcePointer<MessagePump>> pump;
};
} // namespace dvx::clap
