#pragma once

#include "ClapAbi.h"

#include "compat/LinuxMessageLoop.h"

#include <atomic>
#include <memory>
#include <type_traits>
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

// Runs fn on the framework's message thread and returns its result: at once when this is that thread,
// otherwise on the thread that runs the messages for hosts without an event loop, waiting for it. The
// processor and the editor are made, used and unmade there, so that their timers and window events never
// run on one thread while another changes or destroys them.
template <typename Fn>
auto onMessageThread (Fn&& fn) -> decltype (fn())
{
    using Result = decltype (fn());
    auto* const messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread())
        return fn();

    if constexpr (std::is_void_v<Result>)
    {
        messages->callFunctionOnMessageThread (
            [] (void* data) -> void*
            {
                (*static_cast<std::remove_reference_t<Fn>*> (data))();
                return nullptr;
            },
            &fn);
    }
    else
    {
        struct Call
        {
            std::remove_reference_t<Fn>& fn;
            Result result {};
        } call { fn };
        messages->callFunctionOnMessageThread (
            [] (void* data) -> void*
            {
                auto& c = *static_cast<Call*> (data);
                c.result = c.fn();
                return nullptr;
            },
            &call);
        return call.result;
    }
}
} // namespace dvx::clap
