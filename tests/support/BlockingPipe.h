#pragma once

#include <juce_core/juce_core.h>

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
} // namespace testing_support
