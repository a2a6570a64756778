/*
 * Compares the convolution code with slower or independent references, from the smallest part up
 * to the whole. The kernels are held against sums written out, the transforms in pieces against
 * whole transforms, the partitioned engine against a direct convolution, and ReverbConvolver
 * against JUCE's own Convolution. A signal is fed in calls of chosen lengths through runInCalls,
 * which frameworkDefault and ours share, so both convolvers see the same blocks and maxDifference
 * can compare them sample by sample. In both helpers the response is loaded before prepare, and
 * the blocks follow.
 */
#include "compat/AudioFormatWriters.h"
#include "dsp/BuiltInHall.h"
#include "dsp/ConvolutionKernels.h"
#include "dsp/FftwPlans.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/ReverbConvolver.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
// Both convolvers are prepared at this rate and the hall is synthesised at it, so of the responses
// loaded below just the 44.1 kHz file needs resampling.
constexpr double rate = 48000.0;

// Runs a stereo signal through a convolver in calls whose lengths cycle through `calls`.
template <typename Process>
juce::AudioBuffer<float> runInCalls (const juce::AudioBuffer<float>& input, const std::vector<int>& calls,
                                     Process&& process)
{
    // The copy is processed in place, which leaves the input intact for the run it is compared
    // with.
    auto output = input;
    // k counts calls and wraps around the list, while start counts samples. The list must not be
    // empty and needs a positive length in it, or start would not advance. With { 32, 7, 512, 100,
    // 1, 300 } one cycle covers 952 samples, so 14000 samples take 14 full cycles and then calls
    // of 32, 7, 512, 100, 1 and 20.
    for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
    {
        // The last call is cut to what is left, so process is not handed samples past the end of
        // the buffer.
        const int n =
            std::min (calls[static_cast<size_t> (k) % calls.size()], output.getNumSamples() - start);
        // The pointers are moved on by start, so process sees each piece as if it began at sample
        // 0. The input needs two channels.
        float* channels[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        process (channels, n);
        start += n;
    }
    return output;
}

// Takes its length from a, so b must have two channels and at least as many samples.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// A noise burst, then silence long enough for a 3.5 s response to ring out.
juce::AudioBuffer<float> burstThenSilence (int length)
{
    // The burst lasts 12000 samples, 0.25 s at 48 kHz, so length must be at least that. With the 4
    // s used below, 3.75 s of silence remain for the ringing.
    auto signal = testing_support::makeNoise (2, length, 0.9f, 5);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (signal.getWritePointer (c, 12000), length - 12000);
    return signal;
}

juce::AudioBuffer<float> frameworkDefault (const juce::AudioBuffer<float>& input, int maxBlock,
                                           const std::vector<int>& calls,
                                           const std::function<void (juce::dsp::Convolution&)>& load)
{
    // Latency 0 asks for output without added delay, so the result lines up with ours sample by
    // sample and needs no shift before the comparison.
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    // JUCE loads responses in the background. Calling prepare after the load makes sure the
    // response is fully set up before the first block; the other way round, the first blocks could
    // run without it.
    load (convolution);
    // maxBlock is the longest block promised to the convolver, so no entry of calls may exceed it.
    // The uneven case has calls of 1000 and therefore passes 1024.
    convolution.prepare ({ rate, static_cast<juce::uint32> (maxBlock), 2 });
    return runInCalls (input, calls,
                       [&] (float** channels, int n)
                       {
                           juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (n));
                           convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
                       });
}

juce::AudioBuffer<float> ours (const juce::AudioBuffer<float>& input, int maxBlock,
                               const std::vector<int>& calls,
                               const std::function<void (ReverbConvolver&)>& load)
{
    // Loading and preparing happen before a guard is opened, so they may allocate; the count
    // covers just the process calls.
    ReverbConvolver convolver;
    load (convolver);
    convolver.prepare ({ rate, static_cast<juce::uint32> (maxBlock), 2 });
    long allocations = 0;
    auto out = runInCalls (input, calls,
                           [&] (float** channels, int n)
                           {
                               // A guard is opened per call and its count added up, which keeps
                               // the buffer copy made by runInCalls out of the total.
                               rt::ScopedAudioThread guard;
                               convolver.process (
                                   juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (n)));
                               allocations += guard.allocations();
                           });
    // This has to be an EXPECT: a failing ASSERT returns without a value, which does not compile
    // in a function that returns a buffer.
    EXPECT_EQ (allocations, 0);
    return out;
}
} // namespace

