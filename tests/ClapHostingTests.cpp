// The built "Ostrel FX.clap", loaded with dlopen and driven through the CLAP ABI the way a host drives it,
// against the processor driven directly.

#include "ClapTestSession.h"
#include "support/AllocationGuard.h"
#include "support/ClapHostWindow.h"
#include "support/DamagedStates.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

using namespace clap_test;
using testing_support::ProcessorHarness;

namespace
{
// Loads the module on first use and keeps that one instance for every test here, so its entry is
// initialised once per process. As a function-local static it is destroyed at exit, which is when
// the entry's deinit runs.
ClapModule& builtModule()
{
    static ClapModule module (OSTREL_CLAP_MODULE);
    return module;
}

// Returns a reference so that tests can use the factory without a null check of their own.
// getFactory gives null when the library did not open, lacks a compatible entry, or refused init;
// the exception then fails the calling test instead of letting it dereference null.
const clap_plugin_factory_t& factory()
{
    const auto* f = builtModule().getFactory();
    if (f == nullptr)
        throw std::runtime_error ("no factory in " OSTREL_CLAP_MODULE);
    return *f;
}

// Settings that make most of the rack sound (delay and reverb are on in a fresh instance).
const std::vector<Setting> soundingRack { { "fxM_dist_on", 1.0f },  { "fxM_dist_drive", 0.7f },
                                          { "fxM_eq_on", 1.0f },    { "fxM_dly_time", 1.0f },
                                          { "fxM_rev_type", 0.0f }, { "output", -3.0f } };

// Gives the directly driven processor the same settings a session gets through apply. The values
// are plain ones, such as -3 for "output", not the values a CLAP host would send.
void applyDirect (ProcessorHarness& h, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        h.set (s.id, s.plain);
}
} // namespace

TEST (ClapHosting, EntryAndFactoryPresentOnePluginWithItsIdentity)
{
    // ASSERT rather than EXPECT, because the lines below dereference the entry.
    ASSERT_TRUE (builtModule().isLoaded()) << OSTREL_CLAP_MODULE;
    const auto* entry = builtModule().getEntry();
    EXPECT_TRUE (clap_version_is_compatible (entry->clap_version));
    // An id the entry does not offer has to give null, which is how a host learns that there is no
    // such factory.
    EXPECT_EQ (entry->get_factory ("clap.preset-discovery-factory"), nullptr);

    const auto& f = factory();
    ASSERT_EQ (f.get_plugin_count (&f), 1u);
    // With a count of one, index 0 is the last valid one, so index 1 checks the upper bound.
    EXPECT_EQ (f.get_plugin_descriptor (&f, 1), nullptr);

    const auto* d = f.get_plugin_descriptor (&f, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_STREQ (d->id, "com.braskaudio.dravixfx");
    EXPECT_STREQ (d->name, "Ostrel FX");
    EXPECT_STREQ (d->vendor, "Quenvale");
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->version, "1.0.0");
    EXPECT_STREQ (d->description, "Ostrel FX");

    std::vector<std::string> features;
    // The feature list has no length; a null pointer ends it. The comparison afterwards covers the
    // order as well as the contents.
    for (auto** feature = d->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "multi-effects", "stereo" }));
}

TEST (ClapHosting, AnyOtherIdYieldsNothingAndOneWarningLine)
{
    TestHost host;
    const auto& f = factory();

    // The capture is kept tight around the one call because the text is compared whole: any other
    // output in between would break the match. It also sees what the module prints, since both
    // share the process's standard output.
    testing::internal::CaptureStdout();
    const auto* plugin = f.create_plugin (&f, host.get(), "com.braskaudio.other");
    // Ends the capture before the first expectation, so that a failure message still reaches the
    // real output.
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (plugin, nullptr);
    EXPECT_EQ (printed, "Warning: CLAP asked for plugin_id 'com.braskaudio.other' and JuceCLAPWrapper ID is "
                        "'com.braskaudio.dravixfx'\n");

    // A refused id must leave the factory usable: the same factory and host still produce a
    // working plug-in.
    ClapSession session (f, host);
    EXPECT_TRUE (session.isReady());
}

