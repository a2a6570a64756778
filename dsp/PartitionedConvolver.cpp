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
    int splitDepth;  // the spread transforms run in 2^depth pieces and depth joining passes (0: whole)
};

// Each level starts where the next one's delay ends: 64 + 7 x 64 = 512 = 2 x 256, 512 + 6 x 256 = 2048
// = 2 x 1024, 2048 + 6 x 1024 = 8192 = 2 x 4096, and the last level takes the rest. Partitions four
// times longer each time: per sample, the products (which stream every partition's spectra from memory)
// cost in proportion to the number of partitions, the transforms in proportion to the number of levels.
// The largest two levels' transforms run in halves and quarters, pieces of 1024 and 2048 points: done
// whole in one 32-sample call, a 2048- or 8192-point transform makes that call the costliest by far.
constexpr LevelShape shapes[] = { { 64, 1, 0 }, { 256, 2, 0 }, { 1024, 2, 1 }, { 4096, 2, 2 } };
constexpr int macChunk = 1; // partitions per unit of spread work

constexpr bool depthsSupported()
{
    for (const auto& shape : shapes)
        if (shape.splitDepth < 0 || shape.splitDepth > 2 || (shape.splitDepth > 0 && shape.delayBlocks < 2))
            return false;
    return true;
}
static_assert (depthsSupported(), "pieces are split and joined two or four at a time, in spread levels only");

// The spread work's steps, in units of one partition's products of the level (measured: a whole
// transform of 2 B, split on the way, takes six to eight of them). A piece of 2 B / 2^d points counts in
// proportion, 7 / 2^d rounded; a joining or splitting pass counts one.
constexpr int wholeTransformCost = 7;
constexpr int passCost = 1;

int pieceCost (int depth) noexcept { return (wholeTransformCost + (1 << (depth - 1))) >> depth; }

// Steps of one transform: the whole one, or its pieces and passes.
int transformSteps (int depth) noexcept { return depth == 0 ? 1 : (1 << depth) + depth; }
} // namespace

struct PartitionedConvolver::Level
{
    size_t index = 0; // in levels, and in each channel's level states
    int blockSize = 0, delayBlocks = 1, partitions = 0, bins = 0, stride = 0;
    const dvx::fftw::Plans* plans = nullptr;
    const dvx::fftw::SplitPlans* split = nullptr; // for the spread work, when its transforms run in pieces
    int depth = 0, steps = 1;                     // per transform: 2^depth pieces and depth passes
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
        // 2 B: the previous block, then the one being filled. For a level whose transforms run in pieces,
        // stored piece after piece (piece r: samples r, r + 2^depth, ...), so the pieces need no gathering.
        AlignedFloats window;
        AlignedFloats fftInput; // 2 B: the window of the block whose work is spread, stored alike
        AlignedFloats work[2];  // the split transforms' pieces, alternately
        AlignedFloats spectra;  // `partitions` past input spectra, a ring
        AlignedFloats sum;      // one spectrum
        AlignedFloats inverse;  // 2 B
        AlignedFloats results;  // delayBlocks x B: finished output blocks
        int newest = 0;         // ring slot of the newest spectrum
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
        level->depth = level->delayBlocks > 1 ? shapes[l].splitDepth : 0;
        if (level->depth > 0)
            level->split = &dvx::fftw::splitPlansFor (2 * level->blockSize, level->depth);
        level->steps = transformSteps (level->depth);
        level->unitCount = 2 * (2 * level->steps + (level->partitions + macChunk - 1) / macChunk);
        level->costTotal = 2 * level->partitions;
        for (int unit = 0; unit < level->unitCount; ++unit)
            if (unit < 2 * level->steps || unit >= level->unitCount - 2 * level->steps)
                level->costTotal += unitCost (*level, unit);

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
            const auto work =
                level->split != nullptr ? dvx::fftw::splitWorkSize (2 * level->blockSize, level->depth) : 0;
            state.work[0] = AlignedFloats (work);
            state.work[1] = AlignedFloats (work);
            state.spectra = AlignedFloats (ring);
            state.sum = AlignedFloats (static_cast<size_t> (2 * level->stride));
            state.inverse = AlignedFloats (level->split != nullptr ? 0 : twoBlocks);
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
                keepInput (*levels[l], channel.levels[l].window.data, now, n);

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

    // The block just filled becomes the previous one: the upper half of the window (of every piece) moves
    // down.
    const int pieces = 1 << level.depth;
    const int pieceLength = 2 * level.blockSize / pieces;
    for (auto& channel : channels)
    {
        auto& state = channel->levels[index];
        for (int r = 0; r < pieces; ++r)
            std::memcpy (state.window.data + r * pieceLength,
                         state.window.data + r * pieceLength + pieceLength / 2,
                         bytes / static_cast<size_t> (pieces));
    }
    ++level.blocksDone;
}

namespace
{
// Whole groups of two or four samples, one sample of each group to each piece (written out per piece so
// that the compiler vectorises both directions).
void split2 (const float* __restrict in, float* __restrict p0, float* __restrict p1, int groups) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        p0[g] = in[2 * g];
        p1[g] = in[2 * g + 1];
    }
}

void split4 (const float* __restrict in, float* __restrict p0, float* __restrict p1, float* __restrict p2,
             float* __restrict p3, int groups) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        p0[g] = in[4 * g];
        p1[g] = in[4 * g + 1];
        p2[g] = in[4 * g + 2];
        p3[g] = in[4 * g + 3];
    }
}

