#include "Lv2Peer.h"
#include "ReportTable.h"
#include "compat/AudioFormatWriters.h"

#include "dsp/BuiltInHall.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Other makers' plug-ins that do our modules' jobs, from Debian's LV2 packages (scripts/setup.sh bench
// installs them), timed through lilv in the same run, in calls of 512 and 32 samples at 48 kHz. Each is
// set to do real work like the module it stands beside (several pass audio through untouched at their
// defaults), and its figure is used only when its output differs from its input. The table then gives
// each module's time over its fastest peer's beside its time over the bare framework class's, and the
// whole processor against the sum of the fastest peers of the modules it runs.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int sourceLength = 1 << 16;

struct Control
{
    const char* symbol;
    float value;
};

struct Peer
{
    const char* job;
    const char* row;
    const char* uri;
    std::vector<Control> controls;
    const char* impulseParameter = nullptr; // the URI of a file parameter to load the built-in hall into
};

// Settings: what our module does by default, or the nearest the peer offers.
const std::vector<Peer>& peers()
{
    static const std::vector<Peer> list {
        { "Distortion",
          "Distortion/PeerCalfSaturator",
          "http://calf.sourceforge.net/plugins/Saturator",
          { { "drive", 6.0f } } },
        { "Distortion",
          "Distortion/PeerInvadaTube",
          "http://invadarecords.com/plugins/lv2/tube/stereo",
          { { "drive", 10.0f }, { "mix", 100.0f } } },
        { "Frequency shifter",
          "FrequencyShifter/PeerSwhBodeShifter",
          "http://plugin.org.uk/swh-plugins/bodeShifter",
          { { "shift", 200.0f } } },
        { "Chorus",
          "Chorus/PeerCalfMultiChorus",
          "http://calf.sourceforge.net/plugins/MultiChorus",
          { { "voices", 2.0f } } },
        { "Phaser", "Phaser/PeerInvadaPhaser", "http://invadarecords.com/plugins/lv2/phaser/stereo", {} },
        { "Phaser",
          "Phaser/PeerCalfPhaser",
          "http://calf.sourceforge.net/plugins/Phaser",
          { { "stages", 4.0f } } },
        { "Delay",
          "Delay/PeerLspSlapDelay",
          "http://lsp-plug.in/plugins/lv2/slap_delay_stereo",
          { { "dm0", 1.0f }, { "dt0", 350.0f }, { "dg0", 0.5f } } },
        { "Delay", "Delay/PeerCalfVintageDelay", "http://calf.sourceforge.net/plugins/VintageDelay", {} },
        { "Delay", "Delay/PeerZamDelay", "urn:zamaudio:ZamDelay", { { "time", 350.0f }, { "feedb", 0.4f } } },
        { "Reverb",
          "Reverb/PeerCalfReverb",
          "http://calf.sourceforge.net/plugins/Reverb",
          { { "decay_time", 3.0f }, { "amount", 1.0f } } },
        { "Convolution",
          "Convolution/PeerLspImpulseReverb",
          "http://lsp-plug.in/plugins/lv2/impulse_reverb_stereo",
          { { "csf0", 1.0f },
            { "csf1", 1.0f },
            { "cst0", 0.0f },
            { "cst1", 1.0f },
            { "cim0", -100.0f },
            { "cim1", 100.0f },
            { "com0", -100.0f },
            { "com1", 100.0f } },
          // The URI the plug-in maps for its first file; its package's description names another.
          "http://lsp-plug.in/plugins/lv2/impulse_reverb_stereo/ports#ifn0" },
        { "EQ",
          "Eq/PeerLspParaEqualizer",
          "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
          { { "ft_0", 5.0f },
            { "f_0", 200.0f },
            { "g_0", 1.585f },
            { "q_0", 0.707f },
            { "ft_1", 1.0f },
            { "f_1", 1000.0f },
            { "g_1", 0.708f },
            { "q_1", 0.9f },
            { "ft_2", 3.0f },
            { "f_2", 5000.0f },
            { "g_2", 1.259f },
            { "q_2", 0.707f } } },
        { "EQ",
          "Eq/PeerX42Fil4",
          "http://gareus.org/oss/lv2/fil4#stereo",
          { { "LSgain", 4.0f },
            { "LSfreq", 200.0f },
            { "sec1", 0.0f },
            { "sec2", 1.0f },
            { "freq2", 1000.0f },
            { "gain2", -3.0f },
            { "sec3", 0.0f },
            { "sec4", 0.0f },
            { "HSgain", 2.0f },
            { "HSfreq", 5000.0f } } },
        { "EQ",
          "Eq/PeerCalfEqualizer5Band",
          "http://calf.sourceforge.net/plugins/Equalizer5Band",
          { { "ls_active", 1.0f },
            { "ls_level", 1.585f },
            { "ls_freq", 200.0f },
            { "p2_active", 1.0f },
            { "p2_level", 0.708f },
            { "hs_active", 1.0f },
            { "hs_level", 1.259f } } },
        { "Compressor",
          "Compressor/PeerLspCompressor",
          "http://lsp-plug.in/plugins/lv2/compressor_stereo",
          {} },
        { "Compressor", "Compressor/PeerZamCompX2", "urn:zamaudio:ZamCompX2", { { "thr", -18.0f } } },
        { "Compressor",
          "Compressor/PeerCalfCompressor",
          "http://calf.sourceforge.net/plugins/Compressor",
          {} },
        { "Multiband compressor",
          "Compressor/PeerZamMultiCompX2",
          "urn:zamaudio:ZaMultiCompX2",
          { { "toggle1", 1.0f },
            { "toggle2", 1.0f },
            { "toggle3", 1.0f },
            { "xover1", 200.0f },
            { "xover2", 3000.0f } } },
        { "Multiband compressor",
          "Compressor/PeerLspMbCompressor",
          "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
          { { "ife_l", 0.0f },
            { "ofe_l", 0.0f },
            { "ife_r", 0.0f },
            { "ofe_r", 0.0f },
            { "cr_0", 4.0f },
            { "cr_1", 4.0f },
            { "cr_2", 4.0f },
            { "cr_3", 4.0f },
            { "cr_4", 4.0f },
            { "cr_5", 4.0f },
            { "cr_6", 4.0f },
            { "cr_7", 4.0f } } },
        { "Multiband compressor",
          "Compressor/PeerCalfMultibandCompressor",
          "http://calf.sourceforge.net/plugins/MultibandCompressor",
          { { "bypass0", 0.0f }, { "bypass1", 0.0f }, { "bypass2", 0.0f }, { "bypass3", 0.0f } } },
        { "Utility",
          "Utility/PeerCalfStereoTools",
          "http://calf.sourceforge.net/plugins/StereoTools",
          { { "stereo_base", 0.3f }, { "balance_out", 0.2f } } },
        { "Utility",
          "Utility/PeerX42Fil4Filters",
          "http://gareus.org/oss/lv2/fil4#stereo",
          { { "HighPass", 1.0f },
            { "HPfreq", 40.0f },
            { "LowPass", 1.0f },
            { "LPfreq", 15000.0f },
            { "LSsec", 0.0f },
            { "sec1", 0.0f },
            { "sec2", 0.0f },
            { "sec3", 0.0f },
            { "sec4", 0.0f },
            { "HSsec", 0.0f } } },
    };
    return list;
}