TEST (ClapHosting, ParametersFollowTheCatalogueInTheirHostDomains)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto& catalogue = fxCatalogue();

    ASSERT_EQ (session.params->count (session.get()), 61u) << "no bypass parameter in CLAP";

    std::set<clap_id> ids;
    for (int i = 0; i < catalogue.size(); ++i)
    {
        // The catalogue index doubles as the CLAP parameter index, so this loop also pins the
        // order in which a host lists the parameters.
        const auto& spec = catalogue[i];
        clap_param_info_t info {};
        ASSERT_TRUE (session.params->get_info (session.get(), static_cast<uint32_t> (i), &info));
        SCOPED_TRACE (spec.id.toStdString());

        EXPECT_STREQ (info.name, spec.name.toRawUTF8());
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        // The set drops repeated ids, so its size after the loop falls below 61 as soon as two
        // parameters share one.
        ids.insert (info.id);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);

        // Two domains are in use. Stepped parameters keep their plain range, so a host sends a
        // choice's index as it is. Float parameters are shown to the host as 0 to 1, and their
        // default is the plain default passed through the range's own mapping.
        const bool stepped = spec.kind != ParamKind::Float;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
        EXPECT_EQ ((info.flags & dvx::clap::paramIsEnum) != 0, spec.kind == ParamKind::Choice);
        if (stepped)
        {
            EXPECT_EQ (info.min_value, spec.range.start);
            EXPECT_EQ (info.max_value, spec.range.end);
            EXPECT_EQ (info.default_value, spec.defaultValue);
        }
        else
        {
            EXPECT_EQ (info.min_value, 0.0);
            EXPECT_EQ (info.max_value, 1.0);
            EXPECT_NEAR (info.default_value, spec.range.convertTo0to1 (spec.defaultValue), 1e-6);
        }

        // Starts outside both domains checked above for floats, so a call that reports success
        // without writing the value shows up.
        double value = -1.0;
        ASSERT_TRUE (session.params->get_value (session.get(), info.id, &value));
        // The values of a fresh instance equal the advertised defaults, except that the delay and
        // reverb switches are expected to be on whatever their default says.
        const bool startsOn = spec.id == "fxM_dly_on" || spec.id == "fxM_rev_on";
        EXPECT_NEAR (value, startsOn ? 1.0 : info.default_value, 1e-6);
    }
    EXPECT_EQ (ids.size(), 61u) << "ids must be unique";

    // An id that belongs to no parameter must be refused, not answered with some value.
    double unused = 0.0;
    EXPECT_FALSE (session.params->get_value (session.get(), 0x7ffffffe, &unused));
    clap_param_info_t info {};
    // Valid indices run from 0 to 60, so 61 is the first one past the end.
    EXPECT_FALSE (session.params->get_info (session.get(), 61, &info));
}

TEST (ClapHosting, ValuesAndTextsRoundTrip)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());

    // The values are in the host's domain: the float cases go through hostValueFor, while choices
    // and switches give their step directly.
    struct Case
    {
        const char* id;
        double value;
        const char* text; // expected text, or null when only the round trip is checked
    } cases[] = {
        { "output", hostValueFor ("output", -6.0f), nullptr },
        { "fxM_dly_fb", hostValueFor ("fxM_dly_fb", 0.3f), nullptr },
        { "fxM_shift_amt", hostValueFor ("fxM_shift_amt", 0.05f), nullptr },
        { "fxM_dly_mode", 2.0, "Tape" },
        { "fxM_rev_type", 4.0, "Convolution" },
        { "fxM_dist_on", 1.0, "On" },
        { "duck_on", 0.0, "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto id = session.idOf (c.id);
        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (session.params->value_to_text (session.get(), id, c.value, text, sizeof (text)));
        if (c.text != nullptr)
        {
            EXPECT_STREQ (text, c.text);
        }

        double back = -1.0;
        ASSERT_TRUE (session.params->text_to_value (session.get(), id, text, &back));
        // The text holds a limited number of digits, so a float comes back close to the value
        // sent, not necessarily equal to it.
        EXPECT_NEAR (back, c.value, 2e-3);
    }

    // Texts that must not be turned into a value: words for a number, an empty text, an unknown
    // choice name, and "7" for a choice that does take plain numbers, as the "1" below shows.
    struct Refused
    {
        const char* id;
        const char* text;
    } refused[] = { { "output", "loud" },
                    { "output", "" },
                    { "fxM_dly_mode", "Sideways" },
                    { "fxM_dly_mode", "7" },
                    { "fxM_dist_on", "maybe" } };
    for (const auto& r : refused)
    {
        double value = -1.0;
        EXPECT_FALSE (session.params->text_to_value (session.get(), session.idOf (r.id), r.text, &value))
            << r.id << " '" << r.text << "'";
    }

    // A choice can also be typed as its index: "1" gives exactly 1.0.
    double index = -1.0;
    EXPECT_TRUE (session.params->text_to_value (session.get(), session.idOf ("fxM_dly_mode"), "1", &index));
    EXPECT_EQ (index, 1.0);

    // Four bytes leave room for three characters and the terminator, so "Convolution" is cut to
    // "Con". The call still reports success and the result is still a terminated string.
    char small[4] {};
    EXPECT_TRUE (session.params->value_to_text (session.get(), session.idOf ("fxM_rev_type"), 4.0, small, 4));
    EXPECT_STREQ (small, "Con");
}

