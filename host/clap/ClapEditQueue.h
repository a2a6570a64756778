#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

#include <array>

namespace dvx::clap
{
// A parameter edit made inside the plug-in (editor, undo, chain load) on its way to the host.
struct EditEvent
{
    enum class Kind : uint16_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    Kind kind = Kind::value;
    clap_id paramId = CLAP_INVALID_ID;
    void* cookie = nullptr;
    double value = 0.0; // in the host's domain for the parameter
};

// Single producer (the main thread), single consumer (process, or flush while inactive), lock-free and
// allocation-free. When the host does not collect events for a long time the newest edits are dropped.
class EditQueue
{
public:
    bool push (const EditEvent& event) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        items[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    // Hands the queued edits to send in order; stops at the first one send refuses and keeps the rest.
    template <typename Send>
    void drain (Send&& send) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

        int sent = 0;
        for (int i = 0; i < size1 + size2; ++i, ++sent)
        {
            const int index = i < size1 ? start1 + i : start2 + (i - size1);
            if (! send (items[static_cast<size_t> (index)]))
                break;
        }

        fifo.finishedRead (sent);
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    static constexpr int capacity = 4096;
    juce::AbstractFifo fifo { capacity };
    std::array<EditEvent, capacity> items {};
};
} // namespace dvx::clap
