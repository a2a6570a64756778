#include "Lv2Peer.h"
#include "ReportTable.h"
#include "compat/AudioFormatWriters.h"

#include "core/DravixFxProcessor.h"
#include "dsp/BuiltInHall.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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
// Our own plug-in runs beside them as a host meets it: the LV2 bundle the build writes, through the same
// host, with one module on and set as that module's own row sets it, so the EQ through LV2 stands against
// LSP's EQ through LV2, wrapper and all.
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

// Our plug-in through LV2: every module, MOTION and DUCK off, then what the row turns on (plain values, as
// the module rows set them). The first row is the floor every other one stands on: the processor's work per
// frame that no switch turns off, and the wrapper's.
struct OurRow
{
    const char* row;
    std::vector<Control> parameters;
};

const std::vector<Control> everythingOff {
    { "fxM_dist_on", 0.0f }, { "fxM_shift_on", 0.0f }, { "fxM_chor_on", 0.0f }, { "fxM_phas_on", 0.0f },
    { "fxM_dly_on", 0.0f },  { "fxM_rev_on", 0.0f },   { "fxM_eq_on", 0.0f },   { "fxM_comp_on", 0.0f },
    { "fxM_util_on", 0.0f }, { "mod_src", 0.0f },      { "duck_on", 0.0f },
};

