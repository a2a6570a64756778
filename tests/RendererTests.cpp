#include "compat/AudioFormatWriters.h"
#include "core/ChainFiles.h"
#include "render/FileSystemCalls.h"
#include "render/ParameterText.h"
#include "render/RenderLoop.h"
#include "render/RendererApp.h"
#include "render/ToolError.h"
#include "support/BlockingPipe.h"
#include "support/ProcessorHarness.h"
#include "support/StubProcessor.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;

struct Run
{
    // Starts at -1, which none of the tests expects, so a run that set no code cannot pass for a
    // success.
    int code = -1;
    std::string out, err;
};

// Text goes to string streams, so the tests can check standard output and the error stream
// separately.
Run runTool (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Run run;
    run.code = render::runRenderer (args, out, err, false);
    run.out = out.str();
    run.err = err.str();
    return run;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
               int bits = 32)
{
    // JUCE opens an existing file for appending, so without this the new WAV would be written
    // behind the old one.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At the default 32 bits JUCE writes floating-point samples, so the renderer reads exactly the
    // values the test holds. The writer is destroyed when this function returns, which completes
    // the header before anyone opens the file.
    auto writer = dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file),
                                                sampleRate, buffer.getNumChannels(), bits);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the flag true has it deleted when no reader can be
    // made. The caller then gets an empty buffer, which fails its checks on channels or length.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels),
                                     static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return buffer;
}

// A known signal: a decaying 220 Hz tone on the left, noise bursts on the right, both with silence between.
juce::AudioBuffer<float> knownSignal (int samples)
{
    auto buffer = testing_support::makeNoise (2, samples, 0.4f, 7);
    for (int i = 0; i < samples; ++i)
    {
        // The envelope restarts every 12000 samples, 0.25 s, after falling to about exp (-4) =
        // 0.018.
        const float envelope = std::exp (-static_cast<float> (i % 12000) / 3000.0f);
        buffer.setSample (
            0, i, 0.6f * envelope * std::sin (6.2831853f * 220.0f * static_cast<float> (i) / 48000.0f));
        // Noise runs for 6000 samples and then stops for 6000: samples 0 to 5999 sound, 6000 to
        // 11999 are silent. The two channels differ, so a swap would be noticed.
        buffer.setSample (1, i, (i / 6000) % 2 == 0 ? buffer.getSample (1, i) : 0.0f);
    }
    return buffer;
}

struct Setting
{
    // The value is plain, not normalised, and a choice is given by its index, such as 4 for
    // Convolution.
    juce::String id;
    float value;
};

// The processor driven the way the renderer claims to drive it: settings (and the impulse response) first,
// then prepared at the rate and block size, then blocks with a play head playing from 0 at the tempo.
juce::AudioBuffer<float> driveDirectly (const juce::AudioBuffer<float>& input, int block, double bpm,
                                        int tailSamples, const std::vector<Setting>& settings,
                                        const juce::AudioBuffer<float>* sidechain = nullptr,
                                        const juce::File& impulseResponse = {})
{
    DravixFxProcessor processor;
    // Parameters are set before prepareToPlay, so the first block already runs with them and no
    // change happens during the render.
    for (const auto& s : settings)
        processor.setParameterPlain (s.id, s.value);
    // A default File stands for no response; the rack then keeps its built-in one.
    if (impulseResponse != juce::File())
        processor.rack.loadUserImpulseResponse (impulseResponse.getFullPathName());
    if (sidechain != nullptr)
    {
        // The sidechain is input bus 1 and is off in a new processor. The layout has to be changed
        // before preparing, because it decides how many channels processBlock receives.
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }

    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    // In JUCE this call is what sets the values getSampleRate and getBlockSize return;
    // prepareToPlay does not store them by itself.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // The tail is a fixed number of samples here, so the comparison needs a render with a fixed
    // --tail.
    const int total = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> result (2, total);
    // With a sidechain, channels 0 and 1 carry the main signal and 2 and 3 the sidechain. The
    // first two are also where the output is read.
    juce::AudioBuffer<float> buffer (sidechain != nullptr ? 4 : 2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 42000 samples in blocks of 512 are 82 full blocks and one
        // of 16.
        const int n = std::min (block, total - start);
        // Whatever the copies below do not fill must be silence, and the buffer still holds the
        // previous block's output.
        buffer.clear();
        // Samples still available from the input, held between 0 and n. With 30000 samples the
        // block at 29696 gets 304 and zeros after them; for later blocks the difference is
        // negative and becomes 0.
        const int fromInput = juce::jlimit (0, n, input.getNumSamples() - start);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (fromInput > 0)
                buffer.copyFrom (ch, 0, input, ch, start, fromInput);
            if (sidechain != nullptr)
            {
                // The sidechain is limited in the same way on its own length, so a shorter one
                // simply falls silent while the input plays on.
                const int fromSide = juce::jlimit (0, n, sidechain->getNumSamples() - start);
                if (fromSide > 0)
                    buffer.copyFrom (2 + ch, 0, *sidechain, ch, start, fromSide);
            }
        }

        // The position is in beats and is worked out from the sample count each time, so no
        // rounding error builds up. At 128 BPM the block at sample 512 starts at about 0.02276.
        playHead.set (bpm, static_cast<double> (start) * bpm / 60.0 / rate, true);
        // The view shares the buffer's memory but has just n samples, so the processor sees the
        // true length of a short last block and the result can be copied from buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        processor.processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom (ch, start, buffer, ch, 0, n);
    }
    processor.releaseResources();
    return result;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A different shape counts as infinitely different, so a render of the wrong length fails
    // whatever limit the caller sets, and the loops below cannot read past b.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A stereo impulse response: a few decaying reflections, different per channel.
