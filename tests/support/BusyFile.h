#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// A file that is there but cannot be opened for a while, as another program can make it, until release()
// or the end of the scope. One implementation per system:
//   POSIX    this process can open no more files: its descriptor limit is lowered to what it holds (no
//            permission keeps root out of a file, so this is the one such state a test can make whoever
//            runs it); the limit comes back on release;
//   Windows  a handle of its own holds the file without sharing it, as an editor or a virus scanner may.
// isBusy() is false when the system would not let it be made.
namespace testing_support
{
class BusyFile
{
public:
    explicit BusyFile (const juce::File& file);
    ~BusyFile() { release(); }

    BusyFile (const BusyFile&) = delete;
    BusyFile& operator= (const BusyFile&) = delete;

    bool isBusy() const noexcept { return busy; }

    // May be called from another thread than the one that made it, once the file is busy.
    void release();

private:
    bool busy = false;
    std::uint64_t held = 0; // POSIX: the descriptor limit to restore; Windows: the handle
};
} // namespace testing_support
