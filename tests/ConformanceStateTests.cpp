// What a host relies on when it saves and restores: random settings, orders and paths come back as the
// same bytes (through host state and through chain files), a restore delivered on another thread while
// audio runs never shows the audio thread a torn order, and a host thread may save while the message
// thread edits.

#include "ConformanceKit.h"
#include "compat/AudioFormatWriters.h"
#include "core/ChainFiles.h"
#include "support/HostedEditor.h"
#include "support/TemporaryFolder.h"
#include "ui/DravixFxEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <numeric>
#include <set>
#include <thread>

using namespace conformance;
using testing_support::restore;
using testing_support::saveState;

namespace
{
ModuleOrder randomOrder (juce::Random& random)
{
    ModuleOrder ids;
    std::iota (ids.begin(), ids.end(), 0);
    for (int i = ModuleId::count - 1; i > 0; --i)
        std::swap (ids[(size_t) i], ids[(size_t) random.nextInt (i + 1)]);
    return ids;
}

// Paths as users and other systems spell them: spaces, markup characters, quotes, non-Latin letters.
const char* const awkwardPaths[] = {
    "",
    "/Users/sam/IRs/Big Hall.wav",
    "C:\\Users\\Sam\\Documents\\IRs\\Plate & Spring <2>.wav",
    "/tmp/\"quoted\" 'single' name.aiff",
    "/home/zoë/Impulse – ÉGLISE 教会.flac",
    "/tmp/tab\there;semi,comma=equals.wav",
    "/tmp/line\nbreak\r\nname.wav",
};

// A processor set anywhere: every parameter random, at an end of its range or at its default, a random
// order and one of the awkward paths.
void randomise (DravixFxProcessor& p, juce::Random& random)
{
    for (auto* param : p.getParameters())
    {
        const int pick = random.nextInt (8);
        const float value = pick == 0   ? 0.0f
                            : pick == 1 ? 1.0f
                            : pick == 2 ? param->getDefaultValue()
                                        : random.nextFloat();
        param->setValueNotifyingHost (value);
    }
    p.rack.setOrder (randomOrder (random));
    p.irPath = juce::String::fromUTF8 (awkwardPaths[random.nextInt ((int) std::size (awkwardPaths))]);
}

bool isPermutation (std::uint64_t word)
{
    if ((word >> 36) != 0)
        return false;
    unsigned seen = 0;
    for (int slot = 0; slot < ModuleId::count; ++slot)
        seen |= 1u << EffectRack::moduleInSlot (word, slot);
    return seen == 0x1ffu;
}

// A host's audio thread: blocks of noise until told to stop, each checked for a whole order and a finite,
// bounded output.
class AudioThread
{
public:
    explicit AudioThread (DravixFxProcessor& processorToRun, std::set<std::uint64_t> allowedOrders = {})
        : processor (processorToRun)
        , allowed (std::move (allowedOrders))
        , thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    long blocks = 0, tornOrders = 0, unexpectedOrders = 0;
    OutputCheck check;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running || blocks < 20)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            check.addMainBus (buffer);

            const auto word = processor.rack.getOrderWord();
            if (! isPermutation (word))
                ++tornOrders;
            else if (! allowed.empty() && allowed.count (word) == 0)
                ++unexpectedOrders;
            ++blocks;
        }
    }

    DravixFxProcessor& processor;
    std::set<std::uint64_t> allowed;
    std::atomic<bool> running { true };
    std::thread thread; // last: starts once everything above is ready
};

juce::File writeImpulseResponse (const juce::File& file, int length)
{
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();
    for (int i = 0; i < length; i += 97)
        ir.setSample (i % 2, i, 1.0f / (1.0f + (float) i));
    juce::WavAudioFormat wav;
    auto writer =
        dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file), 48000.0, 2, 24);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (ir, 0, length);
    return file;
}
} // namespace