juce::AudioBuffer<float> smallRoom (int samples)
{
    // The decay is tied to the length: the last sample is at about exp (-6) = 0.0025 of the first,
    // whether the room has 6000 or 24000 samples.
    auto ir = testing_support::makeNoise (2, samples, 1.0f, 3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            ir.setSample (ch, i,
                          ir.getSample (ch, i)
                              * std::exp (-6.0f * static_cast<float> (i) / static_cast<float> (samples)));
    return ir;
}

// GoogleTest builds a new fixture for every test, so each one starts with its own folder that
// holds nothing but in.wav.
class Renderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.isDirectory());
        input = folder.getChildFile ("in.wav");
        writeWav (input, knownSignal (30000), rate);
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::StringArray fileNames() const
    {
        // The names are sorted because a folder listing has no fixed order; tests compare them as
        // one joined string. Subfolders are listed too, so a leftover of either kind shows.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Has to be declared before folder, which is initialised from it; members are built in the
    // order of their declaration.
    TemporaryFolder temporary { "ostrel-render-test" };
    const juce::File folder = temporary.folder;
    juce::File input;
};

// Delay and reverb are the modules a fresh processor has switched on, so turning off these two
// silences the whole rack.
const juce::StringArray allModulesOff { "--set", "fxM_dly_on=off", "--set", "fxM_rev_on=off" };
} // namespace

