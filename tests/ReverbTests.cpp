#include "compat/AudioFormatWriters.h"
#include "dsp/BuiltInHall.h"
#include "dsp/EffectRack.h"
#include "dsp/PortableExp.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"
#include "support/RackFrame.h"
#include "support/ToneProbe.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

using namespace testing_support;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;

RackParams reverbFrame (int type, float mix)
{
    auto p = defaultRackFrame();
    p.revOn = 1.0f;
    p.revType = static_cast<float> (type);
    p.revMix = mix;
    return p;
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / numSamples);
}

// Runs the reverb slot over whole channels in calls of one prepared block.
void runReverb (EffectRack& rack, std::vector<float>& left, std::vector<float>& right, const RackParams& p)
{
    const int total = static_cast<int> (left.size());
    for (int start = 0; start < total; start += block)
        rack.processModule (ModuleId::reverb, left.data() + start, right.data() + start,
                            std::min (block, total - start), p, 128.0);
}

// Processes silent calls until the convolution runs a response of the given length (the background
// loader has finished and the audio thread has switched over), then lets the switch's crossfade finish.
// Returns the allocations the audio-thread calls made, or -1 on time-out.
long waitForResponse (EffectRack& rack, int length, const RackParams& p)
{
    float l[block], r[block];
    long allocations = 0;
    const auto run = [&]
    {
        std::fill (l, l + block, 0.0f);
        std::fill (r, r + block, 0.0f);
        rt::ScopedAudioThread guard;
        rack.processModule (ModuleId::reverb, l, r, block, p, 128.0);
        allocations += guard.allocations();
    };

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (rack.reverb.getConvolutionResponseLength() != length)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return -1;
        run();
        juce::Thread::sleep (1); // gives the loader thread its turn
    }
    for (int i = 0; i < 8; ++i) // the framework crossfades into a new response over 50 ms
        run();
    return allocations;
}

// A stereo response with 100 silent samples before and 50 after: left 0.8 then 0.4 at 300 samples,
// right 0.8 then -0.4.
void writeTwoTapResponse (juce::AudioFormat& format, const juce::File& file)
{
    juce::AudioBuffer<float> response (2, 451);
    response.clear();
    response.setSample (0, 100, 0.8f);
    response.setSample (0, 400, 0.4f);
    response.setSample (1, 100, 0.8f);
    response.setSample (1, 400, -0.4f);

    auto writer =
        dvx::compat::createWriterFor (format, std::make_unique<juce::FileOutputStream> (file), fs, 2, 24);
    ASSERT_NE (writer, nullptr) << format.getFormatName() << " writer";
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples()));
}

std::uint64_t fnv1a (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float sample = buffer.getSample (ch, i);
            std::memcpy (&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}
} // namespace

TEST (Reverb, BuiltInHallLengthAndShape)
{
    const auto hall = dvx::synthesiseBuiltInHall (fs);
    ASSERT_EQ (hall.getNumChannels(), 2);
    ASSERT_EQ (hall.getNumSamples(), 168000);

    const float* left = hall.getReadPointer (0);
    const float* right = hall.getReadPointer (1);
    EXPECT_EQ (left[0], 0.0f); // the fade-in starts at silence
    EXPECT_EQ (right[0], 0.0f);

    int differing = 0;
    for (int i = 1; i < 168000; ++i)
        differing += left[i] != right[i] ? 1 : 0;
    EXPECT_GT (differing, 167000); // each channel has its own random numbers

    // The level of (1 - g)·y for y = g·y + noise, with noise uniform in -1..1, is sqrt((1 - g)/(3(1 + g)));
    // the pole g rises from 0.2 by 0.25 per second to 0.95, and the whole decays as exp(-2t).
    for (const double t : { 0.1, 0.5, 1.0, 2.0, 2.9, 3.4 })
    {
        const double g = std::min (0.25 * t + 0.2, 0.95);
        const double expectedDb =
            toDecibels (std::sqrt ((1.0 - g) / (3.0 * (1.0 + g))) * std::exp (-2.0 * t));
        const int start = static_cast<int> ((t - 0.05) * fs), length = static_cast<int> (0.1 * fs);
        const double leftDb = toDecibels (rms (left + start, length));
        const double rightDb = toDecibels (rms (right + start, length));
        EXPECT_NEAR (leftDb, expectedDb, 1.5) << "left at " << t << " s";
        EXPECT_NEAR (rightDb, expectedDb, 1.5) << "right at " << t << " s";
    }

    // The same numbers on every run and on every system: seed 42, left channel drawn first, single
    // precision throughout, the decay from our own exp. The Linux and the Windows builds both hold this hash.
    EXPECT_EQ (fnv1a (hall), fnv1a (dvx::synthesiseBuiltInHall (fs)));
    EXPECT_EQ (fnv1a (hall), 0xb1de3c5e84087668ull) << std::hex << fnv1a (hall);

    EXPECT_EQ (dvx::synthesiseBuiltInHall (44100.0).getNumSamples(), 154350);
}

