#pragma once

#include <algorithm>
#include <array>

// The smallest power of two, 64 or more, that is at least `frames`: a length for FrameHistory.
constexpr int framesAtLeast (int frames) noexcept
{
    int length = 64;
    while (length < frames)
        length *= 2;
    return length;
}

// The latest `length` samples of two lines of audio, kept in rings: a fixed delay of fewer samples than
// that, and the samples themselves, to bring a filter that sat idle up to date with what it missed.
template <int length>
class FrameHistory
{
public:
    static_assert (length > 0 && (length & (length - 1)) == 0, "a power of two");

    void clear() noexcept
    {
        for (auto& line : lines)
            line = {};
    }

    // Appends the samples to a line.
    void write (int line, const float* x, int numSamples) noexcept
    {
        auto& l = lines[static_cast<size_t> (line)];
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (numSamples - done, length - l.next);
            std::copy (x + done, x + done + n, l.ring.begin() + l.next);
            l.next = (l.next + n) & mask;
            done += n;
        }
    }

    // Copies numSamples samples of a line, oldest first, from the one `back` samples before the end
    // (numSamples <= back <= length).
    void read (int line, int back, float* out, int numSamples) const noexcept
    {
        const auto& l = lines[static_cast<size_t> (line)];
        const int start = (l.next - back) & mask;
        const int first = std::min (numSamples, length - start);
        std::copy (l.ring.begin() + start, l.ring.begin() + start + first, out);
        std::copy (l.ring.begin(), l.ring.begin() + (numSamples - first), out + first);
    }

    // Appends the samples of x to a line and replaces each with the one `delay` samples before it
    // (0 <= delay < length; 0 leaves x as it is).
    void delay (int line, float* x, int numSamples, int delayFrames) noexcept
    {
        // In steps short enough that what a step reads is still in the ring once the step is written.
        const int step = length - delayFrames;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (step, numSamples - done);
            write (line, x + done, n);
            read (line, delayFrames + n, x + done, n);
            done += n;
        }
    }

private:
    static constexpr int mask = length - 1;

    struct Line
    {
        std::array<float, length> ring {};
        int next = 0; // where the next sample goes
    };
    std::array<Line, 2> lines {};
};