const std::vector<OurRow>& ourRows()
{
    static const std::vector<OurRow> list {
        { "Processor/OurLv2AllModulesOff", {} },
        { "Distortion/OurLv2Tube",
          { { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", 0.0f }, { "fxM_dist_drive", 0.6f } } },
        { "FrequencyShifter/OurLv2ShiftUp",
          { { "fxM_shift_on", 1.0f },
            { "fxM_shift_mode", 0.0f },
            { "fxM_shift_amt", 0.4f },
            { "fxM_shift_mix", 1.0f } } },
        { "Chorus/OurLv2", { { "fxM_chor_on", 1.0f } } },
        { "Phaser/OurLv2", { { "fxM_phas_on", 1.0f } } },
        { "Delay/OurLv2Stereo", { { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", 0.0f } } },
        { "Delay/OurLv2PingPong", { { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", 1.0f } } },
        { "Delay/OurLv2Tape", { { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", 2.0f } } },
        { "Reverb/OurLv2Hall",
          { { "fxM_rev_on", 1.0f }, { "fxM_rev_type", 2.0f }, { "fxM_rev_mix", 0.5f } } },
        { "Convolution/OurLv2",
          { { "fxM_rev_on", 1.0f }, { "fxM_rev_type", 4.0f }, { "fxM_rev_mix", 0.5f } } },
        { "Eq/OurLv2",
          { { "fxM_eq_on", 1.0f },
            { "fxM_eq_low", 4.0f },
            { "fxM_eq_mid", -3.0f },
            { "fxM_eq_high", 2.0f } } },
        { "Compressor/OurLv2SingleBand", { { "fxM_comp_on", 1.0f } } },
        { "Compressor/OurLv2Multiband", { { "fxM_comp_on", 1.0f }, { "fxM_comp_mode", 1.0f } } },
        { "Utility/OurLv2",
          { { "fxM_util_on", 1.0f },
            { "fxM_util_mono", 120.0f },
            { "fxM_util_hp", 40.0f },
            { "fxM_util_lp", 15000.0f },
            { "fxM_util_width", 1.3f },
            { "fxM_util_pan", 0.2f } } },
    };
    return list;
}

struct Job
{
    const char* label;
    const char* ours;
    const char* framework;
    const char* peers;   // the `job` of the peers beside it
    const char* oursLv2; // our plug-in through LV2 doing it, "" for none
};

const std::vector<Job> jobs {
    { "Distortion (Tube)", "Distortion/Tube", "", "Distortion", "Distortion/OurLv2Tube" },
    { "Frequency shifter", "FrequencyShifter/ShiftUp", "", "Frequency shifter",
      "FrequencyShifter/OurLv2ShiftUp" },
    { "Chorus", "Chorus/Module", "Chorus/BareFramework", "Chorus", "Chorus/OurLv2" },
    { "Phaser", "Phaser/Module", "Phaser/BareFramework", "Phaser", "Phaser/OurLv2" },
    { "Delay (Stereo)", "Delay/Stereo", "", "Delay", "Delay/OurLv2Stereo" },
    { "Delay (PingPong)", "Delay/PingPong", "", "Delay", "Delay/OurLv2PingPong" },
    { "Delay (Tape)", "Delay/Tape", "", "Delay", "Delay/OurLv2Tape" },
    { "Reverb (Hall)", "Reverb Hall", "Reverb/BareFrameworkHall", "Reverb", "Reverb/OurLv2Hall" },
    { "Convolution", "Convolution/Partitioned", "Convolution/FrameworkDefault", "Convolution",
      "Convolution/OurLv2" },
    { "EQ", "Eq", "Eq/BareFramework", "EQ", "Eq/OurLv2" },
    { "Compressor", "Compressor Single Band", "Compressor/BareFrameworkSingleBand", "Compressor",
      "Compressor/OurLv2SingleBand" },
    { "Multiband compressor", "Compressor Multiband", "Compressor/BareFrameworkMultiband",
      "Multiband compressor", "Compressor/OurLv2Multiband" },
    { "Utility", "Utility", "Utility/BareFrameworkFilters", "Utility", "Utility/OurLv2" },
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

// Plug-ins loaded, set and checked once per row: the rows at both call sizes share one, and a row refused
// keeps its reason.
class PreparedRows
{
public:
    // load (why) gives the plug-in ready to time, or leaves a reason in why.
    template <typename Load>
    benchpeer::Lv2Peer* get (const std::string& row, std::string& why, Load&& load)
    {
        if (const auto found = refused.find (row); found != refused.end())
        {
            why = found->second;
            return nullptr;
        }
        if (const auto found = loaded.find (row); found != loaded.end())
            return found->second.get();

        auto peer = load (why);
        if (! why.empty() || peer == nullptr)
        {
            refused[row] = why;
            return nullptr;
        }
        return (loaded[row] = std::move (peer)).get();
    }

private:
    std::map<std::string, std::unique_ptr<benchpeer::Lv2Peer>> loaded;
    std::map<std::string, std::string> refused;
};

benchpeer::Lv2Peer* preparedPeer (const Peer& spec, std::string& why)
{
    static PreparedRows rows;
    static const Noise noise;
    return rows.get (spec.row, why,
                     [&] (std::string& reason)
                     {
                         auto peer = benchpeer::Lv2Peer::load (spec.uri, sampleRate, maxBlock, reason);
                         for (const auto& control : spec.controls)
                             if (peer != nullptr && ! peer->setControl (control.symbol, control.value))
                                 reason = std::string ("has no control ") + control.symbol;
                         if (peer != nullptr && reason.empty() && spec.impulseParameter != nullptr
                             && ! peer->setPath (spec.impulseParameter, hallFile()))
                             reason = "takes no messages";
                         if (peer != nullptr && reason.empty())
                             if (const double change = changeMade (*peer, noise); change < 1.0e-3)
                                 reason = "output does not differ from its input (" + std::to_string (change)
                                          + ")";
                         return peer;
                     });
}

// Our parameters by the URIs the bundle's description lists them under (patch:writable).
std::string parameterUri (const char* id) { return std::string (JucePlugin_LV2URI) + ":" + id; }

// The largest difference between our plug-in through LV2 and the same processor run here with the same
// settings, each set after preparing, over the second of two seconds of noise: it shows every setting
// arrived as meant, and that the bundle runs the code this benchmark was built from.
double differenceFromInProcess (benchpeer::Lv2Peer& peer, const std::vector<Control>& settings,
                                const Noise& noise)
{
    DravixFxProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
    for (const auto& s : settings)
        processor.setParameterPlain (s.symbol, s.value);

    juce::AudioBuffer<float> here (2, maxBlock), there (2, maxBlock);
    juce::MidiBuffer midi;
    double worst = 0.0;
    const int calls = static_cast<int> (2.0 * sampleRate) / maxBlock;
    for (int k = 0; k < calls; ++k)
    {
        const int offset = (k * maxBlock) % (sourceLength - maxBlock);
        const float* in[] = { noise.at (0, offset), noise.at (1, offset) };
        for (int c = 0; c < 2; ++c)
            here.copyFrom (c, 0, in[c], maxBlock);
        processor.processBlock (here, midi);
        peer.process (in, there.getArrayOfWritePointers(), maxBlock);
        if (k < calls / 2)
            continue;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < maxBlock; ++i)
            {
                const double y = there.getSample (c, i);
                if (! std::isfinite (y))
                    return HUGE_VAL;
                worst = std::max (worst, std::abs (y - here.getSample (c, i)));
            }
    }
    return worst;
}

// Our plug-in through LV2 with one row's settings, prepared once per row like the peers.
benchpeer::Lv2Peer* preparedOurs (const OurRow& spec, std::string& why)
{
    static PreparedRows rows;
    static const Noise noise;
    return rows.get (spec.row, why,
                     [&] (std::string& reason)
                     {
                         auto settings = everythingOff;
                         settings.insert (settings.end(), spec.parameters.begin(), spec.parameters.end());
                         auto peer =
                             benchpeer::Lv2Peer::load (JucePlugin_LV2URI, sampleRate, maxBlock, reason);
                         for (const auto& s : settings)
                             if (peer != nullptr && ! peer->setParameter (parameterUri (s.symbol), s.value))
                                 reason = std::string ("lists no parameter ") + s.symbol;
                         if (peer != nullptr && reason.empty())
                             if (const double difference = differenceFromInProcess (*peer, settings, noise);
                                 difference > 1.0e-5)
                                 reason = "output differs from the same processor run in this process by "
                                          + std::to_string (difference);
                         return peer;
                     });
}

void timePeer (benchmark::State& state, benchpeer::Lv2Peer* peer, const std::string& why)
{
    if (peer == nullptr)
    {
        state.SkipWithError (why.c_str());
        return;
    }

    const auto call = static_cast<int> (state.range (0));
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

void runPeer (benchmark::State& state, const Peer& spec)
{
    std::string why;
    auto* peer = preparedPeer (spec, why);
    timePeer (state, peer, why);
}

void runOurs (benchmark::State& state, const OurRow& spec)
{
    std::string why;
    auto* peer = preparedOurs (spec, why);
    timePeer (state, peer, why);
}

// The bundle this build wrote, when the build made one.
bool loadOurBundle()
{
#ifdef OSTREL_BENCH_LV2_BUNDLE
    return benchpeer::loadBundle (OSTREL_BENCH_LV2_BUNDLE) || benchpeer::isInstalled (JucePlugin_LV2URI);
#else
    return false;
#endif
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

    const bool haveOurs = loadOurBundle();
    if (haveOurs)
        for (const auto& spec : ourRows())
            benchmark::RegisterBenchmark (spec.row, [&spec] (benchmark::State& s) { runOurs (s, spec); })
                ->Arg (512)
                ->Arg (32);
    else
        benchtable::notInstalled ("our plug-in through LV2 (this build wrote no bundle)", JucePlugin_LV2URI);
    benchtable::floorRows ("Processor/AllModulesOff", haveOurs ? "Processor/OurLv2AllModulesOff" : "");

    for (const auto& job : jobs)
        benchtable::besidePeers (job.label, job.ours, job.framework, job.peers, peerRows[job.peers],
                                 haveOurs ? job.oursLv2 : "");

    // What the whole processor runs in this row, job by job (Delay and Reverb by their peers only).
    benchtable::againstPeerSum ("Processor/EverythingOnMultibandMotionDuckConvolution",
                                { "Distortion", "Frequency shifter", "Chorus", "Phaser", "Delay",
                                  "Convolution", "EQ", "Multiband compressor", "Utility" });
    return true;
}();
} // namespace