TEST (PartitionedConvolver, MatchesDirectConvolutionAcrossPartitionBoundaries)
{
    // Lengths on both sides of every partition boundary (64, 512, 2048, 8192 and the 4096 blocks after it).
    const auto input = testing_support::makeNoise (2, 14000, 0.5f, 9);
    // The input's 14000 samples are longer than the longest response, 13000, so even the last tap
    // contributes, from output sample 12999 on.
    for (int length : { 1, 63, 64, 65, 511, 513, 2047, 2049, 8191, 8193, 13000 })
    {
        SCOPED_TRACE (length);
        // The length doubles as the seed, so each length gets its own response and a failure can
        // be repeated.
        auto response = testing_support::makeNoise (2, length, 0.3f, length);

        juce::AudioBuffer<float> expected (2, input.getNumSamples());
        expected.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // The reference is summed in double, so its own rounding stays far below the 2e-5
                // allowed. The condition t <= i treats the input before sample 0 as silence:
                // output sample 2 uses taps 0 to 2, however long the response is.
                double sum = 0.0;
                for (int t = 0; t < length && t <= i; ++t)
                    sum += static_cast<double> (response.getSample (c, t)) * input.getSample (c, i - t);
                expected.setSample (c, i, static_cast<float> (sum));
            }

        // A new engine per length starts without history from the previous response. The 512
        // equals the longest call in the list below.
        PartitionedConvolver engine (response, 512);
        // The same channel pointers are passed twice, so processing in place is what gets tested.
        // The uneven lengths make calls begin and end in the middle of partitions.
        const auto got =
            runInCalls (input, { 32, 7, 512, 100, 1, 300 },
                        [&] (float** channels, int n) { engine.process (channels, channels, 2, n); });
        EXPECT_LT (maxDifference (got, expected), 2e-5f);
    }
}

// Every kernel set this CPU runs (the one the engine uses and the ones other CPUs get), against the sums
// written out: spectra at the partitions' bin counts and at counts that end inside a vector, the direct
// filter at call lengths on both sides of its vector widths.
TEST (PartitionedConvolver, EveryKernelMatchesTheSumsWrittenOut)
{
    for (const auto& kernel : dvx::convolution::availableKernels())
    {
        for (int count : { 1, 3, 8, 9, 15, 17, 65, 257, 2049 })
        {
            SCOPED_TRACE (testing::Message() << kernel.name << ", " << count << " bins");
            // Rounds the bin count up to a multiple of 16: 1 gives 16, 17 gives 32 and 2049 gives
            // 2064. The imaginary parts start at this offset, after the padded real parts.
            const int stride = (count + 15) & ~15;
            // Builds one spectrum in the split layout the kernels take, real parts from 0 and
            // imaginary parts from stride. Noise goes into the first count bins of each half and
            // not into the padding.
            const auto spectrum = [&] (int seed)
            {
                auto noise = testing_support::makeNoise (1, 2 * stride, 1.0f, seed);
                dvx::fftw::AlignedFloats values (static_cast<size_t> (2 * stride));
                for (int k = 0; k < count; ++k)
                {
                    values.data[k] = noise.getSample (0, k);
                    values.data[stride + k] = noise.getSample (0, stride + k);
                }
                return values;
            };
            const auto x = spectrum (1), h = spectrum (2), start = spectrum (3);
            dvx::fftw::AlignedFloats y (static_cast<size_t> (2 * stride));
            // y begins as a copy of noise rather than as zeros, so a kernel that overwrites
            // instead of adding fails. The original stays in start, because the expected values
            // need it.
            std::copy (start.data, start.data + 2 * stride, y.data);
            kernel.multiplyAdd (x.data, h.data, y.data, stride, count);
            // Runs to stride and not to count, so the padding is held to the same formula: with 17
            // bins, places 17 to 31 are checked as well.
            for (int k = 0; k < stride; ++k)
            {
                // The complex product is written out in double. For x = 1 + 2i and h = 3 + 4i it
                // adds 3 - 8 = -5 to the real part and 4 + 6 = 10 to the imaginary part.
                const double xr = x.data[k], xi = x.data[stride + k], hr = h.data[k], hi = h.data[stride + k];
                EXPECT_NEAR (y.data[k], start.data[k] + xr * hr - xi * hi, 1e-5) << "bin " << k;
                EXPECT_NEAR (y.data[stride + k], start.data[stride + k] + xr * hi + xi * hr, 1e-5)
                    << "bin " << k;
            }
        }

        for (int taps : { 1, 63, 64 })
            for (int n : { 1, 7, 8, 31, 32, 33, 64 })
            {
                SCOPED_TRACE (testing::Message()
                              << kernel.name << ", " << taps << " taps, " << n << " samples");
                const auto h = testing_support::makeNoise (1, taps, 0.3f, taps);
                // The filter looks back taps - 1 samples, so that much history comes before the
                // first output sample. With 64 taps and 8 samples the signal has 71 values and x
                // points at index 63, which makes x[0 - 63] the very first one.
                const auto signal = testing_support::makeNoise (1, taps - 1 + n, 1.0f, n);
                const float* x = signal.getReadPointer (0, taps - 1);
                // The sums start at 0.25 so that the kernel has to add to them; the expected value
                // starts there too.
                std::vector<float> sum (static_cast<size_t> (n), 0.25f);
                kernel.directTaps (h.getReadPointer (0), taps, x, sum.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    double expected = 0.25;
                    for (int k = 0; k < taps; ++k)
                        expected += static_cast<double> (h.getSample (0, k)) * x[i - k];
                    EXPECT_NEAR (sum[static_cast<size_t> (i)], expected, 1e-5) << "sample " << i;
                }
            }
    }
}