// A host shows value_to_text and lets the user type it back: for every parameter and a spread of values,
// text -> value -> text gives the same text, and so does the text of the value read back from it.
TEST (ClapHosting, EveryParameterTextReadsBackToTheSameText)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());

    // These two helpers use EXPECT because ASSERT can only return from a function without a
    // result. A refused conversion is therefore recorded and the sweep goes on.
    const auto textOf = [&] (clap_id id, double value)
    {
        char text[CLAP_NAME_SIZE] {};
        EXPECT_TRUE (session.params->value_to_text (session.get(), id, value, text, sizeof (text)));
        return std::string (text);
    };
    const auto valueOf = [&] (clap_id id, const std::string& text)
    {
        double value = -1.0;
        EXPECT_TRUE (session.params->text_to_value (session.get(), id, text.c_str(), &value)) << text;
        return value;
    };

    // The case that was found: 0.25 printed "28.5353546", which read back as 0.25000003 and printed
    // "28.5353584".
    const auto highPass = session.idOf ("fxM_util_hp");
    // The pair of checks pins both halves: the printed text itself, and that reading the text back
    // and printing again lands on the same digits.
    EXPECT_EQ (textOf (highPass, 0.25), "28.5353546");
    EXPECT_EQ (textOf (highPass, valueOf (highPass, "28.5353546")), "28.5353546");

    // The seed is fixed, so each run tries the same 200 random values and a failure can be
    // repeated. Together with the twelve chosen ones, which include both ends of the range, that
    // makes 212 per float parameter.
    juce::Random random (15);
    std::vector<double> spread { 0.0, 1.0e-6, 0.001, 0.01, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.7, 0.9, 0.999, 1.0 };
    for (int i = 0; i < 200; ++i)
        spread.push_back (random.nextDouble());

    const auto& catalogue = fxCatalogue();
    int unstable = 0;
    for (int i = 0; i < catalogue.size(); ++i)
    {
        const auto& spec = catalogue[i];
        const auto id = session.idOf (spec.id);
        // Floats get the whole spread. Stepped parameters are exhausted instead: a range of 0 to 4
        // gives 0, 1, 2, 3 and 4, in plain units because that is their host domain.
        std::vector<double> values;
        if (spec.kind == ParamKind::Float)
            values = spread;
        else
            for (auto step = spec.range.start; step <= spec.range.end; step += 1.0f)
                values.push_back (step);

        for (const auto value : values)
        {
            const auto text = textOf (id, value);
            const auto again = textOf (id, valueOf (id, text));
            // The order in this condition matters: the counter rises only on a mismatch, and it
            // goes on rising after the tenth, so the log stays short while the final check still
            // reports the full count.
            if (again != text && ++unstable <= 10)
                ADD_FAILURE() << spec.id << " at " << value << ": '" << text << "' reads back as '" << again
                              << "'";
        }
    }
    EXPECT_EQ (unstable, 0);
}