TEST_F (Renderer, RenderEqualsTheProcessorDrivenDirectly)
{
    // The same call as in SetUp, so this buffer holds exactly the samples stored in in.wav.
    const auto signal = knownSignal (30000);
    auto sidechain = testing_support::makeNoise (2, 20000, 0.8f, 11); // shorter than the input
    writeWav (folder.getChildFile ("side.wav"), sidechain, rate);
    writeWav (folder.getChildFile ("room.wav"), smallRoom (6000), rate);

    // Each row gives one setup twice, as command-line text and as the plain values for
    // driveDirectly. The two must agree: the text 1/8 is choice 1 of the delay time, and
    // Convolution is choice 4.
    struct Case
    {
        const char* name;
        juce::StringArray args;
        std::vector<Setting> settings;
        int block;
        double bpm;
        bool withSidechain;
        bool withResponse;
    } cases[] = {
        { "default rack", {}, {}, 512, 128.0, false, false },
        { "odd block, 100 BPM, delay time by text, duck every beat",
          { "--block", "300", "--bpm", "100", "--set", "fxM_dly_time=1/8", "--set", "duck_on=on" },
          { { "fxM_dly_time", 1.0f }, { "duck_on", 1.0f } },
          300,
          100.0,
          false,
          false },
        { "sidechain ducking",
          { "--sidechain", path ("side.wav"), "--set", "duck_on=1", "--set", "duck_src=Sidechain input" },
          { { "duck_on", 1.0f }, { "duck_src", 0.0f } },
          512,
          128.0,
          true,
          false },
        { "convolution with a user response",
          { "--ir", path ("room.wav"), "--set", "fxM_rev_type=Convolution", "--set", "fxM_rev_mix=1" },
          { { "fxM_rev_type", 4.0f }, { "fxM_rev_mix", 1.0f } },
          512,
          128.0,
          false,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.args;
        // A fixed tail of 0.25 s is 12000 samples, the number passed to driveDirectly. 32 bits
        // keep the output in floating point, without which an exact comparison would fail.
        args.addArray ({ input.getFullPathName(), path ("out.wav"), "--bits", "32", "--tail", "0.25" });
        const auto run = runTool (args);
        ASSERT_EQ (run.code, 0) << run.err;

        double outRate = 0.0;
        const auto rendered = readWav (folder.getChildFile ("out.wav"), &outRate);
        EXPECT_EQ (outRate, rate);
        const auto direct =
            driveDirectly (signal, c.block, c.bpm, 12000, c.settings, c.withSidechain ? &sidechain : nullptr,
                           c.withResponse ? folder.getChildFile ("room.wav") : juce::File());
        // The limit is zero, not a tolerance: the renderer must reach the processor with the same
        // blocks, positions and settings, or samples differ.
        EXPECT_EQ (maxDifference (rendered, direct), 0.0f);

        // Compares two truth values, so the note must appear with the sidechain and must be absent
        // without it. 20000 samples at 48 kHz are 0.4167 s, printed as 0.42.
        EXPECT_EQ (run.err.find ("ostrel-fx-render: note: the sidechain (0.42 s) is shorter than the input")
                       != std::string::npos,
                   c.withSidechain)
            << run.err;
    }
}

TEST_F (Renderer, SetAndChainTakeEffect)
{
    const auto signal = knownSignal (30000);
    const auto gainOf = [&] (const juce::AudioBuffer<float>& rendered)
    {
        // The rack is off in every case, so the output is the input times one gain.
        EXPECT_EQ (rendered.getNumSamples(), signal.getNumSamples()) << "no tail expected with the rack off";
        // Finds the gain that fits best over all samples: the sum of output times input, divided
        // by the sum of input squared. An output of exactly half the input gives 0.5, and silent
        // stretches add nothing to either sum.
        double num = 0.0, den = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < std::min (rendered.getNumSamples(), signal.getNumSamples()); ++i)
            {
                num += rendered.getSample (ch, i) * signal.getSample (ch, i);
                den += signal.getSample (ch, i) * signal.getSample (ch, i);
            }
        return num / den;
    };

    // A chain with the rack off and the output at -6.02 dB, saved by a processor.
    {
        DravixFxProcessor source;
        source.setParameterPlain ("fxM_dly_on", 0.0f);
        source.setParameterPlain ("fxM_rev_on", 0.0f);
        // -6.0206 dB is a factor of 0.5, and the -12.0412 dB used in a row below is 0.25.
        source.setParameterPlain ("output", -6.0206f);
        ASSERT_TRUE (source.createStateXml()->writeTo (folder.getChildFile ("half.dvxchain")));
    }

    // The rows also cover the ways to write a setting: --set as a separate word or joined with =,
    // and a switch as off, 0 or false. In the last row the chain's 0.5 is replaced by 0 dB, so the
    // gain returns to 1.
    struct Case
    {
        const char* name;
        juce::StringArray args;
        double gain;
    } cases[] = {
        { "rack off", allModulesOff, 1.0 },
        { "output gain",
          { "--set", "fxM_dly_on=off", "--set", "fxM_rev_on=off", "--set", "output=-6.0206" },
          0.5 },
        { "input gain by --set=",
          { "--set=fxM_dly_on=0", "--set=fxM_rev_on=false", "--set=input=-12.0412" },
          0.25 },
        { "chain", { "--chain", path ("half.dvxchain") }, 0.5 },
        { "--set after the chain wins", { "--chain", path ("half.dvxchain"), "--set", "output=0" }, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.args;
        args.addArray ({ input.getFullPathName(), path ("out.wav"), "--bits", "32" });
        const auto run = runTool (args);
        ASSERT_EQ (run.code, 0) << run.err;
        EXPECT_NEAR (gainOf (readWav (folder.getChildFile ("out.wav"))), c.gain, 1e-4);
    }

    // --save-chain keeps the resulting rack, with or without a render, under the whole name with the
    // chain extension appended.
    const auto saved = runTool ({ "--chain", path ("half.dvxchain"), "--set", "fxM_rev_type=Convolution",
                                  "--set", "fxM_eq_midf=2500", "--save-chain", path ("result 1.5") });
    ASSERT_EQ (saved.code, 0) << saved.err;
    // The .5 belongs to the name and is not an extension: replacing whatever follows the last dot
    // would give "result 1.dvxchain".
    EXPECT_EQ (saved.out, "saved chain " + path ("result 1.5.dvxchain").toStdString() + "\n");

    DravixFxProcessor loaded;
    auto xml = juce::parseXML (folder.getChildFile ("result 1.5.dvxchain"));
    ASSERT_NE (xml, nullptr);
    // The saved file is loaded through the processor's own applyState, which shows that the
    // plug-in can open it.
    loaded.applyState (juce::ValueTree::fromXml (*xml));
    // The first two values come from --set and the last two from the chain underneath, so the
    // saved rack must be a merge of both.
    EXPECT_EQ (loaded.parameters.getRawParameterValue ("fxM_rev_type")->load(), 4.0f);
    EXPECT_NEAR (loaded.parameters.getRawParameterValue ("fxM_eq_midf")->load(), 2500.0f, 0.01f);
    EXPECT_NEAR (loaded.parameters.getRawParameterValue ("output")->load(), -6.0206f, 1e-3f);
    EXPECT_EQ (loaded.parameters.getRawParameterValue ("fxM_dly_on")->load(), 0.0f);
}

// A choice may be given by its text in either case or by its index, a switch by a word, and spaces
// around the id and the value are dropped. The results are plain values: 1 bar is choice 6, and
// 1e-1 is read as 0.1.
TEST (RendererSettings, ValuesResolveByKind)
{
    struct Case
    {
        const char* text;
        const char* id;
        float value;
    } cases[] = {
        { "fxM_rev_type=Convolution", "fxM_rev_type", 4.0f },
        { "fxM_rev_type=convolution", "fxM_rev_type", 4.0f },
        { "fxM_rev_type=1", "fxM_rev_type", 1.0f },
        { "mod_src=LFO (in time)", "mod_src", 1.0f },
        { "fxM_dly_time=1 bar", "fxM_dly_time", 6.0f },
        { "fxM_dly_on=off", "fxM_dly_on", 0.0f },
        { "duck_on=true", "duck_on", 1.0f },
        { "output=-6.5", "output", -6.5f },
        { " fxM_eq_midf = 8000 ", "fxM_eq_midf", 8000.0f },
        { "fxM_comp_atk=1e-1", "fxM_comp_atk", 0.1f },
    };
    for (const auto& c : cases)
    {
        const auto setting = render::parseSetting (fxCatalogue(), c.text);
        // Checked first because the next line reads through the pointer.
        ASSERT_NE (setting.spec, nullptr) << c.text;
        EXPECT_EQ (setting.spec->id, c.id) << c.text;
        EXPECT_FLOAT_EQ (setting.plainValue, c.value) << c.text;
    }
}

TEST (RendererSettings, BadSettingsNameTheProblem)
{
    // The messages are matched as a part of the text, so a row may leave out what follows, such as
    // further suggestions. The rows nan and 0x1 matter because the C library's number parser would
    // take both.
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        { "fxM_rev_mx=0.5", "unknown parameter id 'fxM_rev_mx' (did you mean fxM_rev_mix," },
        { "rev_mix=0.5", "unknown parameter id 'rev_mix' (did you mean fxM_rev_mix" },
        { "zzzzzzzzzzzzzzzz=1", "unknown parameter id 'zzzzzzzzzzzzzzzz' (see --list-params)" },
        { "fxM_rev_mix=1.5", "value 1.5 for fxM_rev_mix is out of range 0 .. 1" },
        { "output=-30", "value -30 for output is out of range -24 .. 24" },
        { "fxM_rev_mix=abc", "value 'abc' for fxM_rev_mix is not a number" },
        { "fxM_rev_mix=nan", "is not a number" },
        { "fxM_rev_mix=0x1", "is not a number" },
        { "fxM_rev_type=Cathedral",
          "'Cathedral' is not a choice of fxM_rev_type (0 Room, 1 Plate, 2 Hall, 3 Vast, 4 Convolution)" },
        { "fxM_rev_type=5", "choice 5 for fxM_rev_type is out of range 0 .. 4" },
        { "fxM_rev_type=1.5", "choice 1.5 for fxM_rev_type is out of range" },
        { "fxM_dly_on=maybe", "is not a switch value" },
        { "fxM_rev_mix", "--set expects ID=VALUE, not 'fxM_rev_mix'" },
        { "fxM_rev_mix=", "needs a value" },
    };
    for (const auto& c : cases)
    {
        try
        {
            // This call has to throw. If it returns, the next line reports the text that was
            // accepted, and an exception of another type is not caught here and fails the test.
            render::parseSetting (fxCatalogue(), c.text);
            ADD_FAILURE() << c.text << " was accepted";
        }
        catch (const render::ToolError& e)
        {
            EXPECT_EQ (e.exitCode, render::exitUsageError) << c.text;
            EXPECT_TRUE (e.message.contains (c.message)) << c.text << " gave: " << e.message;
        }
    }
}

