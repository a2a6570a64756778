#pragma once

#include "core/Motion.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Shared by the MOTION and DUCK tests: a parameter block at the catalogue defaults, a processor with every
// rack module off (so only the driver shapes the signal) and an optional sidechain.
namespace motion_testing
{
constexpr double sampleRate = 48000.0;
constexpr double beatsPerSample120 = 120.0 / 60.0 / sampleRate; // 1 / 24000

struct Driver
{
    explicit Driver (double rate = sampleRate, int blockSize = 512)
        : h (rate, blockSize)
        , blockSize_ (blockSize)
    {
        h.allModulesOff();
    }

    // Enables the sidechain bus with the given layout and prepares again, as a host does after a change.
    void enableSidechain (const juce::AudioChannelSet& set)
    {
        auto layout = h.processor.getBusesLayout();
        layout.inputBuses.getReference (1) = set;
        ASSERT_TRUE (h.processor.setBusesLayout (layout));
        h.processor.prepareToPlay (h.processor.getSampleRate(), blockSize_);
    }

    int sidechainChannels() const { return h.processor.getChannelCountOfBus (true, 1); }

    // Runs numSamples of a constant main input through the processor in host blocks of blockLength,
    // with a sidechain signal given per sample (ignored without a sidechain), and returns the left
    // output. While playing, the host reports each block's position from startPpq.
    template <typename SidechainFn>
    std::vector<float> runWithSidechain (int numSamples, float input, int blockLength, SidechainFn sidechain,
                                         double bpm = 120.0, double startPpq = 0.0, bool playing = false)
    {
        std::vector<float> out;
        out.reserve (static_cast<size_t> (numSamples));
        const int scChannels = sidechainChannels();
        const double bps = bpm / 60.0 / h.processor.getSampleRate();

        for (int done = 0; done < numSamples; done += blockLength)
        {
            const int n = juce::jmin (blockLength, numSamples - done);
            h.playHead.set (bpm, startPpq + done * bps, playing);
            juce::AudioBuffer<float> buffer (2 + scChannels, n);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, input);
                buffer.setSample (1, i, input);
                for (int ch = 0; ch < scChannels; ++ch)
                    buffer.setSample (2 + ch, i, sidechain (ch, done + i));
            }
            h.process (buffer);
            for (int i = 0; i < n; ++i)
            {
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i))
                    << "channels differ at " << done + i;
                out.push_back (buffer.getSample (0, i));
            }
        }
        return out;
    }

    std::vector<float> run (int numSamples, float input, int blockLength = 512, double bpm = 120.0,
                            double startPpq = 0.0, bool playing = false)
    {
        return runWithSidechain (
            numSamples, input, blockLength, [] (int, int) { return 0.0f; }, bpm, startPpq, playing);
    }

    testing_support::ProcessorHarness h;
    int blockSize_;
};
} // namespace motion_testing