TEST (ClapHosting, AudioPortsAreInputSidechainAndOutput)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto* ports = extensionOf<clap_plugin_audio_ports_t> (session.get(), CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    ASSERT_EQ (ports->count (session.get(), true), 2u);
    ASSERT_EQ (ports->count (session.get(), false), 1u);

    // The pair is the id of the port on the other side that may share its buffer. The main input
    // and output name each other by id 0; the sidechain has no partner and so gives the invalid
    // id.
    struct Expected
    {
        bool isInput;
        uint32_t index;
        const char* name;
        bool isMain;
        clap_id pair;
    } expected[] = { { true, 0, "Input", true, 0 },
                     { true, 1, "Sidechain", false, CLAP_INVALID_ID },
                     { false, 0, "Output", true, 0 } };

    for (const auto& e : expected)
    {
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (session.get(), e.index, e.isInput, &info)) << e.name;
        EXPECT_STREQ (info.name, e.name);
        // Ids are numbered per direction, so input 0 and output 0 both have id 0.
        EXPECT_EQ (info.id, e.index);
        EXPECT_EQ ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, e.isMain) << e.name;
        EXPECT_EQ (info.channel_count, 2u) << e.name;
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.in_place_pair, e.pair) << e.name;
    }

    // Checks the first index past the end on each side: 2 for the inputs, 1 for the outputs.
    clap_audio_port_info_t info {};
    EXPECT_FALSE (ports->get (session.get(), 2, true, &info));
    EXPECT_FALSE (ports->get (session.get(), 1, false, &info));
    EXPECT_EQ (extensionOf<void> (session.get(), "clap.note-ports"), nullptr) << "no MIDI";
}

TEST (ClapHosting, LatencyIsZeroAndTheTailTenSeconds)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto* latency = extensionOf<clap_plugin_latency_t> (session.get(), CLAP_EXT_LATENCY);
    const auto* tail = extensionOf<dvx::clap::PluginTail> (session.get(), dvx::clap::extTail);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);

    // The tail is counted in samples, so it must follow the rate: ten seconds are 441000 at 44.1
    // kHz and 960000 at 96 kHz. Two rates show that it is not a constant.
    for (double rate : { 44100.0, 96000.0 })
    {
        ASSERT_TRUE (session.activate (rate, 512));
        EXPECT_EQ (latency->get (session.get()), 0u);
        EXPECT_EQ (tail->get (session.get()), static_cast<uint32_t> (10.0 * rate));
        // Needed before the next round, since activating an active plug-in is refused.
        session.deactivate();
    }
}

TEST (ClapHosting, AQualityChangeReachesTheHostAsALatencyOnlyThroughActivation)
{
    // The latency may change only while the plug-in is inactive: a change while active asks for a restart
    // and keeps the figure the plug-in was activated with until then; the new one is told on activation
    // (the test host fails any other call of its latency extension).
    const auto stateWithQuality = [] (bool high)
    {
        DravixFxProcessor source;
        source.setHighQuality (high);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return std::vector<uint8_t> (block.begin(), block.end());
    };
    const auto high = static_cast<uint32_t> (DistortionModule::highQualityLatency);
    const int told = high != 0 ? 1 : 0;

    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto* latency = extensionOf<clap_plugin_latency_t> (session.get(), CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);

    ASSERT_TRUE (session.activate (48000.0, 512));
    ASSERT_TRUE (session.load (stateWithQuality (true)));
    host.pump (session.get(), 3);
    EXPECT_EQ (host.restartRequests, told);
    EXPECT_EQ (latency->get (session.get()), 0u) << "the figure it was activated with";

    session.deactivate(); // the host's restart
    ASSERT_TRUE (session.activate (48000.0, 512));
    EXPECT_EQ (host.latencyChanges, told);
    EXPECT_EQ (latency->get (session.get()), high);

    // Inactive: nothing until the next activation, which tells it.
    session.deactivate();
    ASSERT_TRUE (session.load (stateWithQuality (false)));
    host.pump (session.get(), 3);
    EXPECT_EQ (host.restartRequests, told);
    EXPECT_EQ (host.latencyChanges, told);
    ASSERT_TRUE (session.activate (44100.0, 256));
    EXPECT_EQ (host.latencyChanges, 2 * told);
    EXPECT_EQ (latency->get (session.get()), 0u);
    EXPECT_TRUE (host.breaches.empty());
}

//==============================================================================
// Sample rate x the host's block length: the CLAP path sounds exactly like the processor driven directly,
// whether the host processes in place or into separate buffers.
class ClapAudio : public testing::TestWithParam<std::tuple<double, int>>
{
};