TEST (ConformanceState, RandomSettingsOrdersAndPathsComeBackAsTheSameBytes)
{
    juce::Random random (12);
    DravixFxProcessor used; // an instance that has had other states before, as in a long session
    prepare (used, 48000.0, 512);

    for (int trial = 0; trial < 60; ++trial)
    {
        DravixFxProcessor source;
        randomise (source, random);
        const auto saved = saveState (source);

        DravixFxProcessor fresh;
        restore (fresh, saved);
        ASSERT_EQ (saveState (fresh), saved) << "trial " << trial << ", fresh instance";
        EXPECT_EQ (fresh.rack.getOrderWord(), source.rack.getOrderWord());
        EXPECT_EQ (fresh.irPath, source.irPath);

        restore (used, saved);
        ASSERT_EQ (saveState (used), saved) << "trial " << trial << ", instance in use";

        // Restoring what an instance just saved changes nothing.
        restore (fresh, saveState (fresh));
        ASSERT_EQ (saveState (fresh), saved) << "trial " << trial << ", restored twice";
    }
}

TEST (ConformanceState, RandomSettingsSurviveAChainFileByteForByte)
{
    TemporaryFolder temp ("ostrel-conformance");
    juce::Random random (99);
    for (int trial = 0; trial < 20; ++trial)
    {
        DravixFxProcessor source;
        randomise (source, random);
        const auto file = temp.folder.getChildFile ("Trial " + juce::String (trial) + ".dvxchain");
        ASSERT_TRUE (dvx::saveChain (source, file));

        DravixFxProcessor loaded;
        ASSERT_TRUE (dvx::loadChain (loaded, file));
        EXPECT_EQ (saveState (loaded), saveState (source)) << "trial " << trial;
    }
}

// The host delivers states on a thread of its own while its audio thread plays: every block sees one of
// the two orders (or the one it started with) whole, never a mixture, and the audio stays clean.
TEST (ConformanceState, RestoresOnAHostThreadWhileAudioRunsNeverTearTheOrder)
{
    juce::Random random (4);
    DravixFxProcessor a, b;
    randomise (a, random);
    randomise (b, random);
    a.irPath = b.irPath = {};
    a.applyOrderString ("8,7,6,5,4,3,2,1,0");
    b.applyOrderString ("3,8,1,0,7,2,6,4,5");
    const auto stateA = saveState (a), stateB = saveState (b);

    DravixFxProcessor p;
    prepare (p, 48000.0, 256);
    const std::set<std::uint64_t> allowed { EffectRack::standardOrderWord, a.rack.getOrderWord(),
                                            b.rack.getOrderWord() };
    {
        AudioThread audio (p, allowed);
        std::thread host (
            [&]
            {
                for (int i = 0; i < 200; ++i)
                    restore (p, i % 2 == 0 ? stateA : stateB);
            });

        // Meanwhile the message thread runs the history's timer, which carries out the requested resets.
        while (audio.blocks < 200)
        {
            p.history.timerCallback();
            std::this_thread::yield();
        }
        host.join();
        audio.stop();

        EXPECT_EQ (audio.tornOrders, 0);
        EXPECT_EQ (audio.unexpectedOrders, 0);
        EXPECT_TRUE (audio.check.clean()) << audio.check;
    }
    EXPECT_EQ (saveState (p), stateB) << "the last restore is what the instance holds";
}

