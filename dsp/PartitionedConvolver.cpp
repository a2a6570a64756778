#include "PartitionedConvolver.h"

#include "ConvolutionKernels.h"
#include "FftwPlans.h"

#include <algorithm>
#include <cstring>

namespace
{
using dvx::fftw::AlignedFloats;
using dvx::fftw::plansFor;
using dvx::fftw::spectrumStride;

struct LevelShape
{
    int blockSize;
    int delayBlocks; // 1: computed when its block completes; 2: spread over the following block
};

// Each level starts where the next one's delay ends: 64 + 7 x 64 = 512 = 2 x 256, 512 + 14 x 256 = 4096
// = 2 x 2048, and the last level takes the rest.
constexpr LevelShape shapes[] = { { 64, 1 }, { 256, 2 }, { 2048, 2 } };
constexpr int macChunk = 1; // partitions per unit of spread work

// The spread work's steps, in units of one partition's products (measured: a whole transform of 2 B, split
// on the way, takes six to eight of them). The largest level's transforms run in three steps, two half
// transforms and the pass that joins or splits the halves, since done whole in one call at 32 samples
// they make that call 2.8 times the mean one (2.1 in steps); the smaller levels' run whole in the first
// step.
constexpr int wholeTransformCost = 7;
constexpr int halfTransformCost = 3;
constexpr int passCost = 1;
constexpr int stepsPerTransform = 3;
constexpr int halvedFrom = 2048; // block sizes whose transforms run in halves
} // namespace

struct PartitionedConvolver::Level
{
    size_t index = 0; // in levels, and in each channel's level states
    int blockSize = 0, delayBlocks = 1, partitions = 0, bins = 0, stride = 0;
    const dvx::fftw::Plans* plans = nullptr;
    const dvx::fftw::HalfPlans* halfPlans = nullptr; // for the spread work
    dvx::convolution::MultiplyAdd multiplyAdd = nullptr;
    AlignedFloats response[2]; // per channel: `partitions` spectra, scaled by 1 / (2 B)

    int fill = 0;       // samples into the block being filled
    int blocksDone = 0; // blocks completed since the last reset
    int unitsDone = 0, unitCount = 0;
    int costDone = 0, costTotal = 0; // work done and due for the block, in units of one partition's products
    bool working = false;            // spread work for the last completed block is under way
};

struct PartitionedConvolver::Channel
{
    struct LevelState
    {
        AlignedFloats window;    // 2 B: the previous block, then the one being filled
        AlignedFloats fftInput;  // 2 B: the window of the block whose work is spread
        AlignedFloats even, odd; // the spread transforms' half spectra
        AlignedFloats spectra;   // `partitions` past input spectra, a ring
        AlignedFloats sum;       // one spectrum
        AlignedFloats inverse;   // 2 B
        AlignedFloats results;   // delayBlocks x B: finished output blocks
        int newest = 0;          // ring slot of the newest spectrum
    };

    AlignedFloats history; // the head's input: headTapCount - 1 past samples, then the segment
    std::vector<LevelState> levels;
};