struct Job
{
    const char* label;
    const char* ours;
    const char* framework;
    const char* peers; // the `job` of the peers beside it
};

const std::vector<Job> jobs {
    { "Distortion (Tube)", "Distortion/Tube", "", "Distortion" },
    { "Frequency shifter", "FrequencyShifter/ShiftUp", "", "Frequency shifter" },
    { "Chorus", "Chorus/Module", "Chorus/BareFramework", "Chorus" },
    { "Phaser", "Phaser/Module", "Phaser/BareFramework", "Phaser" },
    { "Delay (Stereo)", "Delay/Stereo", "", "Delay" },
    { "Delay (PingPong)", "Delay/PingPong", "", "Delay" },
    { "Delay (Tape)", "Delay/Tape", "", "Delay" },
    { "Reverb (Hall)", "Reverb Hall", "Reverb/BareFrameworkHall", "Reverb" },
    { "Convolution", "Convolution/Partitioned", "Convolution/FrameworkDefault", "Convolution" },
    { "EQ", "Eq", "Eq/BareFramework", "EQ" },
    { "Compressor", "Compressor Single Band", "Compressor/BareFrameworkSingleBand", "Compressor" },
    { "Multiband compressor", "Compressor Multiband", "Compressor/BareFrameworkMultiband",
      "Multiband compressor" },
    { "Utility", "Utility", "Utility/BareFrameworkFilters", "Utility" },
};

// The built-in hall as a file, for peers that load their response from one; removed when the run ends.
struct HallFile
{
    HallFile()
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ostrel-bench-hall", ".wav"))
    {
        const auto hall = dvx::synthesiseBuiltInHall (sampleRate);
        juce::WavAudioFormat wav;
        auto writer = dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file),
                                                    sampleRate, 2, 32);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (hall, 0, hall.getNumSamples());
    }
    ~HallFile() { file.deleteFile(); }

    const juce::File file;
};