// Runs both paths side by side, block by block, with the same settings, input and transport, and
// keeps the largest difference seen over the whole run.
TEST_P (ClapAudio, SoundsLikeTheProcessorDrivenDirectly)
{
    const auto [rate, block] = GetParam();
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    session.apply (soundingRack);
    ASSERT_TRUE (session.activate (rate, static_cast<uint32_t> (block)));

    ProcessorHarness direct (rate, block);
    applyDirect (direct, soundingRack);

    // At least 2048 samples, and at least four blocks. One-sample blocks therefore run 2048 times,
    // while 512-sample blocks run four times.
    const int total = juce::jmax (2048, 4 * block);
    const double bpm = 120.0;
    // At 48 kHz and 512 samples this is 0.02133 beats, so block 1 is placed at 1398/65536 after
    // the rounding below.
    const double beatsPerBlock = block * bpm / 60.0 / rate;
    float worst = 0.0f;

    for (int start = 0, n = 0; start < total; start += block, ++n)
    {
        // A position the transport's fixed point carries exactly.
        const double ppq = std::round (n * beatsPerBlock * 65536.0) / 65536.0;
        const auto transport = makeTransport (bpm, ppq, true);
        direct.playHead.set (bpm, ppq, true);

        auto viaClap = makeSine (block, rate, 220.0, 0.5f, start);
        // Copied before either path runs, because processing overwrites the buffer and both must
        // start from the same samples.
        auto viaDirect = viaClap;
        // The last argument flips with every block, so a single run covers both buffer layouts and
        // the change from one to the other. With 512-sample blocks that is two of each.
        ASSERT_EQ (session.process (viaClap, &transport, nullptr, nullptr, nullptr, n % 2 == 1),
                   CLAP_PROCESS_CONTINUE);
        direct.process (viaDirect);
        worst = juce::jmax (worst, maxDifference (viaClap, viaDirect));
    }

    // Exact equality is intended: both paths should run the same processing on the same values, so
    // no rounding allowance is made.
    EXPECT_EQ (worst, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ClapAudio,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0),
                                            testing::Values (1, 7, 64, 512)),
                          [] (const auto& test)
                          {
                              // Test names may hold only letters, digits and underscores. The cast
                              // to int removes the decimal point that to_string would print for a
                              // double, giving for example "44100Hz_512frames".
                              return std::to_string (static_cast<int> (std::get<0> (test.param))) + "Hz_"
                                     + std::to_string (std::get<1> (test.param)) + "frames";
                          });

TEST (ClapHosting, SidechainPortReachesTheProcessorsSidechain)
{
    const std::vector<Setting> duckOnSidechain { { "duck_on", 1.0f },
                                                 { "duck_src", 0.0f },
                                                 { "duck_amt", 1.0f } };
    constexpr int block = 256;

    // Builds a new host and session for each run, so that nothing left over from the fed run can
    // reach the silent one. The sidechain port is connected in both; only the level of its signal
    // differs.
    const auto runClap = [&] (bool feedSidechain)
    {
        TestHost host;
        ClapSession session (factory(), host);
        session.apply (duckOnSidechain);
        session.activate (48000.0, block);

        juce::AudioBuffer<float> out (2, 0);
        for (int start = 0; start < 8 * block; start += block)
        {
            auto audio = makeSine (block, 48000.0, 330.0, 0.5f, start);
            auto side = makeSine (block, 48000.0, 60.0, feedSidechain ? 0.9f : 0.0f, start);
            session.process (audio, nullptr, nullptr, nullptr, &side);
            // Grows the result by one block and keeps what is already there; without the third
            // argument the earlier blocks would be lost.
            out.setSize (2, start + block, true);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, audio, c, 0, block);
        }
        return out;
    };

    ProcessorHarness direct (48000.0, block);
    direct.processor.getBus (true, 1)->enable (true);
    // Called after the sidechain bus is enabled, so that the processor is prepared with that bus
    // in place.
    direct.processor.prepareToPlay (48000.0, block);
    applyDirect (direct, duckOnSidechain);

    juce::AudioBuffer<float> expected (2, 8 * block);
    for (int start = 0; start < 8 * block; start += block)
    {
        // The direct processor takes both buses in one buffer: channels 0 and 1 are the main
        // input, 2 and 3 the sidechain. The output comes back in channels 0 and 1, which are the
        // ones copied out below.
        juce::AudioBuffer<float> io (4, block);
        auto audio = makeSine (block, 48000.0, 330.0, 0.5f, start);
        auto side = makeSine (block, 48000.0, 60.0, 0.9f, start);
        for (int c = 0; c < 2; ++c)
        {
            io.copyFrom (c, 0, audio, c, 0, block);
            io.copyFrom (2 + c, 0, side, c, 0, block);
        }
        direct.process (io);
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, start, io, c, 0, block);
    }

    const auto ducked = runClap (true);
    EXPECT_EQ (maxDifference (ducked, expected), 0.0f);
    // Equality alone would also hold if both paths ignored the sidechain, so the run with a silent
    // sidechain has to differ audibly.
    EXPECT_GT (maxDifference (ducked, runClap (false)), 0.01f) << "the sidechain made no difference";
}