// A host saves on its own thread (autosave, undo snapshots) while the user works in the open window:
// values, module drags, chains and impulse responses change on the message thread, and every state the
// host gets is whole: valid wrapper, 61 parameters, an order that is a permutation.
TEST (ConformanceState, SavesOnAHostThreadWhileTheMessageThreadEdits)
{
    TemporaryFolder temp ("ostrel-conformance");
    const auto irOne = writeImpulseResponse (temp.folder.getChildFile ("One.wav"), 4800);
    const auto irTwo = writeImpulseResponse (temp.folder.getChildFile ("Two & Three.wav"), 2400);
    DravixFxProcessor chainSource;
    chainSource.applyOrderString ("4,5,6,7,8,0,1,2,3");
    const auto chain = temp.folder.getChildFile ("Edit.dvxchain");
    ASSERT_TRUE (dvx::saveChain (chainSource, chain));

    DravixFxProcessor p;
    prepare (p, 48000.0, 256);
    AudioThread audio (p);

    std::atomic<bool> editing { true };
    std::atomic<int> saves { 0 }, broken { 0 };
    std::thread host (
        [&]
        {
            while (editing || saves < 50)
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                bool whole = xml != nullptr && xml->hasTagName ("PARAMS") && xml->getNumChildElements() == 61;
                if (whole)
                {
                    juce::StringArray ids;
                    ids.addTokens (xml->getStringAttribute ("order"), ",", {});
                    std::set<int> unique;
                    for (const auto& id : ids)
                        unique.insert (id.getIntValue());
                    whole = ids.size() == 9 && unique.size() == 9 && *unique.begin() == 0
                            && *unique.rbegin() == 8;
                }
                broken += whole ? 0 : 1;
                ++saves;
            }
        });

    auto editor = testing_support::openEditor (p);
    auto& window = dynamic_cast<DravixFxEditor&> (*editor);
    using Dialog = DravixFxEditor::Dialog;

    juce::Random random (8);
    auto& params = p.getParameters();
    for (int edit = 0; edit < 600; ++edit)
    {
        switch (random.nextInt (6))
        {
            case 0:
                window.handleChosenFile (Dialog::loadImpulseResponse, random.nextBool() ? irOne : irTwo);
                break;
            case 1:
                window.handleChosenFile (Dialog::loadChain, chain);
                break;
            case 2:
                window.moveModule (random.nextInt (9), random.nextInt (9));
                break;
            case 3:
                p.rack.resetOrder();
                break;
            default:
            {
                auto* param = params[random.nextInt (params.size())];
                param->beginChangeGesture();
                param->setValueNotifyingHost (random.nextFloat());
                param->endChangeGesture();
            }
        }
        if (edit % 50 == 0)
        {
            p.history.timerCallback();
            window.timerCallback();
        }
    }
    editor.reset();
    editing = false;
    host.join();
    audio.stop();

    EXPECT_EQ (broken.load(), 0) << "of " << saves.load() << " saves";
    EXPECT_EQ (audio.tornOrders, 0);
    EXPECT_TRUE (audio.check.clean()) << audio.check;
}

// A host restores projects on its own thread while the open window paints its information line, which
// names the impulse response: the name a restore writes must reach the painter whole, never freed under it.
TEST (ConformanceState, RestoresOnAHostThreadWhileTheEditorPaintsTheImpulseResponseName)
{
    TemporaryFolder temp ("ostrel-conformance");
    DravixFxProcessor one, two;
    one.irPath = writeImpulseResponse (temp.folder.getChildFile ("First Hall.wav"), 2400).getFullPathName();
    two.irPath = writeImpulseResponse (temp.folder.getChildFile ("Second Plate.wav"), 1200).getFullPathName();
    const auto stateOne = saveState (one), stateTwo = saveState (two);

    DravixFxProcessor p;
    auto editor = testing_support::openEditor (p);
    auto& window = dynamic_cast<DravixFxEditor&> (*editor);
    const std::set<juce::String> names { "Built-in Hall", "First Hall", "Second Plate" };

    std::atomic<bool> restoring { true };
    std::thread host (
        [&]
        {
            for (int i = 0; i < 300; ++i)
                restore (p, i % 2 == 0 ? stateOne : stateTwo);
            restoring = false;
        });

    int paints = 0, unknown = 0;
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    while (restoring || paints == 0)
    {
        const auto text = window.informationText();
        unknown += names.count (text.fromFirstOccurrenceOf ("IR: ", false, false)) == 1 ? 0 : 1;
        if (++paints % 100 == 0)
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, false);
        }
    }
    host.join();

    EXPECT_EQ (unknown, 0) << "of " << paints << " reads";
    EXPECT_EQ (window.informationText(), "Drag a title to reorder.  IR: Second Plate");
    p.history.timerCallback(); // the restores' deferred history reset
}
