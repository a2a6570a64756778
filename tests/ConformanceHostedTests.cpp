// The sweep and the state checks again, through the built bundles as hosts load them: the VST3 through
// the framework's VST3 hosting and the CLAP through our ABI test host. Every module and mode at every
// rate and block length a host may use (never more than it prepared for: the framework's VST3 client
// cannot take longer blocks, whatever the plug-in does), each with one MOTION/DUCK variant in turn; and
// random states saved by one hosted instance, restored into another and saved again as the same bytes.

#include "ConformanceKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <numeric>

#ifdef OSTREL_CLAP_MODULE
#include "ClapTestSession.h"
#endif

using namespace conformance;

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
// Each pair is the length prepared for, then the block length; a length of 0 stands for random
// lengths from 1 up to the prepared one. The fixed plans repeat the same number, which keeps a
// block from being longer than the host prepared for.
constexpr BlockPlan hostedPlans[] = { { 1, 1 },     { 7, 7 },       { 64, 64 },
                                      { 513, 513 }, { 4096, 4096 }, { 1024, 0 } };

using HostedPoint = std::tuple<size_t, size_t>; // rate, block plan

// Gives names such as 48000Hz_Block7 or 96000Hz_VaryingUpTo1024. GoogleTest accepts only letters,
// digits and underscores here and needs each name to be unique, so two plans must not share both
// their kind and their number.
std::string pointName (const testing::TestParamInfo<HostedPoint>& point)
{
    const auto& plan = hostedPlans[std::get<1> (point.param)];
    return std::to_string ((int) sampleRates[std::get<0> (point.param)]) + "Hz_"
           + (plan.block == 0 ? "VaryingUpTo" + std::to_string (plan.prepared)
                              : "Block" + std::to_string (plan.block));
}

// A short run per setting: a tenth of a second or 400 calls.
Signal hostedRun (double rate, int block)
{
    int total = (int) (0.1 * rate);
    // The cap is for short blocks: at 48000 Hz a block of 1 gives 400 samples instead of 4800, a
    // block of 7 gives 2800, and 64 already reaches the full 4800. A varying plan has block 0 and
    // must skip this, or the run would be empty.
    if (block > 0)
        total = juce::jmin (total, 400 * block);
    // Noise fills the first two fifths, the square wave the next two, and the last fifth is
    // silence. A total of 400 gives 160, 320 and 400.
    return { total * 2 / 5, total * 4 / 5, total };
}

// A random setting of every parameter, as normalised values, with a random order as the order parameter
// cannot carry one: the caller restores it through a state.
std::vector<float> randomValues (juce::Random& random, int count)
{
    std::vector<float> values ((size_t) count);
    for (auto& v : values)
    {
        // One value in six on average is exactly 0 and one in six exactly 1. nextFloat stays below
        // 1, so without this the top end of a range would not come up.
        const int pick = random.nextInt (6);
        v = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
    }
    return values;
}

// A state from the directly driven processor: random values, a random order, a path.
juce::MemoryBlock randomState (juce::Random& random)
{
    DravixFxProcessor p;
    const auto values = randomValues (random, p.getParameters().size());
    for (int i = 0; i < p.getParameters().size(); ++i)
        p.getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
    ModuleOrder ids;
    std::iota (ids.begin(), ids.end(), 0);
    // A Fisher-Yates shuffle: each position swaps with itself or an earlier one, so every id stays
    // in the order exactly once.
    for (int i = ModuleId::count - 1; i > 0; --i)
        std::swap (ids[(size_t) i], ids[(size_t) random.nextInt (i + 1)]);
    p.rack.setOrder (ids);
    // The space and the &, < and > are characters that a text or XML format has to quote properly;
    // a path that came back changed would make the byte comparisons fail.
    p.irPath = "/nowhere/Hall & Plate <" + juce::String (random.nextInt (100)) + ">.wav";
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

//==============================================================================
// VST3, through the framework's hosting.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (OSTREL_VST3_HOSTED_PATH).getFullPathName());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

// The hosted parameter for a catalogue id, and the normalised value of a plain one.
void applyHosted (juce::AudioPluginInstance& instance, const Settings& settings)
{
    static DravixFxProcessor reference; // only its parameters' ranges are used
    for (const auto& [id, plain] : settings)
    {
        // Hosted parameters are reached by position, so the catalogue's index for an id must match
        // its place in the plug-in's own list. The assertion needs a void function and leaves it
        // at the first unknown id, with the later settings not applied.
        const int index = fxCatalogue().indexOf (id);
        ASSERT_GE (index, 0) << id;
        // Settings hold plain values, such as 8000 for fxM_eq_midf, while the host interface takes
        // 0 to 1. The reference processor's range does the conversion, so it must be the same
        // range as in the built plug-in.
        auto* own = reference.parameters.getParameter (id);
        instance.getParameters()[index]->setValueNotifyingHost (own->convertTo0to1 (plain));
    }
}

// The framework keeps the component's state in base64 inside an XML document of its own.
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hosted;
    instance.getStateInformation (hosted);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    juce::MemoryBlock component;
    // With no XML or no IComponent element the result stays an empty block, which startsWith then
    // rejects against any state that has bytes in it.
    if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return component;
}

