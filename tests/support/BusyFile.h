#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// A file that is there but cannot be opened for a while, as another program can make it, until release()
// or the end of the scope. One implementation per system:
//   POSIX    a write lease on the file (Linux's, as a file server takes one for its clients): an opening
//            that does not wait is refused while it stands, whoever opens, root included;
//   Windows  a handle of its own holds the file without sharing it, as an editor or a virus scanner may.
// isBusy() is false when the system would not let it be made (a file system without leases).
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
    std::uint64_t held = 0;               // POSIX: the descriptor holding the lease; Windows: the handle
    void (*savedHandler) (int) = nullptr; // POSIX: SIGIO's handler, ignored while the lease stands
};
} // namespace testing_support