TEST_F (Renderer, BadInputGivesOneLineAndItsExitCode)
{
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    folder.getChildFile ("other.dvxchain").replaceWithText ("<SOMETHING/>");
    folder.getChildFile ("broken.dvxchain").replaceWithText ("PARAMS but no XML");
    // A copy of the WAV under a FLAC name, used by the last row to show that the name of an input
    // does not decide its format.
    folder.getChildFile ("in.wav").copyFileTo (folder.getChildFile ("in.flac"));
    const auto before = bytesOf (input);
    const auto out = path ("out.wav");
    const auto in = input.getFullPathName();

    // Wrong arguments give 2 and unreadable or unsuitable files give 1. The successful row must
    // stay last: it creates out.wav, which would upset the folder check of any failing row after
    // it.
    struct Case
    {
        juce::StringArray args;
        int code;
        juce::String message;
    } cases[] = {
        { {}, 2, "missing INPUT and OUTPUT" },
        { { in }, 2, "missing OUTPUT after INPUT" },
        { { in, out, "extra" }, 2, "too many arguments" },
        { { "--frobnicate", in, out }, 2, "unknown option --frobnicate" },
        { { in, out, "--bits", "20" }, 2, "--bits must be 16, 24 or 32" },
        { { in, out, "--bpm", "0" }, 2, "--bpm 0 is out of range" },
        { { in, out, "--block", "0" }, 2, "--block 0 is out of range" },
        { { in, out, "--block", "64.5" }, 2, "--block expects a whole number" },
        { { in, out, "--tail", "-1" }, 2, "--tail -1 is out of range" },
        { { in, out, "--chain" }, 2, "--chain needs a chain file" },
        { { in, out, "--set", "fxM_rev_mx=1" }, 2, "did you mean fxM_rev_mix" },
        { { in, out, "--set", "fxM_rev_mix=2" }, 2, "out of range 0 .. 1" },
        { { in, in }, 2, "is the input; it is never overwritten" },
        { { in, path ("out.flac") }, 2, "must end in .wav" },
        { { "--demo", out, in }, 2, "takes no INPUT" },
        { { path ("missing.wav"), out },
          1,
          "cannot read input '" + path ("missing.wav") + "': no such file" },
        { { folder.getFullPathName(), out }, 1, "it is a folder" },
        { { path ("notes.txt"), out }, 1, "not a WAV, AIFF or FLAC file" },
        { { in, out, "--chain", path ("other.dvxchain") },
          1,
          "is not an FX chain: its root element is <SOMETHING>" },
        { { in, out, "--chain", path ("broken.dvxchain") }, 1, "is not an FX chain: it is not XML" },
        { { in, out, "--chain", path ("none.dvxchain") }, 1, "no such file" },
        { { in, out, "--ir", path ("notes.txt") }, 1, "cannot read impulse response" },
        { { in, out, "--sidechain", path ("notes.txt") }, 1, "cannot read sidechain" },
        { { in, path ("no/such/folder/out.wav") }, 1, "does not exist" },
        { { path ("in.flac"), out }, 0, "" }, // a WAV named .flac is still read: the content decides
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.code, c.code) << run.err;
        if (c.code == 0 || c.message.isEmpty())
            continue;

        // One line, naming the problem; no output and no temporary file left behind.
        EXPECT_TRUE (juce::String (run.err).startsWith ("ostrel-fx-render: error: ")) << run.err;
        // The error text is checked in three ways: its prefix, the wanted message inside it, and
        // that it is a single line.
        EXPECT_TRUE (juce::String (run.err).contains (c.message)) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (run.err).trimEnd()).size(), 1) << run.err;
        // Compares the whole folder after each failure, so a stray output or temporary file of any
        // name is caught.
        EXPECT_EQ (fileNames().joinIntoString (","),
                   "broken.dvxchain,in.flac,in.wav,notes.txt,other.dvxchain");
    }
    folder.getChildFile ("out.wav").deleteFile();
    // No run, failed or successful, may have altered the input, including the row that names it as
    // the output.
    EXPECT_EQ (bytesOf (input), before);
}