// The hall is the text's formula to the last bit of its decay: against the same synthesis with this
// system's C library exp, every sample differs by at most the rounding of one exp (and the products after
// it), far below hearing.
TEST (Reverb, BuiltInHallIsTheFormulaWithTheLibraryExp)
{
    const auto hall = dvx::synthesiseBuiltInHall (fs);
    juce::Random random (42);
    double largest = 0.0;
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        float y = 0.0f;
        for (int j = 0; j < hall.getNumSamples(); ++j)
        {
            const float t = static_cast<float> (j) / static_cast<float> (fs);
            const float fade = j < 480 ? static_cast<float> (j) / 480.0f : 1.0f;
            const float g = std::min (0.25f * t + 0.2f, 0.95f);
            y = g * y + (2.0f * random.nextFloat() - 1.0f);
            const float expected = (1.0f - g) * y * std::exp (-2.0f * t) * fade;
            const double difference = std::abs (static_cast<double> (hall.getSample (ch, j)) - expected);
            ASSERT_LE (difference, 3.0e-7 * std::abs (expected)) << "channel " << ch << " sample " << j;
            largest = std::max (largest, difference);
            differing += difference > 0.0 ? 1 : 0;
        }
    }
    // With glibc's expf 174 of the 336000 samples differ, the largest by 5.96e-8 (-144.5 dBFS).
    EXPECT_LT (differing, 3360) << "more than one sample in a hundred off the library's exp";
    EXPECT_LT (largest, 1.0e-7);

    // Our exp against the library's in double precision over the hall's range and beyond.
    for (double x = -700.0; x <= 700.0; x += 0.37)
        ASSERT_NEAR (dvx::portableExp (x), std::exp (x), 4.0e-16 * std::exp (x)) << x;
}

TEST (Reverb, ProcessorStartsWithTheBuiltInHall)
{
    ProcessorHarness h;
    EXPECT_EQ (h.processor.rack.getIrName(), "Built-in Hall");
    EXPECT_EQ (h.processor.rack.reverb.getConvolutionResponseLength(), 168000);
}

TEST (Reverb, AlgorithmicTypesMapSizeAndDampingAndMix)
{
    // Each type against the framework's reverb given the expected settings directly.
    struct Case
    {
        int type;
        float size, damping, width, mix;
        float expectedRoom, expectedDamping;
    } cases[] = {
        { 0, 0.0f, 0.3f, 1.0f, 1.0f, 0.25f, 0.3f }, { 0, 1.0f, 0.3f, 0.5f, 1.0f, 0.60f, 0.3f },
        { 1, 0.5f, 1.0f, 1.0f, 1.0f, 0.70f, 0.5f }, { 2, 0.6f, 0.4f, 1.0f, 0.25f, 0.868f, 0.4f },
        { 2, 1.0f, 0.0f, 0.0f, 1.0f, 0.98f, 0.0f }, { 3, 1.0f, 0.7f, 1.0f, 1.0f, 0.999f, 0.7f },
        { 3, 0.0f, 0.7f, 1.0f, 0.6f, 0.90f, 0.7f },
    };
    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.prepare (fs, block);
        auto p = reverbFrame (c.type, c.mix);
        p.revSize = c.size;
        p.revDamp = c.damping;
        p.revWidth = c.width;

        juce::Reverb reference;
        reference.setSampleRate (fs);
        juce::Reverb::Parameters expected;
        expected.roomSize = c.expectedRoom;
        expected.damping = c.expectedDamping;
        expected.width = c.width;
        expected.wetLevel = 1.0f;
        expected.dryLevel = 0.0f;
        expected.freezeMode = 0.0f;
        reference.setParameters (expected);
        reference.setSampleRate (fs); // its ramps start at those settings, as the module's first call does

        const auto noise = makeNoise (2, 8 * block, 0.5f, 4);
        std::vector<float> left (noise.getReadPointer (0), noise.getReadPointer (0) + 8 * block);
        std::vector<float> right (noise.getReadPointer (1), noise.getReadPointer (1) + 8 * block);
        auto wetL = left, wetR = right;
        reference.processStereo (wetL.data(), wetR.data(), 8 * block);
        runReverb (rack, left, right, p);

        const auto& handed = rack.reverb.getAlgorithmicParameters();
        EXPECT_FLOAT_EQ (handed.roomSize, c.expectedRoom) << "type " << c.type;
        EXPECT_FLOAT_EQ (handed.damping, c.expectedDamping) << "type " << c.type;

        for (int i = 0; i < 8 * block; ++i)
        {
            const float dry = 1.0f - 0.5f * c.mix;
            ASSERT_NEAR (left[(size_t) i], noise.getSample (0, i) * dry + 0.6f * c.mix * wetL[(size_t) i],
                         2e-6f)
                << "type " << c.type << " sample " << i;
            ASSERT_NEAR (right[(size_t) i], noise.getSample (1, i) * dry + 0.6f * c.mix * wetR[(size_t) i],
                         2e-6f)
                << "type " << c.type << " sample " << i;
        }
    }
}