TEST (ClapHosting, ParamEventTakesEffectFromItsSample)
{
    constexpr int block = 512;

    // {event time, sample from which the new value is heard}: events in a block's first 32 samples apply
    // from the block's start.
    const std::pair<uint32_t, int> cases[] = { { 0, 0 }, { 10, 0 }, { 256, 256 }, { 500, 500 } };

    for (const auto& [time, from] : cases)
    {
        SCOPED_TRACE (time);
        TestHost host;
        ClapSession session (factory(), host);
        ASSERT_TRUE (session.activate (48000.0, block));
        ProcessorHarness direct (48000.0, block);

        auto viaClap = makeSine (block, 48000.0, 440.0, 0.5f);
        auto viaDirect = viaClap;

        InputEvents in;
        in.addParamValue (time, session.idOf ("output"), hostValueFor ("output", -12.0f));
        OutputEvents out;
        session.process (viaClap, nullptr, &in, &out);

        // Both buffers are views into viaDirect and own no samples, so processing them in turn
        // changes viaDirect in place. For the event at 256 they are 256 samples each; for the one
        // at 500 they are 500 and 12.
        juce::AudioBuffer<float> first (viaDirect.getArrayOfWritePointers(), 2, 0, from);
        juce::AudioBuffer<float> rest (viaDirect.getArrayOfWritePointers(), 2, from, block - from);
        // When the change is heard from sample 0 the first view is empty and there is nothing to
        // process before it.
        if (from > 0)
            direct.process (first);
        // Set between the two parts, which puts the change exactly at the split. If the CLAP path
        // applied the event at another sample, the comparison below would differ.
        direct.set ("output", -12.0f);
        direct.process (rest);

        EXPECT_EQ (maxDifference (viaClap, viaDirect), 0.0f);
        // The event must also reach the value the host can query, not just the sound.
        EXPECT_NEAR (session.valueOf ("output"), hostValueFor ("output", -12.0f), 1e-6);
        EXPECT_TRUE (out.events.empty()) << "a change from the host came back as an edit";
    }
}