TEST_F (Renderer, AFailedWriteLeavesThePreviousOutputAndNoPartialFile)
{
    // An output that exists already stays as it was when the render fails part-way (here: the sidechain's
    // rate does not match, found before rendering) and is replaced whole when it succeeds.
    const auto out = folder.getChildFile ("out.wav");
    // Plain text stands in for an earlier render, so any write to the file shows when it is read
    // back.
    out.replaceWithText ("previous");
    // 44100 Hz against the input's 48000 Hz: the file itself is readable, and the mismatch is what
    // stops the run.
    writeWav (folder.getChildFile ("side.wav"), knownSignal (1000), 44100.0);

    const auto failed =
        runTool ({ input.getFullPathName(), out.getFullPathName(), "--sidechain", path ("side.wav") });
    EXPECT_EQ (failed.code, 1);
    EXPECT_TRUE (juce::String (failed.err)
                     .contains ("its sample rate (44100 Hz) differs from the input's (48000 Hz)"));
    EXPECT_EQ (out.loadFileAsString(), "previous");

    const auto done = runTool ({ input.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (done.code, 0) << done.err;
    EXPECT_EQ (readWav (out).getNumChannels(), 2);
    // After one failed and one successful run the folder holds just the two inputs and the output,
    // so neither run left a temporary file.
    EXPECT_EQ (fileNames().joinIntoString (","), "in.wav,out.wav,side.wav");
}

// What an interrupt removes: the temporary output last remembered, under a name with letters beyond ASCII,
// and nothing once the output was committed and the name forgotten.
TEST_F (Renderer, AnInterruptRemovesTheRememberedTemporaryOnly)
{
    const auto part = folder.getChildFile (juce::String::fromUTF8 (".sortie \xce\xa9.wav.part-1"));
    for (const bool committed : { false, true })
    {
        SCOPED_TRACE (committed ? "committed" : "pending");
        ASSERT_TRUE (part.replaceWithText ("partial"));
        render::os::rememberForRemoval (part);
        if (committed)
            render::os::forgetRemoval();
        render::os::removeRemembered();
        EXPECT_EQ (part.exists(), committed);
    }
    render::os::forgetRemoval();
}

TEST_F (Renderer, TwoRunsGiveIdenticalBytes)
{
    writeWav (folder.getChildFile ("room.wav"), smallRoom (24000), rate);

    // Covers the built-in response, a loaded one, and modulation with ducking at 16 bits, so
    // anything random or tied to the time of day in these paths would make the files differ.
    for (const auto& options :
         { juce::StringArray { "--set", "fxM_rev_type=Convolution" },
           juce::StringArray { "--set", "fxM_rev_type=Convolution", "--ir", path ("room.wav") },
           juce::StringArray { "--set", "mod_src=1", "--set", "duck_on=1", "--bits", "16" } })
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        juce::MemoryBlock bytes[2];
        for (int i = 0; i < 2; ++i)
        {
            auto args = options;
            args.addArray ({ input.getFullPathName(), path ("out.wav") });
            ASSERT_EQ (runTool (args).code, 0);
            // Read at once, because the second run writes to the same name. Using one name also
            // keeps it from being a difference between the runs.
            bytes[i] = bytesOf (folder.getChildFile ("out.wav"));
        }
        // Two empty files would be equal as well. 30000 samples in two channels of two bytes are
        // 120000 bytes, and a real file must be larger.
        EXPECT_GT (bytes[0].getSize(), 30000u * 2u * 2u);
        EXPECT_TRUE (bytes[0] == bytes[1]);
    }
}

namespace
{
// Rings like a reverb whose decay is known exactly: y = x + 0.999 y per channel, with a settable tail.
class DecayingEcho : public testing_support::StubProcessor
{
public:
    DecayingEcho()
        : StubProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void prepareToPlay (double, int) override
    {
        state[0] = state[1] = 0.0f;
        for (auto& line : delayLines)
            line.assign (static_cast<size_t> (latency) + 1, 0.0f);
        delayAt = 0;
        setLatencySamples (latency);
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The echo, `latency` frames late.
        const int length = latency + 1;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = delayLines[static_cast<size_t> (ch)];
                line[static_cast<size_t> (delayAt)] = buffer.getSample (ch, i) + 0.999f * state[ch];
                state[ch] = line[static_cast<size_t> (delayAt)];
                buffer.setSample (ch, i, line[static_cast<size_t> ((delayAt + 1) % length)]);
            }
            delayAt = (delayAt + 1) % length;
        }
    }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return tailSeconds; }

    double tailSeconds = 2.0;
    int latency = 0;
    float state[2] {};
    std::vector<float> delayLines[2];
    int delayAt = 0;
};
} // namespace

