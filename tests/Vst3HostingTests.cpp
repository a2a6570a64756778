// The built "Ostrel FX.vst3": its factory read through the VST3 SDK interfaces, and the plug-in hosted with
// the framework's VST3 hosting against the processor driven directly.

#include "compat/LinuxMessageLoop.h"
#include "support/AllocationGuard.h"
#include "support/DamagedStates.h"
#include "support/LoadedModule.h"
#include "support/ProcessorHarness.h"
#include "support/Vst3ClientClasses.h"
#include "support/Vst3ProcessorHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <thread>

using testing_support::ProcessorHarness;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const juce::File module (OSTREL_VST3_HOSTED_PATH);
    format.findAllTypesForFile (found, module.getFullPathName());
    if (found.isEmpty())
        return nullptr;

    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3()
{
    juce::PluginDescription unused;
    return loadBuiltVst3 (unused);
}

// The framework's hosted state is an XML document holding the component's own state in base64.
std::vector<uint8_t> componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hosted;
    instance.getStateInformation (hosted);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (hosted.getData(), static_cast<int> (hosted.getSize()));
    // An empty result stands for "no component state", so callers check for it before they compare
    // anything.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    // MemoryBlock uses its own base64 form with the size in front, not the standard one, so this
    // only reads text written by toBase64Encoding, as setComponentState does.
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return { component.begin(), component.end() };
}

// The inverse of componentStateOf: wraps raw component bytes in the same XML and hands them over
// as a host restoring a project would. Only the component's element is written.
void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (xml, hosted);
    instance.setStateInformation (hosted.getData(), static_cast<int> (hosted.getSize()));
}

std::vector<uint8_t> stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return { block.begin(), block.end() };
}

// The hosted side is searched by display name, while the direct processor is addressed by
// parameter id. The first match wins and null means no such name; names are compared as cut to 100
// characters.
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// A class id as the SDK stores it on Linux: four 32-bit words, each most significant byte first.
// In the SDK's byte order for this system (COM's on Windows).
std::array<char, 16> classId (uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const Steinberg::TUID uid = INLINE_UID (a, b, c, d);
    std::array<char, 16> id {};
    std::copy (std::begin (uid), std::end (uid), id.begin());
    return id;
}

// Takes exactly four characters plus the terminator; a literal of another length does not compile.
// The first character lands in the top byte, so "Brsk" gives 0x4272736B. Going through uint8_t
// keeps a negative char from spreading its sign into the higher bytes.
constexpr uint32_t fourCC (const char (&c)[5])
{
    return (uint32_t (uint8_t (c[0])) << 24) | (uint32_t (uint8_t (c[1])) << 16)
           | (uint32_t (uint8_t (c[2])) << 8) | uint32_t (uint8_t (c[3]));
}
} // namespace

TEST (Vst3Hosting, BuiltBundleLoadsWithItsIdentityAndParameters)
{
    juce::PluginDescription description;
    auto instance = loadBuiltVst3 (description);
    ASSERT_NE (instance, nullptr) << "could not load " << OSTREL_VST3_HOSTED_PATH;

    EXPECT_EQ (description.name, "Ostrel FX");
    EXPECT_EQ (description.manufacturerName, "Quenvale");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 62);
    EXPECT_EQ (params[0]->getName (100), "Distortion On");
    EXPECT_EQ (params[51]->getName (100), "Input");
    EXPECT_EQ (params[60]->getName (100), "Duck Release");
    EXPECT_EQ (params[61]->getName (100), "Bypass");

    instance->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (instance->getTailLengthSeconds(), 10.0, 1e-3);
    instance->releaseResources();
}