// The transforms in pieces (halves and quarters, joined and split in passes) against the whole transforms,
// both ways, on noise: every bin, and every sample of the upper half the convolution keeps.
TEST (PartitionedConvolver, TransformsInPiecesMatchTheWholeTransforms)
{
    for (int size : { 64, 2048, 8192 })
        for (int depth : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << size << " points in " << (1 << depth) << " pieces");
            const auto& whole = dvx::fftw::plansFor (size);
            const auto& split = dvx::fftw::splitPlansFor (size, depth);
            // Depth 1 gives two halves and depth 2 four quarters: 2048 points at depth 2 become 4
            // pieces of 512.
            const int pieces = 1 << depth, pieceLength = size / pieces,
                      stride = dvx::fftw::spectrumStride (size);
            const auto noise = testing_support::makeNoise (1, size, 1.0f, size + depth);

            // The same noise is stored twice, once in time order and once dealt out to the pieces.
            // Piece r takes every sample whose index leaves remainder r: with 64 points in 4
            // pieces, sample 13 goes to piece 1, position 3, index 19.
            dvx::fftw::AlignedFloats time (static_cast<size_t> (size)), byPieces (static_cast<size_t> (size));
            for (int n = 0; n < size; ++n)
            {
                time.data[n] = noise.getSample (0, n);
                byPieces.data[(n % pieces) * pieceLength + n / pieces] = noise.getSample (0, n);
            }
            dvx::fftw::AlignedFloats scratch (dvx::fftw::scratchSize (size));
            dvx::fftw::AlignedFloats expected (static_cast<size_t> (2 * stride)),
                got (static_cast<size_t> (2 * stride));
            // The stages work with two buffers, and which of them ends up with the samples depends
            // on the depth, as the inverse below shows.
            dvx::fftw::AlignedFloats work0 (dvx::fftw::splitWorkSize (size, depth)),
                work1 (dvx::fftw::splitWorkSize (size, depth));
            float* work[] = { work0.data, work1.data };

            dvx::fftw::forward (whole, time.data, expected.data, scratch.data);
            // Every piece has to be transformed before the first join. The joins then run from the
            // deepest stage to stage 1, after which got is compared.
            for (int r = 0; r < pieces; ++r)
                dvx::fftw::forwardPiece (split, byPieces.data + r * pieceLength, r, work);
            for (int s = depth; s >= 1; --s)
                dvx::fftw::joinStage (split, s, work, got.data);
            // Noise is real, so the bins above size / 2 mirror those below it and need no check;
            // 64 points leave 33 bins.
            for (int k = 0; k <= size / 2; ++k)
            {
                // The spectrum of noise grows with the square root of the size, and the tolerance
                // with it: 0.0016 at 64 points, about 0.018 at 8192.
                EXPECT_NEAR (got.data[k], expected.data[k], 2e-4f * std::sqrt (size)) << "bin " << k;
                EXPECT_NEAR (got.data[stride + k], expected.data[stride + k], 2e-4f * std::sqrt (size))
                    << "bin " << k;
            }

            dvx::fftw::AlignedFloats back (static_cast<size_t> (size));
            dvx::fftw::inverse (whole, expected.data, back.data, scratch.data);
            // The inverse mirrors the forward path: stages 1 to depth split the whole spectrum
            // first, then each piece is transformed by itself.
            for (int s = 1; s <= depth; ++s)
                dvx::fftw::splitStage (split, s, expected.data, work);
            // Picks the buffer for the samples by depth: work[0] at depth 1, work[1] at depth 2.
            float* samples = work[(depth + 1) % 2];
            for (int r = 0; r < pieces; ++r)
                dvx::fftw::inversePiece (split, r, work, samples + r * pieceLength);
            // The samples are still dealt out to the pieces, so time index n is looked up with the
            // mapping used to fill byPieces: with 64 points in 4 pieces, sample 40 is at index 10.
            for (int n = size / 2; n < size; ++n)
                EXPECT_NEAR (samples[(n % pieces) * pieceLength + n / pieces], back.data[n], 2e-4f * size)
                    << "sample " << n;
        }
}