TEST (RendererTail, EndsAtTheLastAudibleSampleOrTheProcessorsTail)
{
    // One impulse of 0.5: the echo stays at or above -90 dBFS for the first `audible` samples.
    juce::AudioBuffer<float> click (2, 1000);
    click.clear();
    click.setSample (0, 0, 0.5f);
    click.setSample (1, 0, 0.5f);
    const auto threshold = juce::Decibels::decibelsToGain (render::tailThresholdDb);
    const int audible = static_cast<int> (std::floor (std::log (threshold / 0.5) / std::log (0.999))) + 1;

    struct Case
    {
        const char* name;
        std::optional<double> tailSeconds;
        double processorTail;
        int expectedTail;
    } cases[] = {
        { "until it decays", std::nullopt, 2.0, audible - 1000 },
        { "cut at the processor's tail", std::nullopt, 0.1, 4800 },
        { "fixed", 0.5, 2.0, 24000 },
        { "none", 0.0, 2.0, 0 },
    };

    // The same file from a processor that reports a latency and is that late (one of them longer than a
    // block): the renderer takes the latency out.
    for (const auto& c : cases)
    {
        std::vector<float> withoutLatency;
        for (int latency : { 0, 450 })
        {
            SCOPED_TRACE (std::string (c.name) + ", latency " + std::to_string (latency));
            DecayingEcho echo;
            echo.tailSeconds = c.processorTail;
            echo.latency = latency;
            render::BufferSource source (click, rate);
            render::RenderSettings settings;
            settings.blockSize = 300;
            settings.tailSeconds = c.tailSeconds;

            std::vector<float> left;
            const auto result =
                render::renderThrough (echo, source, nullptr, settings,
                                       [&] (const float* const* channels, int n)
                                       { left.insert (left.end(), channels[0], channels[0] + n); },
                                       {});

            EXPECT_EQ (result.inputSamples, 1000);
            EXPECT_NEAR (static_cast<double> (result.tailSamples), c.expectedTail, 1.0);
            ASSERT_EQ (static_cast<juce::int64> (left.size()), result.inputSamples + result.tailSamples);
            if (! c.tailSeconds && c.processorTail > 1.0)
            {
                EXPECT_GE (left.back(), threshold) << "the file ends at its last audible sample";
                EXPECT_LT (left.back() * 0.999f, threshold);
            }
            if (latency == 0)
                withoutLatency = left;
            else
                EXPECT_EQ (left, withoutLatency);
        }
    }
}

