#pragma once

// The framework's Linux message loop as the CLAP layer and the tests drive it: the event-loop listener
// interface and the step that handles one pending message. Neither is in the framework's public headers,
// and both moved in JUCE 7.0.6, just after Debian's 7.0.5: the listener's header was renamed and the step
// went into juce::detail.

#include <juce_events/juce_events.h>

#define OSTREL_JUCE_LINUX_LOOP_MOVED (JUCE_VERSION >= 0x070006)

#if OSTREL_JUCE_LINUX_LOOP_MOVED
#include <juce_events/native/juce_EventLoopInternal_linux.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace dvx::compat
{
// Handles one message waiting on the framework's queue. With returnIfNoPendingMessages it returns false at
// once when none is waiting; without, it waits for one.
inline bool dispatchNextMessage (bool returnIfNoPendingMessages)
{
#if OSTREL_JUCE_LINUX_LOOP_MOVED
    return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#else
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#endif
}
} // namespace dvx::compat