void merge2 (const float* __restrict p0, const float* __restrict p1, float* __restrict out,
             int groups) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        out[2 * g] = p0[g];
        out[2 * g + 1] = p1[g];
    }
}

void merge4 (const float* __restrict p0, const float* __restrict p1, const float* __restrict p2,
             const float* __restrict p3, float* __restrict out, int groups) noexcept
{
    for (int g = 0; g < groups; ++g)
    {
        out[4 * g] = p0[g];
        out[4 * g + 1] = p1[g];
        out[4 * g + 2] = p2[g];
        out[4 * g + 3] = p3[g];
    }
}

// Samples from `position` on into a window stored piece after piece (2^depth pieces of `pieceLength`).
void deinterleave (int depth, float* window, int pieceLength, int position, const float* samples,
                   int n) noexcept
{
    const int mask = (1 << depth) - 1;
    const auto one = [&] (int i)
    { window[((position + i) & mask) * pieceLength + ((position + i) >> depth)] = samples[i]; };

    int i = 0;
    for (; i < n && ((position + i) & mask) != 0; ++i)
        one (i);
    const int groups = (n - i) >> depth;
    float* at = window + ((position + i) >> depth);
    if (depth == 1)
        split2 (samples + i, at, at + pieceLength, groups);
    else
        split4 (samples + i, at, at + pieceLength, at + 2 * pieceLength, at + 3 * pieceLength, groups);
    for (i += groups << depth; i < n; ++i)
        one (i);
}

// The upper halves of 2^depth pieces (`pieceLength` apart) interleaved into `count` samples.
void interleave (int depth, const float* pieces, int pieceLength, float* out, int count) noexcept
{
    const float* upper = pieces + pieceLength / 2;
    if (depth == 1)
        merge2 (upper, upper + pieceLength, out, count / 2);
    else
        merge4 (upper, upper + pieceLength, upper + 2 * pieceLength, upper + 3 * pieceLength, out, count / 4);
}
} // namespace

void PartitionedConvolver::keepInput (const Level& level, float* window, const float* samples, int n) noexcept
{
    const int position = level.blockSize + level.fill;
    if (level.depth == 0)
        std::memcpy (window + position, samples, sizeof (float) * static_cast<size_t> (n));
    else
        deinterleave (level.depth, window, (2 * level.blockSize) >> level.depth, position, samples, n);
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
    const int transforms = 2 * level.steps;
    if (unit < transforms || unit >= transforms + 2 * chunks)
    {
        if (level.split == nullptr)
            return wholeTransformCost;
        const int step = (unit < transforms ? unit : unit - transforms - 2 * chunks) % level.steps;
        const int pieces = 1 << level.depth;
        const bool pass = unit < transforms ? step >= pieces : step < level.depth;
        return pass ? passCost : pieceCost (level.depth);
    }
    const int first = ((unit - transforms) % chunks) * macChunk;
    return std::min (level.partitions, first + macChunk) - first;
}

void PartitionedConvolver::runUnit (Level& level, int unit) noexcept
{
    const auto index = level.index;
    const int chunks = (level.partitions + macChunk - 1) / macChunk;
    const int stride = level.stride;
    const int transforms = 2 * level.steps;
    const int pieces = 1 << level.depth;
    // This block's result is read from the moment the block after the next one begins.
    const auto resultSlot = [&] (Channel::LevelState& state)
    { return state.results.data + ((level.blocksDone - 1) % 2) * level.blockSize; };

    if (unit < transforms)
    {
        auto& state = channels[static_cast<size_t> (unit / level.steps)]->levels[index];
        const int step = unit % level.steps;
        float* work[] = { state.work[0].data, state.work[1].data };
        if (level.split != nullptr && step < pieces)
        {
            const int pieceLength = (2 * level.blockSize) >> level.depth;
            dvx::fftw::forwardPiece (*level.split, state.fftInput.data + step * pieceLength, step, work);
            return;
        }

        // The last step writes the spectrum into the ring, over the oldest one.
        const bool last = step == level.steps - 1;
        if (last)
            state.newest = (state.newest + 1) % level.partitions;
        float* spectrum = state.spectra.data + state.newest * 2 * stride;
        if (level.split == nullptr)
            dvx::fftw::forward (*level.plans, state.fftInput.data, spectrum, scratch.data);
        else
            dvx::fftw::joinStage (*level.split, level.depth - (step - pieces), work, spectrum);
        if (last)
            state.sum.clear();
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
    auto& state = channels[static_cast<size_t> (unit / level.steps)]->levels[index];
    const int step = unit % level.steps;
    if (level.split == nullptr)
    {
        dvx::fftw::inverse (*level.plans, state.sum.data, state.inverse.data, scratch.data);
        std::memcpy (resultSlot (state), state.inverse.data + level.blockSize,
                     sizeof (float) * static_cast<size_t> (level.blockSize));
        return;
    }
    float* work[] = { state.work[0].data, state.work[1].data };
    if (step < level.depth)
    {
        dvx::fftw::splitStage (*level.split, step + 1, state.sum.data, work);
        return;
    }

    // The pieces' samples go to the work array the passes no longer need, and are interleaved once all
    // are there.
    const int piece = step - level.depth;
    const int pieceLength = (2 * level.blockSize) >> level.depth;
    float* samples = work[(level.depth + 1) % 2];
    dvx::fftw::inversePiece (*level.split, piece, work, samples + piece * pieceLength);
    if (piece == pieces - 1)
        interleave (level.depth, samples, pieceLength, resultSlot (state), level.blockSize);
}