// The reverse of componentState: wraps raw component bytes in the document the framework's host
// expects. toBase64Encoding writes JUCE's own form, with the byte count in front, so it has to be
// read back with fromBase64Encoding and not with a standard decoder.
void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (xml, hosted);
    instance.setStateInformation (hosted.getData(), (int) hosted.getSize());
}

// Compares a prefix, not the whole, so the component may save further bytes after the plug-in's
// state. The size test comes first to keep memcmp from reading past the end of the shorter block.
bool startsWith (const juce::MemoryBlock& whole, const juce::MemoryBlock& part)
{
    return whole.getSize() >= part.getSize()
           && std::memcmp (whole.getData(), part.getData(), part.getSize()) == 0;
}

class ConformanceHostedVst3 : public testing::TestWithParam<HostedPoint>
{
};
} // namespace

TEST_P (ConformanceHostedVst3, EveryModuleStaysFiniteBoundedAndNormal)
{
    const auto [r, b] = GetParam();
    const double rate = sampleRates[r];
    const auto& plan = hostedPlans[b];

    for (bool sidechain : { false, true })
    {
        auto instance = loadVst3 (rate, plan.prepared);
        ASSERT_NE (instance, nullptr) << "could not load " << OSTREL_VST3_HOSTED_PATH;
        if (sidechain)
        {
            auto layout = instance->getBusesLayout();
            ASSERT_EQ (layout.inputBuses.size(), 2);
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (instance->setBusesLayout (layout));
        }
        testing_support::FakePlayHead head;
        instance->setPlayHead (&head);
        instance->prepareToPlay (rate, plan.prepared);
        const int channels =
            juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

        const auto& mods = modulations();
        for (size_t c = 0; c < moduleCases().size(); ++c)
        {
            // The sidechain instance runs the sidechain variant; the other one a variant in turn.
            const auto m = sidechain ? Modulation::sidechainBoth : mods[(c + r + b) % (mods.size() - 1)];
            const auto& moduleCase = moduleCases()[c];
            applyHosted (*instance, caseSettings (moduleCase, m));

            juce::AudioBuffer<float> io;
            juce::MidiBuffer midi;
            const auto check =
                drive (rate, plan, sidechain, hostedRun (rate, plan.block), (juce::int64) c,
                       [&] (juce::AudioBuffer<float>& block, double ppq)
                       {
                           io.setSize (channels, block.getNumSamples(), false, false, true);
                           for (int ch = 0; ch < channels; ++ch)
                               io.copyFrom (ch, 0, block, juce::jmin (ch, block.getNumChannels() - 1), 0,
                                            block.getNumSamples());
                           head.set (driveTempo, ppq, true);
                           instance->processBlock (io, midi);
                           for (int ch = 0; ch < 2; ++ch)
                               block.copyFrom (ch, 0, io, ch, 0, block.getNumSamples());
                       });
            EXPECT_TRUE (check.clean()) << moduleCase.name << ", " << modulationName (m) << ", "
                                        << describe (rate, plan) << ": " << check;
            EXPECT_GT (check.peak, 0.0f) << moduleCase.name << ", " << modulationName (m) << ", "
                                         << describe (rate, plan) << ": silent";
        }
        instance->releaseResources();
    }
}

// Five rates by six plans make 30 tests. The ranges use the array sizes, so a new rate or plan is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ConformanceHostedVst3,
                          testing::Combine (testing::Range<size_t> (0, std::size (sampleRates)),
                                            testing::Range<size_t> (0, std::size (hostedPlans))),
                          pointName);

// The first instance is kept through all trials, so anything left over from an earlier state would
// show in a later one. The fixed seed makes a failing trial number repeatable.
TEST (ConformanceHostedVst3State, RandomStatesComeBackAsTheSameBytes)
{
    juce::Random random (31);
    auto first = loadVst3 (48000.0, 512);
    ASSERT_NE (first, nullptr);
    for (int trial = 0; trial < 15; ++trial)
    {
        const auto state = randomState (random);
        setComponentState (*first, state);
        const auto saved = componentState (*first);
        EXPECT_TRUE (startsWith (saved, state))
            << "trial " << trial << ": the hosted plug-in saves what it was given";

        // The whole hosted state, into a fresh instance and out again.
        juce::MemoryBlock hosted;
        first->getStateInformation (hosted);
        // Rate and block length differ from the first instance on purpose of the comparison: the
        // saved bytes must not depend on either.
        auto second = loadVst3 (44100.0, 256);
        ASSERT_NE (second, nullptr);
        second->setStateInformation (hosted.getData(), (int) hosted.getSize());
        juce::MemoryBlock again;
        second->getStateInformation (again);
        EXPECT_EQ (again, hosted) << "trial " << trial;
    }
}

