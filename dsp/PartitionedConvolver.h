#pragma once

#include "ConvolutionKernels.h"
#include "FftwPlans.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// Zero-latency convolution of one or two channels with a long response, partitioned non-uniformly:
// the first 64 taps run as a direct filter, the next ones in partitions of 64 samples, then 256, 1024 and
// 4096, each in the frequency domain on FFTW. A partition of B samples starts at least B taps in (2 B for
// the larger three), so every output sample is ready within the call that brings its input: calls of any
// length work, 32-sample calls as cheaply as 512. The larger partitions spread their transforms (the
// largest two's in pieces) and products over the following B samples instead of doing them at once, so
// no call costs much more than another. Built on a loader thread; process() allocates nothing and takes
// no lock.
class PartitionedConvolver
{
public:
    // response: one or two channels (output channel c uses response channel min (c, channels - 1)), at
    // the processing rate and already scaled. maxBlockSize is accepted but calls of any length work.
    PartitionedConvolver (const juce::AudioBuffer<float>& response, int maxBlockSize);
    ~PartitionedConvolver();

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    // Clears all history; the response stays.
    void reset() noexcept;

    // Convolves numSamples of 1 or 2 channels; input and output may be the same memory.
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    int getResponseLength() const noexcept { return responseLength; }

    static constexpr int headLength = 64;

private:
    struct Level;
    struct Channel;

    static void keepInput (const Level& level, float* window, const float* samples, int n) noexcept;
    void runLevelBlock (Level& level, int channel) noexcept;
    void runUnit (Level& level, int unit) noexcept;
    static int unitCost (const Level& level, int unit) noexcept;
    void advanceLevel (Level& level, int numSamples) noexcept;
    void catchUp (Level& level) noexcept;

    int responseLength = 0;
    std::vector<std::unique_ptr<Level>> levels;
    std::vector<std::unique_ptr<Channel>> channels;
    std::vector<float> headTaps[2]; // per channel, in tap order
    dvx::convolution::DirectTaps directTaps = nullptr;
    int headTapCount = 0;
    int segmentFill = 0;              // samples into the current 64-sample block
    dvx::fftw::AlignedFloats scratch; // complex bins on their way to and from the transforms
};