PartitionedConvolver::PartitionedConvolver (const juce::AudioBuffer<float>& response, int maxBlockSize)
{
    juce::ignoreUnused (maxBlockSize);
    responseLength = response.getNumSamples();
    const int responseChannels = std::max (1, response.getNumChannels());
    const auto tap = [&] (int channel, int index)
    {
        if (response.getNumChannels() == 0 || index >= responseLength)
            return 0.0f;
        return response.getSample (std::min (channel, responseChannels - 1), index);
    };

    directTaps = dvx::convolution::kernels().directTaps;
    headTapCount = std::min (headLength, responseLength);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < headTapCount; ++i)
            headTaps[c].push_back (tap (c, i));

    scratch = AlignedFloats (dvx::fftw::scratchSize (2 * shapes[std::size (shapes) - 1].blockSize));

    int start = headLength;
    for (size_t l = 0; l < std::size (shapes) && start < responseLength; ++l)
    {
        auto level = std::make_unique<Level>();
        level->index = levels.size();
        level->blockSize = shapes[l].blockSize;
        level->delayBlocks = shapes[l].delayBlocks;
        const int end =
            l + 1 < std::size (shapes) ? shapes[l + 1].blockSize * shapes[l + 1].delayBlocks : responseLength;
        const int covered = std::min (end, responseLength) - start;
        level->partitions = (covered + level->blockSize - 1) / level->blockSize;
        level->bins = level->blockSize + 1;
        level->stride = spectrumStride (2 * level->blockSize);
        level->plans = &plansFor (2 * level->blockSize);
        level->multiplyAdd = dvx::convolution::kernels().multiplyAdd;
        if (level->delayBlocks > 1 && level->blockSize >= halvedFrom)
            level->halfPlans = &dvx::fftw::halfPlansFor (2 * level->blockSize);
        level->unitCount = 2 * (2 * stepsPerTransform + (level->partitions + macChunk - 1) / macChunk);
        level->costTotal = 4 * (2 * halfTransformCost + passCost) + 2 * level->partitions;

        const int fftSize = 2 * level->blockSize;
        const float scale = 1.0f / static_cast<float> (fftSize);
        AlignedFloats time (static_cast<size_t> (fftSize));
        for (int c = 0; c < 2; ++c)
        {
            level->response[c] = AlignedFloats (static_cast<size_t> (level->partitions * 2 * level->stride));
            for (int j = 0; j < level->partitions; ++j)
            {
                time.clear();
                for (int i = 0; i < level->blockSize; ++i)
                    time.data[i] = scale * tap (c, start + j * level->blockSize + i);
                float* spectrum = level->response[c].data + j * 2 * level->stride;
                dvx::fftw::forward (*level->plans, time.data, spectrum, scratch.data);
            }
        }

        start = end;
        levels.push_back (std::move (level));
    }

    for (int c = 0; c < 2; ++c)
    {
        auto channel = std::make_unique<Channel>();
        channel->history = AlignedFloats (static_cast<size_t> (std::max (0, headTapCount - 1) + headLength));
        for (const auto& level : levels)
        {
            Channel::LevelState state;
            const auto twoBlocks = static_cast<size_t> (2 * level->blockSize);
            const auto ring = static_cast<size_t> (level->partitions * 2 * level->stride);
            state.window = AlignedFloats (twoBlocks);
            state.fftInput = AlignedFloats (level->delayBlocks > 1 ? twoBlocks : 0);
            const auto half = level->halfPlans != nullptr ? dvx::fftw::halfSize (2 * level->blockSize) : 0;
            state.even = AlignedFloats (half);
            state.odd = AlignedFloats (half);
            state.spectra = AlignedFloats (ring);
            state.sum = AlignedFloats (static_cast<size_t> (2 * level->stride));
            state.inverse = AlignedFloats (twoBlocks);
            state.results = AlignedFloats (static_cast<size_t> (level->delayBlocks * level->blockSize));
            channel->levels.push_back (std::move (state));
        }
        channels.push_back (std::move (channel));
    }
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::reset() noexcept
{
    segmentFill = 0;
    for (auto& level : levels)
    {
        level->fill = level->blocksDone = level->unitsDone = level->costDone = 0;
        level->working = false;
    }
    for (auto& channel : channels)
    {
        channel->history.clear();
        for (auto& state : channel->levels)
        {
            state.window.clear();
            state.fftInput.clear();
            state.spectra.clear();
            state.results.clear();
            state.newest = 0;
        }
    }
}