#ifdef OSTREL_CLAP_MODULE
//==============================================================================
// CLAP, through our ABI test host.
namespace
{
// The module is static so that the library stays loaded for the rest of the program; the factory
// lives inside it and every session uses it. A missing factory throws, which GoogleTest reports as
// a failure of the running test.
const clap_plugin_factory_t& clapFactory()
{
    static clap_test::ClapModule module (OSTREL_CLAP_MODULE);
    const auto* factory = module.getFactory();
    if (factory == nullptr)
        throw std::runtime_error ("no factory in " OSTREL_CLAP_MODULE);
    return *factory;
}

// Plain values are passed on unchanged, without the conversion to 0 to 1 that applyHosted makes.
// The ids are c_str() pointers into the strings of the given settings, which the test below holds
// in a local variable across apply.
std::vector<clap_test::Setting> clapSettings (const Settings& settings)
{
    std::vector<clap_test::Setting> out;
    for (const auto& s : settings)
        out.push_back ({ s.first.c_str(), s.second });
    return out;
}

class ConformanceHostedClap : public testing::TestWithParam<HostedPoint>
{
};
} // namespace

TEST_P (ConformanceHostedClap, EveryModuleStaysFiniteBoundedAndNormal)
{
    const auto [r, b] = GetParam();
    const double rate = sampleRates[r];
    const auto& plan = hostedPlans[b];

    clap_test::TestHost host;
    clap_test::ClapSession session (clapFactory(), host);
    ASSERT_TRUE (session.isReady());
    ASSERT_TRUE (session.activate (rate, (uint32_t) plan.prepared));

    const auto& mods = modulations();
    for (size_t c = 0; c < moduleCases().size(); ++c)
        for (bool sidechain : { false, true })
        {
            const auto m = sidechain ? Modulation::sidechainBoth : mods[(c + r + b) % (mods.size() - 1)];
            const auto& moduleCase = moduleCases()[c];
            const auto settings = caseSettings (moduleCase, m);
            session.apply (clapSettings (settings));

            juce::AudioBuffer<float> main, side;
            const auto check =
                drive (rate, plan, sidechain, hostedRun (rate, plan.block), (juce::int64) c,
                       [&] (juce::AudioBuffer<float>& block, double ppq)
                       {
                           const int n = block.getNumSamples();
                           main.setSize (2, n, false, false, true);
                           side.setSize (2, n, false, false, true);
                           side.clear();
                           for (int ch = 0; ch < 2; ++ch)
                           {
                               main.copyFrom (ch, 0, block, ch, 0, n);
                               if (sidechain)
                                   side.copyFrom (ch, 0, block, ch + 2, 0, n);
                           }
                           const auto transport = clap_test::makeTransport (driveTempo, ppq, true);
                           session.process (main, &transport, nullptr, nullptr, &side, c % 2 == 0);
                           for (int ch = 0; ch < 2; ++ch)
                               block.copyFrom (ch, 0, main, ch, 0, n);
                       });
            EXPECT_TRUE (check.clean()) << moduleCase.name << ", " << modulationName (m) << ", "
                                        << describe (rate, plan) << ": " << check;
            EXPECT_GT (check.peak, 0.0f) << moduleCase.name << ", " << modulationName (m) << ", "
                                         << describe (rate, plan) << ": silent";
        }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ConformanceHostedClap,
                          testing::Combine (testing::Range<size_t> (0, std::size (sampleRates)),
                                            testing::Range<size_t> (0, std::size (hostedPlans))),
                          pointName);

// Unlike the VST3 test this one demands equal bytes and not just a prefix. Neither session is
// activated, so loading and saving must work before any processing is set up.
TEST (ConformanceHostedClapState, RandomStatesComeBackAsTheSameBytes)
{
    juce::Random random (32);
    clap_test::TestHost host;
    clap_test::ClapSession first (clapFactory(), host);
    ASSERT_TRUE (first.isReady());
    for (int trial = 0; trial < 15; ++trial)
    {
        const auto state = randomState (random);
        // The second argument is a random number from 1 to 700, never 0, and differs between load
        // and save; the resulting bytes must not depend on it.
        ASSERT_TRUE (first.load ({ state.begin(), state.end() }, 1 + (size_t) random.nextInt (700)));
        const auto saved = first.save (1 + (size_t) random.nextInt (700));
        EXPECT_EQ (juce::MemoryBlock (saved.data(), saved.size()), state) << "trial " << trial;

        clap_test::ClapSession second (clapFactory(), host);
        ASSERT_TRUE (second.isReady());
        ASSERT_TRUE (second.load (saved));
        EXPECT_EQ (second.save(), saved) << "trial " << trial;
    }
}
#endif