TEST (Vst3Hosting, FactoryPresentsTheStandardClassesForTheTwoCodes)
{
    const testing_support::LoadedModule module (OSTREL_VST3_BINARY);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    auto getFactory = module.function<Steinberg::IPluginFactory* (*) ()> ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (testing_support::enterVst3Module (module));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quenvale");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    const uint32_t manufacturer = fourCC ("Brsk"), plugin = fourCC ("Dvx1");
    struct Expected
    {
        const char* category;
        const char* subCategories;
        std::array<char, 16> cid;
    };
    // The compatibility class only where the framework's client registers one, and wherever the framework
    // puts it in the list (from JUCE 8.0.9 on, first); it lists no earlier plug-ins.
    const Expected expected[] = {
        { "Audio Module Class", "Fx", classId (0xABCDEF01, 0x9182FAEB, manufacturer, plugin) },
        { "Component Controller Class", "Fx", classId (0xABCDEF01, 0x1234ABCD, manufacturer, plugin) },
        { "Plugin Compatibility Class", "", classId (0xABCDEF01, 0xC0DEF00D, manufacturer, plugin) },
    };
    const auto withCompatibility = testing_support::vst3ClientHasCompatibilityClass;

    const auto count = factory->countClasses();
    ASSERT_EQ (count, withCompatibility ? 3 : 2);
    std::set<std::string> seen;
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        SCOPED_TRACE (c.category);
        EXPECT_STREQ (c.name, "Ostrel FX");
        EXPECT_STREQ (c.vendor, "Quenvale");
        EXPECT_STREQ (c.version, "1.0.0");
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_STREQ (c.sdkVersion, kVstVersionString); // the SDK the framework brings

        const auto* e =
            std::find_if (std::begin (expected), std::end (expected),
                          [&] (const Expected& x) { return std::strcmp (x.category, c.category) == 0; });
        ASSERT_NE (e, std::end (expected));
        EXPECT_TRUE (seen.insert (c.category).second) << "listed twice";
        EXPECT_STREQ (c.subCategories, e->subCategories);
        EXPECT_EQ (std::memcmp (c.cid, e->cid.data(), 16), 0) << "class id of " << c.category;
    }
    EXPECT_EQ (seen.count ("Plugin Compatibility Class"), withCompatibility ? 1u : 0u);

    factory2->release();
    factory->release();
    EXPECT_TRUE (testing_support::exitVst3Module (module));
}

TEST (Vst3Hosting, BusesAreStereoInAndOutWithAnOptionalSidechain)
{
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled()) << "the sidechain waits for the host";

    const auto stereo = juce::AudioChannelSet::stereo();
    // Builds a layout with a fixed stereo main input and a chosen sidechain and output. A disabled
    // sidechain still takes its place in the list, because a layout with another number of buses
    // is refused outright.
    const auto layout = [&] (juce::AudioChannelSet side, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (stereo);
        l.inputBuses.add (side);
        l.outputBuses.add (out);
        return l;
    };

    // The first three cases vary the sidechain between off, stereo and mono, and all are accepted.
    // The last two each change one thing from the accepted stereo pair: a 5.1 sidechain, then a
    // mono output.
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { layout (juce::AudioChannelSet::disabled(), stereo), true },
        { layout (stereo, stereo), true },
        { layout (juce::AudioChannelSet::mono(), stereo), true },
        { layout (juce::AudioChannelSet::create5point1(), stereo), false },
        { layout (stereo, juce::AudioChannelSet::mono()), false },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (instance->checkBusesLayoutSupported (cases[i].layout), cases[i].accepted) << "case " << i;
}

// The format's validator requires every program of a program list to have a name; the one program is
// "Default". Read as a host reads it: the unit info of the hosted component.
TEST (Vst3Hosting, TheOneProgramIsNamedDefault)
{
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);

    // getExtensions calls the visit function that matches the plug-in's format, so the pointer
    // stays null for anything but VST3. It is borrowed from the instance and not released here.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    // queryInterface adds a reference to the unit info, which the last line of the test gives
    // back.
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (
        visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)),
        Steinberg::kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    // Asked for with the list's id from the info above, which need not equal its index 0; the
    // second argument is the program's index.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (
                   reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");
    units->release();
}