TEST_F (Renderer, RackOffLeavesNoTail)
{
    auto args = allModulesOff;
    args.addArray ({ input.getFullPathName(), path ("out.wav"), "--bits", "32" });
    ASSERT_EQ (runTool (args).code, 0);
    // Exactly the length of the input: no --tail is given, so the renderer itself has to find that
    // nothing rings on.
    EXPECT_EQ (readWav (folder.getChildFile ("out.wav")).getNumSamples(), 30000);
}

TEST_F (Renderer, DemoRendersTheBuiltInLoop)
{
    const auto run = runTool ({ "--demo", path ("demo.wav") });
    ASSERT_EQ (run.code, 0) << run.err;
    EXPECT_TRUE (juce::String (run.out).startsWith ("wrote " + path ("demo.wav") + ": ")) << run.out;

    double outRate = 0.0;
    const auto demo = readWav (folder.getChildFile ("demo.wav"), &outRate);
    EXPECT_EQ (outRate, 48000.0);
    ASSERT_EQ (demo.getNumChannels(), 2);
    // Sixteen beats at 128 BPM last 7.5 s, or 360000 samples at 48 kHz. More is allowed because a
    // tail may follow.
    EXPECT_GE (demo.getNumSamples(), 360000); // four bars at 128 BPM
    // Measured over the loop without its tail. The level shows that there is sound, and the peak
    // below must respect the processor's clip at 1.
    EXPECT_GT (demo.getRMSLevel (0, 0, 360000), 0.05f);
    EXPECT_LE (demo.getMagnitude (0, demo.getNumSamples()), 1.0f);
}

TEST_F (Renderer, ExecutableExitsWithTheCodesAndDrawsNoBarOffATerminal)
{
    struct Case
    {
        juce::StringArray args;
        int code;
        const char* contains;
    } cases[] = {
        { { "--version" }, 0, "ostrel-fx-render 1.0.0" },
        { { "--help" }, 0, "Usage: ostrel-fx-render [options] INPUT OUTPUT" },
        { { "--list-params" }, 0, "fxM_rev_type     Reverb Type" },
        { { "--bits", "8", input.getFullPathName(), path ("out.wav") }, 2, "--bits must be" },
        { { path ("missing.wav"), path ("out.wav") }, 1, "no such file" },
        { { input.getFullPathName(), path ("out.wav") }, 0, "wrote " },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { OSTREL_RENDER_EXECUTABLE };
        command.addArray (c.args);
        SCOPED_TRACE (command.joinIntoString (" "));

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        const auto output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_EQ (static_cast<int> (process.getExitCode()), c.code) << output;
        EXPECT_TRUE (output.contains (c.contains)) << output;
        // A progress bar redraws its line with a lone carriage return; Windows ends each line with one.
        EXPECT_FALSE (output.replace ("\r\n", "\n").containsChar ('\r'))
            << "a progress bar was drawn into a pipe";
    }
}