void PartitionedConvolver::process (const float* const* input, float* const* output, int numChannels,
                                    int numSamples) noexcept
{
    numChannels = std::min (numChannels, 2);
    const int pastTaps = std::max (0, headTapCount - 1);

    for (int done = 0; done < numSamples;)
    {
        // Segments end where the smallest partition's block does, so every level's block ends on one.
        const int n = std::min (numSamples - done, headLength - segmentFill);

        for (int c = 0; c < 2; ++c)
        {
            auto& channel = *channels[static_cast<size_t> (c)];
            float* now = channel.history.data + pastTaps;
            if (c < numChannels)
                std::memcpy (now, input[c] + done, sizeof (float) * static_cast<size_t> (n));
            else
                std::memset (now, 0, sizeof (float) * static_cast<size_t> (n));

            for (size_t l = 0; l < levels.size(); ++l)
                std::memcpy (channel.levels[l].window.data + levels[l]->blockSize + levels[l]->fill, now,
                             sizeof (float) * static_cast<size_t> (n));

            if (c >= numChannels)
            {
                std::memmove (channel.history.data, channel.history.data + n,
                              sizeof (float) * static_cast<size_t> (pastTaps));
                continue;
            }

            float sum[headLength] = {};
            directTaps (headTaps[c].data(), headTapCount, now, sum, n);

            for (size_t l = 0; l < levels.size(); ++l)
            {
                const auto& level = *levels[l];
                const int slot = level.delayBlocks > 1 ? level.blocksDone % 2 : 0;
                const float* result = channel.levels[l].results.data + slot * level.blockSize + level.fill;
                for (int i = 0; i < n; ++i)
                    sum[i] += result[i];
            }

            std::memcpy (output[c] + done, sum, sizeof (float) * static_cast<size_t> (n));
            std::memmove (channel.history.data, channel.history.data + n,
                          sizeof (float) * static_cast<size_t> (pastTaps));
        }

        for (auto& level : levels)
            advanceLevel (*level, n);

        segmentFill = (segmentFill + n) % headLength;
        done += n;
    }

    // The spread work runs once per call, after the small partitions, which so keep their data in cache.
    for (auto& level : levels)
        if (level->delayBlocks > 1 && level->working)
            catchUp (*level);
}

void PartitionedConvolver::catchUp (Level& level) noexcept
{
    // Keeps pace with the block, by cost rather than by count so the transforms do not bunch up in a few
    // calls; at the block's end every unit is done.
    const int target = level.costTotal * level.fill / level.blockSize;
    while (level.unitsDone < level.unitCount && (level.costDone < target || level.fill >= level.blockSize))
    {
        level.costDone += unitCost (level, level.unitsDone);
        runUnit (level, level.unitsDone++);
    }
}

void PartitionedConvolver::advanceLevel (Level& level, int numSamples) noexcept
{
    level.fill += numSamples;

    if (level.fill < level.blockSize)
        return;

    // The block is complete: whatever spread work for the one before is left is done now.
    if (level.delayBlocks > 1 && level.working)
        catchUp (level);

    level.fill = 0;
    const auto index = level.index;
    const auto bytes = sizeof (float) * static_cast<size_t> (level.blockSize);

    if (level.delayBlocks == 1)
    {
        for (int c = 0; c < 2; ++c)
            runLevelBlock (level, c);
    }
    else
    {
        for (auto& channel : channels)
        {
            auto& state = channel->levels[index];
            std::memcpy (state.fftInput.data, state.window.data, 2 * bytes);
        }
        level.unitsDone = level.costDone = 0;
        level.working = true;
    }

    for (auto& channel : channels)
    {
        auto& state = channel->levels[index];
        std::memcpy (state.window.data, state.window.data + level.blockSize, bytes);
    }
    ++level.blocksDone;
}

void PartitionedConvolver::runLevelBlock (Level& level, int c) noexcept
{
    const auto index = level.index;
    auto& state = channels[static_cast<size_t> (c)]->levels[index];
    const int stride = level.stride;

    state.newest = (state.newest + 1) % level.partitions;
    dvx::fftw::forward (*level.plans, state.window.data, state.spectra.data + state.newest * 2 * stride,
                        scratch.data);

    state.sum.clear();
    for (int j = 0; j < level.partitions; ++j)
    {
        const int slot = (state.newest - j + level.partitions) % level.partitions;
        level.multiplyAdd (state.spectra.data + slot * 2 * stride, level.response[c].data + j * 2 * stride,
                           state.sum.data, stride, level.bins);
    }

    dvx::fftw::inverse (*level.plans, state.sum.data, state.inverse.data, scratch.data);
    std::memcpy (state.results.data, state.inverse.data + level.blockSize,
                 sizeof (float) * static_cast<size_t> (level.blockSize));
}