std::string hallFile()
{
    static const HallFile hall;
    return hall.file.getFullPathName().toStdString();
}

struct Noise
{
    Noise()
        : source (2, sourceLength)
    {
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sourceLength; ++i)
                source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    const float* at (int channel, int offset) const { return source.getReadPointer (channel, offset); }

    juce::AudioBuffer<float> source;
};

// How far the peer's output is from its input over a second of noise, after a second to settle (and to
// take up a response file): the RMS of the difference over the RMS of the input.
double changeMade (benchpeer::Lv2Peer& peer, const Noise& noise)
{
    juce::AudioBuffer<float> out (2, maxBlock);
    double difference = 0.0, level = 0.0;
    const int calls = static_cast<int> (2.0 * sampleRate) / maxBlock;
    for (int k = 0; k < calls; ++k)
    {
        const int offset = (k * maxBlock) % (sourceLength - maxBlock);
        const float* in[] = { noise.at (0, offset), noise.at (1, offset) };
        peer.process (in, out.getArrayOfWritePointers(), maxBlock);
        if (k < calls / 2)
        {
            juce::Thread::sleep (2); // time for a peer that loads its file on a thread of its own
            continue;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < maxBlock; ++i)
            {
                const double y = out.getSample (c, i), x = in[c][i];
                if (! std::isfinite (y))
                    return 0.0;
                difference += (y - x) * (y - x);
                level += x * x;
            }
    }
    return level > 0.0 ? std::sqrt (difference / level) : 0.0;
}

// Loaded, set and checked once per peer; the rows at both call sizes share it.
benchpeer::Lv2Peer* preparedPeer (const Peer& spec, std::string& why)
{
    static std::map<std::string, std::unique_ptr<benchpeer::Lv2Peer>> loaded;
    static std::map<std::string, std::string> refused;
    static const Noise noise;

    if (const auto found = refused.find (spec.row); found != refused.end())
    {
        why = found->second;
        return nullptr;
    }
    if (const auto found = loaded.find (spec.row); found != loaded.end())
        return found->second.get();

    auto peer = benchpeer::Lv2Peer::load (spec.uri, sampleRate, maxBlock, why);
    for (const auto& control : spec.controls)
        if (peer != nullptr && ! peer->setControl (control.symbol, control.value))
            why = std::string ("has no control ") + control.symbol;
    if (peer != nullptr && why.empty() && spec.impulseParameter != nullptr
        && ! peer->setPath (spec.impulseParameter, hallFile()))
        why = "takes no messages";
    if (peer != nullptr && why.empty())
        if (const double change = changeMade (*peer, noise); change < 1.0e-3)
            why = "output does not differ from its input (" + std::to_string (change) + ")";

    if (! why.empty() || peer == nullptr)
    {
        refused[spec.row] = why;
        return nullptr;
    }
    return (loaded[spec.row] = std::move (peer)).get();
}

void runPeer (benchmark::State& state, const Peer& spec)
{
    const auto call = static_cast<int> (state.range (0));
    std::string why;
    auto* peer = preparedPeer (spec, why);
    if (peer == nullptr)
    {
        state.SkipWithError (why.c_str());
        return;
    }

    static const Noise noise;
    juce::AudioBuffer<float> out (2, maxBlock);
    juce::ScopedNoDenormals noDenormals;
    int offset = 0;
    for (auto _ : state)
    {
        if (offset + call > sourceLength)
            offset = 0;
        const float* in[] = { noise.at (0, offset), noise.at (1, offset) };
        peer->process (in, out.getArrayOfWritePointers(), call);
        offset += call;
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * call,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = []
{
    std::map<std::string, std::vector<std::string>> peerRows;
    for (const auto& spec : peers())
    {
        if (! benchpeer::isInstalled (spec.uri))
        {
            benchtable::notInstalled (spec.row, spec.uri);
            continue;
        }
        peerRows[spec.job].push_back (spec.row);
        benchmark::RegisterBenchmark (spec.row, [&spec] (benchmark::State& s) { runPeer (s, spec); })
            ->Arg (512)
            ->Arg (32);
    }
    for (const auto& job : jobs)
        benchtable::besidePeers (job.label, job.ours, job.framework, job.peers, peerRows[job.peers]);

    // What the whole processor runs in this row, job by job (Delay and Reverb by their peers only).
    benchtable::againstPeerSum ("Processor/EverythingOnMultibandMotionDuckConvolution",
                                { "Distortion", "Frequency shifter", "Chorus", "Phaser", "Delay",
                                  "Convolution", "EQ", "Multiband compressor", "Utility" });
    return true;
}();
} // namespace