TEST (Vst3Hosting, StateMovesBetweenTheHostedPlugInAndTheDirectProcessor)
{
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);

    // Hosted -> direct. The component state is the processor's bytes followed by the framework's own
    // trailer (the host bypass); the processor reads its part and saves exactly that part again.
    auto* time = hostedParameter (*instance, "Delay Time");
    auto* output = hostedParameter (*instance, "Output");
    ASSERT_TRUE (time != nullptr && output != nullptr);
    // Hosted parameters take normalised values, so 1.0 is the top of the delay time's range, which
    // the direct processor must later report as 6.0 in plain units.
    time->setValueNotifyingHost (1.0f);
    output->setValueNotifyingHost (0.25f);

    const auto hosted = componentStateOf (*instance);
    ASSERT_FALSE (hosted.empty());
    DravixFxProcessor direct;
    direct.setStateInformation (hosted.data(), static_cast<int> (hosted.size()));
    const auto directBytes = stateOf (direct);
    // Fatal, because the comparison below walks the direct bytes and would otherwise run past the
    // end of the hosted ones.
    ASSERT_LE (directBytes.size(), hosted.size());
    EXPECT_TRUE (std::equal (directBytes.begin(), directBytes.end(), hosted.begin()));
    EXPECT_EQ (direct.parameters.getRawParameterValue ("fxM_dly_time")->load(), 6.0f);

    // Direct -> hosted.
    DravixFxProcessor other;
    // Here the values are plain ones, such as -4.0 for the input. The order string names all nine
    // modules, rotated so that 4 to 8 come before 0 to 3; parameters and order must both survive
    // the trip.
    other.setParameterPlain ("fxM_comp_on", 1.0f);
    other.setParameterPlain ("input", -4.0f);
    other.applyOrderString ("4,5,6,7,8,0,1,2,3");
    juce::MemoryBlock fromDirect;
    other.getStateInformation (fromDirect);

    // These bytes come without the framework's trailer, so the hosted side has to accept a state
    // that ends after the processor's own part.
    setComponentState (*instance, fromDirect);
    const auto restored = componentStateOf (*instance);
    ASSERT_GE (restored.size(), fromDirect.getSize());
    // Only the leading bytes are compared, since the hosted plug-in may append its trailer when it
    // saves.
    EXPECT_EQ (std::memcmp (restored.data(), fromDirect.getData(), fromDirect.getSize()), 0);
    // Matching bytes alone would not show that the host's own parameter objects followed the
    // restore.
    EXPECT_NEAR (hostedParameter (*instance, "Compressor On")->getValue(), 1.0f, 1e-6);
}

// The VST3 client hands the component state to the processor's guarded reader: damaged projects change
// nothing, and neither hang nor crash the host.
class Vst3DamagedState : public ::testing::TestWithParam<testing_support::DamagedState>
{
};

// Each damaged state gets a new instance, so one case cannot influence the next. The comparison
// covers the full component state, including what the framework appends to the processor's bytes.
TEST_P (Vst3DamagedState, ChangesNothing)
{
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);
    const auto before = componentStateOf (*instance);
    // Without this, two failed reads would compare as equal empty vectors and the test would pass.
    ASSERT_FALSE (before.empty());

    const auto damaged = testing_support::wrappedState (GetParam().xml);
    setComponentState (*instance, juce::MemoryBlock (damaged.data(), damaged.size()));
    EXPECT_EQ (componentStateOf (*instance), before);
}

// The entry's name becomes part of the test's name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P (Vst3Hosting, Vst3DamagedState,
                          ::testing::ValuesIn (testing_support::damagedStates()),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (Vst3Hosting, HostedAudioEqualsTheProcessorDrivenDirectly)
{
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);
    ProcessorHarness direct (48000.0, 512);

    // Each row pairs the processor's parameter id with the name the host sees.
    const std::pair<const char*, const char*> settings[] = { { "fxM_dist_on", "Distortion On" },
                                                             { "fxM_eq_on", "EQ On" },
                                                             { "output", "Output" },
                                                             { "fxM_dly_time", "Delay Time" } };
    for (const auto& [id, name] : settings)
    {
        auto* hostedParam = hostedParameter (*instance, name);
        ASSERT_NE (hostedParam, nullptr) << name;
        auto* ownParam = direct.processor.parameters.getParameter (id);
        // The output goes to -3.0 in plain units, converted through the parameter's own range; the
        // others go to the top of theirs, which switches the modules on. Both sides get the same
        // normalised number.
        const float normalised = juce::String (id) == "output" ? ownParam->convertTo0to1 (-3.0f) : 1.0f;
        hostedParam->setValueNotifyingHost (normalised);
        ownParam->setValueNotifyingHost (normalised);
    }

    testing_support::FakePlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, 512);

    float worst = 0.0f, loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        // The position in quarter notes at the start of the block: at 120 BPM block 1 starts at
        // 512 * 2 / 48000, about 0.0213. Both play heads get the same position, so anything that
        // follows the tempo stays in step.
        const double ppq = block * 512 * 120.0 / 60.0 / 48000.0;
        playHead.set (120.0, ppq, true);
        direct.playHead.set (120.0, ppq, true);

        auto hosted = testing_support::makeNoise (2, 512, 0.5f, block + 1);
        // Copied before either side runs, because both process their buffer in place.
        auto own = hosted;
        juce::MidiBuffer midi;
        instance->processBlock (hosted, midi);
        direct.process (own);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                worst = juce::jmax (worst, std::abs (hosted.getSample (c, i) - own.getSample (c, i)));
                loudest = juce::jmax (loudest, std::abs (own.getSample (c, i)));
            }
    }
    instance->releaseResources();

    EXPECT_LE (worst, 1e-6f);
    // Two silent outputs would also agree, so the direct one must carry real signal.
    EXPECT_GT (loudest, 0.01f);
}