// Units, in order: each channel's forward transform in its steps, each channel's products in chunks, each
// channel's inverse transform in its steps.
int PartitionedConvolver::unitCost (const Level& level, int unit) noexcept
{
    const int chunks = (level.partitions + macChunk - 1) / macChunk;
    const int transforms = 2 * stepsPerTransform;
    if (unit < transforms || unit >= transforms + 2 * chunks)
    {
        const int step = (unit < transforms ? unit : unit - transforms - 2 * chunks) % stepsPerTransform;
        if (level.halfPlans == nullptr)
            return step == 0 ? wholeTransformCost : 0;
        const bool pass = unit < transforms ? step == 2 : step == 0;
        return pass ? passCost : halfTransformCost;
    }
    const int first = ((unit - transforms) % chunks) * macChunk;
    return std::min (level.partitions, first + macChunk) - first;
}

void PartitionedConvolver::runUnit (Level& level, int unit) noexcept
{
    const auto index = level.index;
    const int chunks = (level.partitions + macChunk - 1) / macChunk;
    const int stride = level.stride;
    const int transforms = 2 * stepsPerTransform;
    const auto* halves = level.halfPlans;
    const auto keepResult = [&] (Channel::LevelState& state)
    {
        // This block's result is read from the moment the block after the next one begins.
        const int slot = (level.blocksDone - 1) % 2;
        std::memcpy (state.results.data + slot * level.blockSize, state.inverse.data + level.blockSize,
                     sizeof (float) * static_cast<size_t> (level.blockSize));
    };

    if (unit < transforms)
    {
        auto& state = channels[static_cast<size_t> (unit / stepsPerTransform)]->levels[index];
        if (level.halfPlans == nullptr)
        {
            if (unit % stepsPerTransform == 0)
            {
                state.newest = (state.newest + 1) % level.partitions;
                dvx::fftw::forward (*level.plans, state.fftInput.data,
                                    state.spectra.data + state.newest * 2 * stride, scratch.data);
                state.sum.clear();
            }
            return;
        }
        switch (unit % stepsPerTransform)
        {
            case 0:
                dvx::fftw::forwardHalf (*halves, state.fftInput.data, 0, state.even.data, scratch.data);
                break;
            case 1:
                dvx::fftw::forwardHalf (*halves, state.fftInput.data, 1, state.odd.data, scratch.data);
                break;
            default:
                state.newest = (state.newest + 1) % level.partitions;
                dvx::fftw::joinHalves (*halves, state.even.data, state.odd.data,
                                       state.spectra.data + state.newest * 2 * stride);
                state.sum.clear();
                break;
        }
        return;
    }

    unit -= transforms;
    if (unit < 2 * chunks)
    {
        const int c = unit / chunks;
        auto& state = channels[static_cast<size_t> (c)]->levels[index];
        const int first = (unit % chunks) * macChunk;
        const int last = std::min (level.partitions, first + macChunk);
        for (int j = first; j < last; ++j)
        {
            const int slot = (state.newest - j + level.partitions) % level.partitions;
            level.multiplyAdd (state.spectra.data + slot * 2 * stride,
                               level.response[c].data + j * 2 * stride, state.sum.data, stride, level.bins);
        }
        return;
    }

    unit -= 2 * chunks;
    auto& state = channels[static_cast<size_t> (unit / stepsPerTransform)]->levels[index];
    if (level.halfPlans == nullptr)
    {
        if (unit % stepsPerTransform == 0)
        {
            dvx::fftw::inverse (*level.plans, state.sum.data, state.inverse.data, scratch.data);
            keepResult (state);
        }
        return;
    }
    switch (unit % stepsPerTransform)
    {
        case 0:
            dvx::fftw::splitHalves (*halves, state.sum.data, state.even.data, state.odd.data);
            break;
        case 1:
            dvx::fftw::inverseHalf (*halves, state.even.data, 0, state.inverse.data, scratch.data);
            break;
        default:
        {
            dvx::fftw::inverseHalf (*halves, state.odd.data, 1, state.inverse.data, scratch.data);
            keepResult (state);
            break;
        }
    }
}