TEST (ClapHosting, StateMovesBetweenTheClapPathAndTheDirectProcessor)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    session.apply ({ { "fxM_dly_time", 5.0f }, { "input", 4.5f }, { "mod_target", 9.0f } });

    // CLAP -> direct, through a stream that takes seven bytes at a time.
    const auto saved = session.save (7);
    ASSERT_FALSE (saved.empty());
    DravixFxProcessor direct;
    direct.setStateInformation (saved.data(), static_cast<int> (saved.size()));
    juce::MemoryBlock resaved;
    direct.getStateInformation (resaved);
    // The bytes must match exactly, so nothing is lost or reordered when the direct processor
    // reads the state and writes it again.
    EXPECT_EQ (std::vector<uint8_t> (resaved.begin(), resaved.end()), saved);
    EXPECT_EQ (direct.parameters.getRawParameterValue ("fxM_dly_time")->load(), 5.0f);

    // Direct -> CLAP, through a stream that gives three bytes at a time.
    DravixFxProcessor other;
    other.setParameterPlain ("output", -7.5f);
    other.setParameterPlain ("fxM_rev_on", 0.0f);
    // Together with the two settings above, this makes the state differ from a fresh one in a
    // level, a switch and the order, so a load that did nothing could not pass.
    other.applyOrderString ("8,7,6,5,4,3,2,1,0");
    juce::MemoryBlock fromDirect;
    other.getStateInformation (fromDirect);

    // Compared as a difference, because earlier steps may already have caused rescans.
    const int rescansBefore = host.valueRescans;
    ASSERT_TRUE (session.load ({ fromDirect.begin(), fromDirect.end() }, 3));
    EXPECT_EQ (session.save(), std::vector<uint8_t> (fromDirect.begin(), fromDirect.end()));
    EXPECT_EQ (session.valueOf ("fxM_rev_on"), 0.0);
    EXPECT_GT (host.valueRescans, rescansBefore) << "the host was not told to reread the values";

    OutputEvents out;
    // An empty flush gives the plug-in the chance to send whatever edits it has waiting. The
    // temporary input list lives until the end of this statement, which covers the call.
    session.params->flush (session.get(), InputEvents().get(), out.get());
    EXPECT_TRUE (out.events.empty()) << "a restore came back as user edits";

    // A VST3 component state (the same bytes with the framework's trailer behind them) loads too.
    std::vector<uint8_t> vst3Style (saved);
    // Appends 31 bytes in all: 16 zeros and the 15 characters of the marker, without a terminator.
    vst3Style.insert (vst3Style.end(), 16, 0);
    for (char c : std::string ("JUCEPrivateData"))
        vst3Style.push_back (static_cast<uint8_t> (c));
    ASSERT_TRUE (session.load (vst3Style));
    // Saving gives the original bytes again, so the trailer is not taken into the state.
    EXPECT_EQ (session.save(), saved);
}

TEST (ClapHosting, StateFailuresAreReportedAndChangeNothing)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto before = session.save();

    // Accepts at most 16 bytes per write and 40 in total, so a writer offering larger pieces gets
    // 16, 16, 8 and then an error. The save has to pass that error on as false.
    OutStream failing (16, 40);
    EXPECT_FALSE (session.state->save (session.get(), failing.get()));

    EXPECT_FALSE (session.load ({}));
    EXPECT_FALSE (session.load ({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' }));
    // Half of a real state begins correctly, so it tests more than the wrong text above: the
    // reader must notice that the end is absent.
    auto truncated = before;
    truncated.resize (truncated.size() / 2);
    EXPECT_FALSE (session.load (truncated));

    // Comparing the full saved bytes covers every setting at once, after all of the refused loads.
    EXPECT_EQ (session.save(), before);
}

// Damaged projects: the layer must hand them to the processor's guarded reader alone, refuse each (false,
// nothing changed, no rescan) and still load a good state.
class ClapDamagedState : public ::testing::TestWithParam<testing_support::DamagedState>
{
};

// Each case first tries the damaged state and then a good one in the same session, so a refusal
// that left the plug-in unable to load would be caught too.
TEST_P (ClapDamagedState, IsRefusedAndAGoodStateStillLoads)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());
    const auto before = session.save();

    const int rescansBefore = host.valueRescans;
    EXPECT_FALSE (session.load (testing_support::wrappedState (GetParam().xml)));
    EXPECT_EQ (session.save(), before);
    EXPECT_EQ (host.valueRescans, rescansBefore) << "a refused state is not announced";

    DravixFxProcessor source;
    source.applyOrderString ("8,7,6,5,4,3,2,1,0");
    // The level and the reversed order make the good state different from the one saved before, so
    // the last comparison proves that it was really loaded.
    source.setParameterPlain ("output", -4.5f);
    juce::MemoryBlock good;
    source.getStateInformation (good);
    ASSERT_TRUE (session.load ({ good.begin(), good.end() }));
    EXPECT_EQ (session.save(), std::vector<uint8_t> (good.begin(), good.end()));
}

INSTANTIATE_TEST_SUITE_P (ClapHosting, ClapDamagedState,
                          ::testing::ValuesIn (testing_support::damagedStates()),
                          [] (const auto& test) { return std::string (test.param.name); });