TEST (PartitionedConvolver, PlaysWhatTheFrameworksDefaultConvolutionPlays)
{
    const auto input = burstThenSilence (static_cast<int> (4.0 * rate));
    const auto hall = dvx::synthesiseBuiltInHall (rate);

    // A user file at another rate, with silence to trim at both ends.
    const auto file = juce::File::createTempFile (".wav");
    {
        // The first 500 samples become exact zeros. The rest decays by exp (-i / 4000), down to
        // about 0.00055 of its starting level at sample 30000.
        auto response = testing_support::makeNoise (2, 30000, 0.5f, 4);
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::clear (response.getWritePointer (c), 500);
            for (int i = 500; i < 30000; ++i)
                response.setSample (c, i,
                                    response.getSample (c, i) * std::exp (-static_cast<float> (i) / 4000.0f));
        }
        juce::WavAudioFormat wav;
        // The writer lives in this inner block because JUCE completes the WAV header when the
        // writer is destroyed; the file must be closed before a convolver loads it.
        auto writer = dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file),
                                                    44100.0, 2, 24);
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    struct Case
    {
        const char* name;
        int maxBlock;
        std::vector<int> calls;
        bool userFile;
    } cases[] = {
        { "built-in hall, 512-sample calls", 512, { 512 }, false },
        { "built-in hall, 32-sample calls", 512, { 32 }, false },
        { "built-in hall, uneven calls", 1024, { 1000, 7, 32, 333 }, false },
        { "44.1 kHz file, trimmed and resampled", 512, { 512, 32 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The framework gets trimming and normalising as explicit options, while loadFile and
        // loadResponse take none, so the comparison also pins what ours does by itself. The hall
        // is copied for each load because the loader takes over the buffer it is given.
        const auto expected = frameworkDefault (
            input, c.maxBlock, c.calls,
            [&] (juce::dsp::Convolution& conv)
            {
                using C = juce::dsp::Convolution;
                if (c.userFile)
                    conv.loadImpulseResponse (file, C::Stereo::yes, C::Trim::yes, 0, C::Normalise::yes);
                else
                    conv.loadImpulseResponse (juce::AudioBuffer<float> (hall), rate, C::Stereo::yes,
                                              C::Trim::no, C::Normalise::yes);
            });
        const auto got = ours (input, c.maxBlock, c.calls,
                               [&] (ReverbConvolver& conv)
                               {
                                   // A failed ASSERT in here leaves the lambda and not the test,
                                   // so the run would go on and report the difference as well.
                                   if (c.userFile)
                                       ASSERT_TRUE (conv.loadFile (file));
                                   else
                                       conv.loadResponse (juce::AudioBuffer<float> (hall), rate);
                               });

        // Two silent outputs would agree perfectly, so the reference must first be shown to
        // contain sound.
        EXPECT_GT (expected.getMagnitude (0, input.getNumSamples()), 0.01f);
        EXPECT_LT (maxDifference (got, expected), 1e-4f);
    }
    file.deleteFile();
}