// Names with letters beyond ASCII (a user folder such as "Zo\xc3\xab") for every file the executable
// reads and writes, given on its command line, whose own encoding is crossed that way too. An output that
// exists is replaced; another name for the input (a link) is still the input.
TEST_F (Renderer, ExecutableTakesNamesWithAnyLettersAndReplacesAnOutput)
{
    const auto named = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    const auto user = folder.getChildFile (named ("Zo\xc3\xab"));
    ASSERT_TRUE (user.createDirectory());
    const auto in = user.getChildFile (named ("entr\xc3\xa9\x65.wav"));
    ASSERT_TRUE (input.copyFileTo (in));
    const auto ir = user.getChildFile (named ("salle \xc3\xa0 \xc3\xa9\x63ho.wav"));
    writeWav (ir, smallRoom (4800), rate);
    const auto out = user.getChildFile (named ("sortie \xce\xa9.wav"));
    out.replaceWithText ("previous");
    const auto chain = user.getChildFile (named ("cha\xc3\xaene"));

    const auto runExecutable = [] (const juce::StringArray& args)
    {
        juce::StringArray command { OSTREL_RENDER_EXECUTABLE };
        command.addArray (args);
        juce::ChildProcess process;
        ::Run run;
        if (process.start (command))
        {
            run.out = process.readAllProcessOutput().toStdString();
            if (process.waitForProcessToFinish (60000))
                run.code = static_cast<int> (process.getExitCode());
        }
        return run;
    };

    const auto first =
        runExecutable ({ in.getFullPathName(), out.getFullPathName(), "--set", "fxM_rev_type=Convolution",
                         "--ir", ir.getFullPathName(), "--save-chain", chain.getFullPathName() });
    ASSERT_EQ (first.code, 0) << first.out;
    const auto rendered = bytesOf (out);
    EXPECT_EQ (readWav (out).getNumChannels(), 2);

    // The chain names the response by its path; played again from it, the same bytes over the output.
    const auto again = runExecutable ({ "--chain", dvx::chainFileFor (chain).getFullPathName(),
                                        in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (again.code, 0) << again.out;
    EXPECT_TRUE (bytesOf (out) == rendered);

    juce::StringArray names;
    for (const auto& f : user.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    const juce::StringArray expected { named ("cha\xc3\xaene.dvxchain"), in.getFileName(), ir.getFileName(),
                                       out.getFileName() };
    EXPECT_EQ (names, expected);

    const auto link = user.getChildFile (named ("lien \xc3\xab.wav"));
    if (in.createSymbolicLink (link, false)) // Windows grants links to some users only
    {
        const auto refused = runExecutable ({ in.getFullPathName(), link.getFullPathName() });
        EXPECT_EQ (refused.code, 2) << refused.out;
        EXPECT_TRUE (juce::String (refused.out).contains ("is the input")) << refused.out;
    }
}

// Chain files that hang or crash the framework's own XML reader, a pipe and a file beyond the limit: the
// renderer reads a chain only as the plug-in does, so each ends the run with exit 1 and one line, and none
// hangs (the run is given 30 s) or crashes.
TEST_F (Renderer, ExecutableRefusesDamagedChainFilesWithExitOne)
{
    auto repeat = [] (const char* text, int times)
    {
        juce::String r;
        r.preallocateBytes (std::strlen (text) * (size_t) times);
        for (int i = 0; i < times; ++i)
            r += text;
        return r;
    };
    folder.getChildFile ("pi.dvxchain").replaceWithText ("<PARAMS>text<?pi?>more</PARAMS>");
    folder.getChildFile ("deep.dvxchain").replaceWithText (repeat ("<PARAMS>", 200000));
    folder.getChildFile ("lower.dvxchain").replaceWithText ("<params order=\"8,7,6,5,4,3,2,1,0\"/>");
    const testing_support::BlockingPipe chainPipe (folder, "pipe.dvxchain"), irPipe (folder, "pipe.wav");
    ASSERT_TRUE (chainPipe.isReady() && irPipe.isReady());
    // A Windows named pipe lives outside the folders, under a device path ("\\.\pipe\...") that the
    // framework's file paths cannot name: there the renderer finds no such file, and a chain naming one as
    // its impulse response plays the built-in hall, as with any missing response.
    const bool pipesAreFiles = juce::File (chainPipe.path()).getFullPathName() == chainPipe.path();
    folder.getChildFile ("pipe-ir.dvxchain").replaceWithText ("<PARAMS ir=\"" + irPipe.path() + "\"/>");
    {
        juce::FileOutputStream huge (folder.getChildFile ("huge.dvxchain")); // sparse
        huge.writeString ("<PARAMS/><!--");
        huge.setPosition (dvx::maxChainFileBytes);
        huge.writeString ("-->");
    }

    const struct
    {
        juce::String chain;
        const char* message;
    } cases[] = {
        { path ("pi.dvxchain"), "is not an FX chain: it is not XML the plug-in reads" },
        { path ("deep.dvxchain"), "is not an FX chain: it is not XML the plug-in reads" },
        { path ("lower.dvxchain"), "its root element is <params>, not <PARAMS>" },
        { chainPipe.path(), pipesAreFiles ? "it is not a regular file" : "no such file" },
        { path ("huge.dvxchain"), "it is larger than 16 MB" },
        { path ("pipe-ir.dvxchain"), "cannot read chain's impulse response" },
    };
    for (const auto& c : cases)
    {
        if (! pipesAreFiles && c.chain == path ("pipe-ir.dvxchain"))
            continue;
        const juce::StringArray command { OSTREL_RENDER_EXECUTABLE, "--chain", c.chain,
                                          input.getFullPathName(), path ("out.wav") };
        SCOPED_TRACE (command.joinIntoString (" "));

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        const bool finished = process.waitForProcessToFinish (30000);
        if (! finished)
            process.kill();
        ASSERT_TRUE (finished) << "the renderer hangs";
        const auto output = process.readAllProcessOutput();
        EXPECT_EQ (static_cast<int> (process.getExitCode()), 1) << output;
        EXPECT_TRUE (output.startsWith ("ostrel-fx-render: error: ")) << output;
        EXPECT_TRUE (output.contains (c.message)) << output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}