TEST (Reverb, ConvolutionPlaysTheNormalisedBuiltInHall)
{
    EffectRack rack;
    rack.buildBuiltInHall();
    rack.prepare (fs, block);

    // The framework normalises a response to 0.125 over the root of the louder channel's energy.
    const auto hall = dvx::synthesiseBuiltInHall (fs);
    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double e = 0.0;
        for (int i = 0; i < hall.getNumSamples(); ++i)
            e += static_cast<double> (hall.getSample (ch, i)) * hall.getSample (ch, i);
        energy = std::max (energy, e);
    }
    const double scale = 0.125 / std::sqrt (energy);

    for (const float mix : { 1.0f, 0.4f })
    {
        rack.reset();
        std::vector<float> left (24000, 0.0f), right (24000, 0.0f);
        left[0] = 1.0f;
        right[0] = 0.5f;
        runReverb (rack, left, right, reverbFrame (ReverbModule::convolutionType, mix));

        EXPECT_NEAR (left[0], 1.0f - 0.5f * mix, 1e-5f);
        for (size_t i = 1; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], mix * scale * hall.getSample (0, (int) i), 1e-6) << mix << " at " << i;
            ASSERT_NEAR (right[i], mix * 0.5 * scale * hall.getSample (1, (int) i), 1e-6)
                << mix << " at " << i;
        }
    }
}

TEST (Reverb, MixZeroAndSamplesBeyondThePreparedBlockStayDry)
{
    for (int type = 0; type <= ReverbModule::convolutionType; ++type)
    {
        EffectRack rack;
        rack.buildBuiltInHall();
        rack.prepare (fs, block);
        const auto noise = makeNoise (2, 600, 0.7f, 8);

        // Mix 0: the input comes back unchanged.
        auto buffer = noise;
        rack.processModule (ModuleId::reverb, buffer.getWritePointer (0), buffer.getWritePointer (1), block,
                            reverbFrame (type, 0.0f), 128.0);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (
                std::memcmp (buffer.getReadPointer (ch), noise.getReadPointer (ch), block * sizeof (float)),
                0)
                << "type " << type;

        // A call longer than prepared: the first 512 samples are mixed, the rest stay dry.
        buffer = noise;
        rack.processModule (ModuleId::reverb, buffer.getWritePointer (0), buffer.getWritePointer (1), 600,
                            reverbFrame (type, 1.0f), 128.0);
        EXPECT_NE (buffer.getSample (0, 511), noise.getSample (0, 511)) << "type " << type;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch, block), noise.getReadPointer (ch, block),
                                    88 * sizeof (float)),
                       0)
                << "type " << type;
    }
}

TEST (Reverb, FirstAlgorithmicCallStartsAtItsOwnSettings)
{
    // The comb lines hold over 1200 samples at 48 kHz, so nothing of the reverb reaches the first call: what
    // comes out beyond the dry half is dry signal leaking through the framework's ramps.
    const auto tone = makeSine (block, 1000.0, fs, 0.5f);
    for (int type = 0; type < ReverbModule::convolutionType; ++type)
    {
        EffectRack rack;
        rack.prepare (fs, block);
        auto left = tone, right = tone;
        runReverb (rack, left, right, reverbFrame (type, 1.0f));
        for (size_t i = 0; i < left.size(); ++i)
            left[i] -= 0.5f * tone[i];
        EXPECT_LT (rms (left.data(), block), 1.0e-6) << "type " << type;
    }

    // A rack prepared again after playing sounds exactly like a new one.
    const auto noise = makeNoise (2, 8 * block, 0.7f, 5);
    const auto render = [&] (EffectRack& rack)
    {
        auto buffer = noise;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
            rack.processModule (ModuleId::reverb, buffer.getWritePointer (0, start),
                                buffer.getWritePointer (1, start), block, reverbFrame (2, 0.5f), 128.0);
        return buffer;
    };
    EffectRack fresh, replayed;
    fresh.prepare (fs, block);
    replayed.prepare (fs, block);
    render (replayed);
    replayed.prepare (fs, block);
    const auto a = render (fresh), b = render (replayed);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (
            std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), a.getNumSamples() * sizeof (float)), 0)
            << "channel " << ch;
}

