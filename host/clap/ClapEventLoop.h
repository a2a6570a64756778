#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

#include <type_traits>

// How the framework's messages run for a plug-in instance: one implementation per system, both named
// HostEventLoop with the same members (isHostDriven, attach, onFd, onTimer, refreshIfNeeded) and a constant
// offersHostLoopExtensions that says whether the plug-in offers the host its timer and descriptor
// extensions.
#if defined(_WIN32)
#include "ClapEventLoopWindows.h"
#else
#include "ClapEventLoopLinux.h"
#endif

namespace dvx::clap
{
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
