#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Things at a path that are not regular files, for the readers that must refuse them without hanging.
// One implementation per system:
//   POSIX    a FIFO in the given folder, which blocks whoever opens it to read; the devices /dev/zero and
//            /dev/urandom, which never end;
//   Windows  a named pipe (its path is under \\.\pipe\, not in the folder) with no writer, and the NUL
//            device.
namespace testing_support
{
class BlockingPipe
{
public:
    BlockingPipe (const juce::File& folder, const juce::String& name);
    ~BlockingPipe();

    BlockingPipe (const BlockingPipe&) = delete;
    BlockingPipe& operator= (const BlockingPipe&) = delete;

    bool isReady() const noexcept { return ready; }
    const juce::String& path() const noexcept { return fullPath; }

private:
    juce::String fullPath;
    void* handle = nullptr;
    bool ready = false;
};

// Device paths a file reader may be handed by mistake.
juce::StringArray devicePaths();

// Runs the call on a thread of its own and tells whether it returned within ten seconds. A call that waits
// for ever is left behind on its thread, which the process ends, so the fault fails the test instead of
// holding the run until its time-out; whatever the call uses must therefore be its own (held by value).
inline bool returnsWithoutWaiting (std::function<void()> call)
{
    struct Done
    {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
    };
    const auto state = std::make_shared<Done>();
    std::thread (
        [state, call = std::move (call)]
        {
            call();
            const std::lock_guard<std::mutex> lock (state->mutex);
            state->done = true;
            state->signal.notify_all();
        })
        .detach();

    std::unique_lock<std::mutex> lock (state->mutex);
    return state->signal.wait_for (lock, std::chrono::seconds (10), [&] { return state->done; });
}
} // namespace testing_support