TEST (Reverb, BeforePrepareTheModuleProcessesNothing)
{
    EffectRack rack;
    rack.buildBuiltInHall();
    const auto noise = makeNoise (2, 256, 0.7f, 8);
    auto buffer = noise;
    for (int type = 0; type <= ReverbModule::convolutionType; ++type)
        rack.processModule (ModuleId::reverb, buffer.getWritePointer (0), buffer.getWritePointer (1), 256,
                            reverbFrame (type, 1.0f), 128.0);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), noise.getReadPointer (ch), 256 * sizeof (float)),
                   0);
}

TEST (Reverb, ImpulseResponseNameFromThePath)
{
    struct Case
    {
        const char* path;
        const char* name;
    } cases[] = {
        { "C:\\IR\\My Space.wav", "My Space" },
        { "C:\\IR\\take.2\\impulse", "impulse" },
        { "hall.aif", "hall" },
        { "C:\\IR\\.wav", ".wav" },
        { "/home/me/IR/My Space.wav", "My Space" },
        { "/home/me/take.2/impulse", "impulse" },
        { "/home/me/IR/Big.Room.flac", "Big.Room" },
        { "/home/me/IR/.flac", ".flac" },
        { "impulse", "impulse" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ReverbModule::impulseResponseName (c.path), juce::String (c.name)) << c.path;
}

TEST (Reverb, UserImpulseResponsesLoadAndAreHeard)
{
    // The same two-tap response as WAV and as FLAC, read by the framework's readers on the convolution's
    // own thread. Trimming removes the 100 leading and 50 trailing silent samples: 301 samples remain.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &flac })
    {
        const juce::TemporaryFile file (format->getFileExtensions()[0]);
        writeTwoTapResponse (*format, file.getFile());

        EffectRack rack;
        rack.buildBuiltInHall();
        rack.prepare (fs, block);
        const auto p = reverbFrame (ReverbModule::convolutionType, 1.0f);

        rack.loadUserImpulseResponse (file.getFile().getFullPathName());
        EXPECT_EQ (rack.getIrName(), file.getFile().getFileNameWithoutExtension()); // set at once
        ASSERT_EQ (waitForResponse (rack, 301, p), 0) << format->getFormatName();

        std::vector<float> left (1024, 0.0f), right (1024, 0.0f);
        left[0] = right[0] = 1.0f;
        runReverb (rack, left, right, p);

        const float f = 0.125f / std::sqrt (0.8f * 0.8f + 0.4f * 0.4f);
        EXPECT_NEAR (left[0], 0.5f + 0.8f * f, 1e-5f) << format->getFormatName();
        EXPECT_NEAR (left[100], 0.0f, 1e-5f) << format->getFormatName();
        EXPECT_NEAR (left[300], 0.4f * f, 1e-5f) << format->getFormatName();
        EXPECT_NEAR (right[300], -0.4f * f, 1e-5f) << format->getFormatName();
        EXPECT_NEAR (left[600], 0.0f, 1e-5f) << format->getFormatName();
    }
}

TEST (Reverb, AFileThatIsNotAudioIsRefusedAndTheResponseStays)
{
    // The framework's loader would turn it into an empty response that passes the input at full level.
    const juce::TemporaryFile file (".wav");
    ASSERT_TRUE (file.getFile().replaceWithText ("this is not audio"));

    EffectRack rack;
    rack.buildBuiltInHall();
    rack.prepare (fs, block);
    EXPECT_FALSE (rack.loadUserImpulseResponse (file.getFile().getFullPathName()));
    EXPECT_FALSE (
        rack.loadUserImpulseResponse (file.getFile().getSiblingFile ("missing.wav").getFullPathName()));
    EXPECT_EQ (rack.getIrName(), "Built-in Hall");

    float l[block] {}, r[block] {};
    for (int call = 0; call < 20; ++call)
    {
        rack.processModule (ModuleId::reverb, l, r, block, reverbFrame (ReverbModule::convolutionType, 1.0f),
                            128.0);
        juce::Thread::sleep (2);
    }
    EXPECT_EQ (rack.reverb.getConvolutionResponseLength(), 168000);
}

TEST (Reverb, EveryTypeProcessesWithoutAllocating)
{
    EffectRack rack;
    rack.buildBuiltInHall();
    rack.prepare (fs, block);
    auto buffer = makeNoise (2, block, 0.5f, 6);
    for (int type = 0; type <= ReverbModule::convolutionType; ++type)
    {
        const auto p = reverbFrame (type, 0.5f); // built before the scope: the catalogue may be built here
        rt::ScopedAudioThread guard;
        for (int call = 0; call < 8; ++call)
            rack.processModule (ModuleId::reverb, buffer.getWritePointer (0), buffer.getWritePointer (1),
                                block, p, 128.0);
        EXPECT_EQ (guard.allocations(), 0) << "type " << type;
    }
}