// With the sidechain port connected, and from a host that hands over the main input only.
TEST (ClapHosting, ProcessDoesNotAllocate)
{
    for (const uint32_t inputPorts : { 2u, 1u })
    {
        SCOPED_TRACE (std::to_string (inputPorts) + " input ports");
        TestHost host;
        ClapSession session (factory(), host);
        session.apply (soundingRack);
        ASSERT_TRUE (session.activate (48000.0, 512));

        auto audio = makeSine (512, 48000.0, 220.0, 0.5f);
        const auto transport = makeTransport (124.0, 3.5, true);
        session.process (audio, &transport); // the first block may set things up

        // Everything the call needs is built before the audio-thread scope opens.
        auto side = makeSine (512, 48000.0, 55.0, 0.5f);
        float* io[2] = { audio.getWritePointer (0), audio.getWritePointer (1) };
        float* sc[2] = { side.getWritePointer (0), side.getWritePointer (1) };
        clap_audio_buffer_t inputs[2] = { { io, nullptr, 2, 0, 0 }, { sc, nullptr, 2, 0, 0 } };
        clap_audio_buffer_t output { io, nullptr, 2, 0, 0 };
        InputEvents in;
        in.addParamValue (100, session.idOf ("output"), hostValueFor ("output", -2.0f));
        in.addParamValue (300, session.idOf ("fxM_dly_time"), 4.0);
        OutputEvents out;
        out.events.reserve (64);

        clap_process_t data {};
        data.frames_count = 512;
        data.transport = &transport;
        data.audio_inputs = inputs;
        data.audio_outputs = &output;
        data.audio_inputs_count = inputPorts;
        data.audio_outputs_count = 1;
        data.in_events = in.get();
        data.out_events = out.get();

        for (int block = 0; block < 20; ++block)
        {
            rt::ScopedAudioThread audioThread;
            EXPECT_EQ (session.get()->process (session.get(), &data), CLAP_PROCESS_CONTINUE);
            EXPECT_EQ (audioThread.allocations(), 0) << "block " << block;
        }

        // The guard sees the module's allocations at all: saving the state allocates.
        rt::ScopedAudioThread notAudio;
        session.save();
        EXPECT_GT (notAudio.allocations(), 0);
    }
}

TEST (ClapHosting, MisuseIsReportedThroughTheHostLog)
{
    TestHost host;
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());

    auto audio = makeSine (64, 48000.0, 220.0, 0.5f);
    // Not activated yet, so the call must return an error.
    EXPECT_EQ (session.process (audio, nullptr), CLAP_PROCESS_ERROR);
    // Gives the plug-in its main-thread callback, so that a message it holds back until then is in
    // the log before the checks below.
    host.pump (session.get());

    ASSERT_TRUE (session.activate (48000.0, 64));
    // The second activation must fail, and the process call further down shows that the first one
    // stays in force.
    EXPECT_FALSE (session.get()->activate (session.get(), 48000.0, 1, 64));

    // Looks for part of a line, so text around the message does not matter.
    const auto logged = [&host] (const char* text)
    {
        return std::any_of (host.logs.begin(), host.logs.end(),
                            [text] (const std::string& line)
                            { return line.find (text) != std::string::npos; });
    };
    EXPECT_TRUE (logged ("process called while inactive"));
    EXPECT_TRUE (logged ("activate called while active"));
    EXPECT_EQ (session.process (audio, nullptr), CLAP_PROCESS_CONTINUE);

    // A main-thread call from another thread is reported and otherwise carried out.
    std::vector<uint8_t> saved;
    std::thread other ([&] { saved = session.save(); });
    // Joined before saved and the log are read, so the other thread has finished writing both.
    other.join();
    EXPECT_TRUE (logged ("state save called off the main thread"));
    EXPECT_FALSE (saved.empty());
}

TEST (ClapHosting, ProbeHostWithoutExtensionsGetsEverythingAndTheEditor)
{
    HostOptions bare;
    bare.params = bare.state = bare.log = bare.threadCheck = bare.timers = bare.posixFd = bare.gui = false;
    TestHost host (bare);
    ClapSession session (factory(), host);
    ASSERT_TRUE (session.isReady());

    // A scanning host decides from the extension list alone whether the plug-in has an editor.
    const auto* gui = extensionOf<clap_plugin_gui_t> (session.get(), CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (session.get(), testing_support::HostWindow::clapApi(), false));

    ASSERT_TRUE (session.activate (48000.0, 128));
    auto audio = makeSine (128, 48000.0, 220.0, 0.5f);
    EXPECT_EQ (session.process (audio, nullptr), CLAP_PROCESS_CONTINUE);

    const auto saved = session.save();
    EXPECT_TRUE (session.load (saved));
    EXPECT_EQ (session.save(), saved);
}