// The audio thread as a host drives the module through the SDK: no process call allocates, with the sidechain
// on and off, in full and short blocks, with parameter changes coming in, the plug-in's own going out and the
// transport running. Every block is watched from the first: the client prepares everything in setActive.
TEST (Vst3Hosting, ProcessDoesNotAllocate)
{
    using namespace Steinberg;
    const testing_support::LoadedModule module (OSTREL_VST3_BINARY);
    constexpr int maxBlock = 512;

    for (const bool sidechainOn : { true, false })
    {
        SCOPED_TRACE (sidechainOn ? "sidechain on" : "sidechain off");
        testing_support::Vst3ProcessorHost host (module, 48000.0, maxBlock, sidechainOn);
        ASSERT_TRUE (host.isReady()) << host.error();

        std::vector<Vst::ParamID> automated;
        for (const char* title : { "Output", "Delay Time", "Distortion On", "Compressor On" })
        {
            const auto id = host.parameterId (title);
            ASSERT_GE (id, 0) << title;
            automated.push_back (static_cast<Vst::ParamID> (id));
        }

        // Everything the call needs is built before the audio-thread scope opens. The host hands every bus
        // its buffers, on or off.
        auto main = testing_support::makeNoise (2, maxBlock, 0.5f, 3);
        auto side = testing_support::makeNoise (2, maxBlock, 0.5f, 4);
        juce::AudioBuffer<float> out (2, maxBlock);
        float* mainChannels[2] = { main.getWritePointer (0), main.getWritePointer (1) };
        float* sideChannels[2] = { side.getWritePointer (0), side.getWritePointer (1) };
        float* outChannels[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        Vst::AudioBusBuffers inputs[2], outputs[1];
        inputs[0].numChannels = inputs[1].numChannels = outputs[0].numChannels = 2;
        inputs[0].channelBuffers32 = mainChannels;
        inputs[1].channelBuffers32 = sideChannels;
        outputs[0].channelBuffers32 = outChannels;

        testing_support::FixedParameterChanges changesIn, changesOut;
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        context.timeSigNumerator = context.timeSigDenominator = 4;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        data.inputParameterChanges = &changesIn;
        data.outputParameterChanges = &changesOut;
        data.processContext = &context;

        std::string perBlock;
        long total = 0;
        float loudest = 0.0f;
        for (int block = 0; block < 24; ++block)
        {
            data.numSamples = block % 3 == 2 ? 100 : maxBlock;
            changesIn.clear();
            changesOut.clear();
            for (size_t i = 0; i < automated.size(); ++i)
                changesIn.set (automated[i], static_cast<int> (i), (block + i) % 2 == 0 ? 0.8 : 0.2);

            tresult result = kResultFalse;
            long allocations = 0;
            {
                const rt::ScopedAudioThread audioThread;
                result = host.audioProcessor().process (data);
                allocations = audioThread.allocations();
            }
            ASSERT_EQ (result, kResultTrue) << "block " << block;
            perBlock += std::to_string (allocations) + " ";
            total += allocations;
            context.projectTimeMusic += data.numSamples * 2.0 / 48000.0;
            loudest = juce::jmax (loudest, out.getMagnitude (0, data.numSamples));
        }
        EXPECT_EQ (total, 0) << "allocations per block: " << perBlock;
        EXPECT_GT (loudest, 0.01f) << "the blocks were processed";

        // The guard sees the module's allocations at all: activating prepares the processor, which allocates.
        host.audioComponent().setActive (false);
        const rt::ScopedAudioThread notAudio;
        host.audioComponent().setActive (true);
        EXPECT_GT (notAudio.allocations(), 0);
    }
}

TEST (Vst3Hosting, AQualityChangeReachesTheHostAsALatency)
{
    // Restored while prepared, as a host restores a project: the client tells the host to restart with a new
    // latency, and the host reads it.
    auto instance = loadBuiltVst3();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance->getLatencySamples(), 0);

    for (bool high : { true, false })
    {
        DravixFxProcessor source;
        source.setHighQuality (high);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        setComponentState (*instance, state);

        const int expected = high ? DistortionModule::highQualityLatency : 0;
        for (int round = 0; round < 200 && instance->getLatencySamples() != expected; ++round)
        {
            for (int i = 0; i < 1000 && dvx::compat::dispatchNextMessage (true); ++i)
            {
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_EQ (instance->getLatencySamples(), expected) << (high ? "High" : "Standard");
    }
    instance->releaseResources();
}
