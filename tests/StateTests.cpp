#include "SettingsMatch.h"
#include "core/DravixFxProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

using testing_support::expectSameSettings;
using testing_support::restore;
using testing_support::saveState;

namespace
{
// The host-state wrapper around any text: magic, little-endian length, the text, a zero byte.
juce::MemoryBlock wrap (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    return juce::parseXML (xmlText (block));
}

juce::String orderText (const EffectRack& rack)
{
    juce::StringArray ids;
    for (int id : rack.getOrder())
        ids.add (juce::String (id));
    return ids.joinIntoString (",");
}

// A processor whose values, order and impulse-response path all differ from a fresh instance.
void makeDistinct (DravixFxProcessor& p)
{
    auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];
        const int steps = param->getNumSteps();
        // Stepped parameters (switches, choices) on one of their steps, the others anywhere in between.
        const float target = steps < 1000
                                 ? static_cast<float> ((i + 1) % steps) / static_cast<float> (steps - 1)
                                 : 0.13f + 0.011f * static_cast<float> (i);
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target));
    }
    p.applyOrderString ("3,8,1,0,7,2,6,4,5");
    p.irPath = "/nowhere/at/all/Plate.wav";
}

} // namespace

TEST (State, BinaryWrapperAroundSingleLineXml)
{
    DravixFxProcessor p;
    const auto block = saveState (p);
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = stateXml (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getStringAttribute ("ir", "missing"), "");
    EXPECT_EQ (xml->getStringAttribute ("order"), "0,1,2,3,4,5,6,7,8");
    EXPECT_EQ (xml->getNumChildElements(), 61);
    EXPECT_EQ (xml->getChildByAttribute ("id", "fxM_rev_on")->getDoubleAttribute ("value"), 1.0);
}

TEST (State, RoundTripRestoresEverythingAndSavesIdenticalBytes)
{
    DravixFxProcessor source;
    makeDistinct (source);
    const auto first = saveState (source);

    DravixFxProcessor copy;
    restore (copy, first);
    expectSameSettings (source, copy);
    EXPECT_EQ (orderText (copy.rack), "3,8,1,0,7,2,6,4,5");
    EXPECT_EQ (copy.irPath, "/nowhere/at/all/Plate.wav");
    EXPECT_EQ (saveState (copy), first);

    // And once more through a restore over an instance that already had that state.
    restore (copy, first);
    EXPECT_EQ (saveState (copy), first);

    // Values anywhere in their ranges come back as the same bytes, not a rounding step away.
    juce::Random random (11);
    for (int trial = 0; trial < 40; ++trial)
    {
        DravixFxProcessor a, b;
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        const auto saved = saveState (a);
        restore (b, saved);
        ASSERT_EQ (saveState (b), saved) << "trial " << trial;
        expectSameSettings (a, b);
    }
}

TEST (State, ExtraAttributesAndChildrenSurviveARestoreAndSave)
{
    DravixFxProcessor p;
    auto xml = stateXml (saveState (p));
    xml->setAttribute ("hostNote", "kept");
    auto* extra = xml->createNewChildElement ("LAYOUT");
    extra->setAttribute ("zoom", "1.5");
    extra->createNewChildElement ("PANEL")->setAttribute ("name", "EQ");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    DravixFxProcessor other;
    restore (other, block);

    auto saved = stateXml (saveState (other));
    EXPECT_EQ (saved->getStringAttribute ("hostNote"), "kept");
    auto* layout = saved->getChildByName ("LAYOUT");
    ASSERT_NE (layout, nullptr);
    EXPECT_EQ (layout->getStringAttribute ("zoom"), "1.5");
    ASSERT_NE (layout->getChildByName ("PANEL"), nullptr);
    EXPECT_EQ (layout->getChildByName ("PANEL")->getStringAttribute ("name"), "EQ");
}

TEST (State, DamagedStateIsIgnoredAndTheHistoryKept)
{
    DravixFxProcessor good;
    const auto valid = saveState (good);

    auto withLength = [&] (juce::uint32 length)
    {
        auto block = valid;
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<juce::uint8> (length >> (8 * i));
        return block;
    };
    auto withMagic = [&]
    {
        auto block = valid;
        static_cast<juce::uint8*> (block.getData())[0] = 0x57;
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", withMagic() },
        { "length 0", withLength (0) },
        { "top bit set", withLength (0x80000000u | static_cast<juce::uint32> (valid.getSize() - 9)) },
        { "not XML", wrap ("this is not a plug-in state") },
        { "cut-off XML", wrap (xmlText (valid).substring (0, 200)) },
        { "length past the end, text cut", juce::MemoryBlock (valid.getData(), 300) },
    };

    for (auto& c : cases)
    {
        DravixFxProcessor p;
        p.history.stopTimer();
        p.parameters.getParameter ("fxM_dist_mix")->setValueNotifyingHost (0.9f);
        p.applyOrderString ("8,7,6,5,4,3,2,1,0");
        for (int i = 0; i < 3; ++i)
            p.history.timerCallback();
        ASSERT_TRUE (p.history.canUndo()) << c.name;
        const auto before = saveState (p);

        restore (p, c.block);
        EXPECT_EQ (saveState (p), before) << c.name;
        EXPECT_TRUE (p.history.canUndo()) << c.name << ": history must not be reset";
    }
}

TEST (State, OversizedLengthReadsOnlyWhatIsThere)
{
    DravixFxProcessor source;
    makeDistinct (source);
    auto block = saveState (source);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    bytes[4] = 0xff;
    bytes[5] = 0xff;
    bytes[6] = 0xff;
    bytes[7] = 0x0f; // far past the end, top bit clear

    DravixFxProcessor p;
    restore (p, block);
    expectSameSettings (source, p);
}

TEST (State, AnotherRootIsAppliedWithDefaultsAndSavedUnderOurOwnRoot)
{
    DravixFxProcessor p;
    p.history.stopTimer();
    p.parameters.getParameter ("fxM_dly_mix")->setValueNotifyingHost (0.9f);
    p.history.undo();
    ASSERT_TRUE (p.history.canRedo());

    restore (p, wrap ("<OTHER order=\"1,0,2,3,4,5,6,7,8\"><PARAM id=\"fxM_eq_on\" value=\"1\"/></OTHER>"));

    EXPECT_EQ (p.parameters.getParameter ("fxM_dly_on")->getValue(), 0.0f) << "catalogue default";
    EXPECT_EQ (p.parameters.getParameter ("fxM_rev_on")->getValue(), 0.0f);
    EXPECT_EQ (p.parameters.getParameter ("fxM_eq_on")->getValue(), 1.0f);
    EXPECT_EQ (orderText (p.rack), "1,0,2,3,4,5,6,7,8");
    EXPECT_FALSE (p.history.canUndo() || p.history.canRedo()) << "a restore resets the history";

    auto saved = stateXml (saveState (p));
    EXPECT_TRUE (saved->hasTagName ("PARAMS"));
    EXPECT_EQ (saved->getNumChildElements(), 61);
}

TEST (State, ValuesThatAreNotNumbersFallBackToDefaults)
{
    DravixFxProcessor p;
    restore (p, wrap ("<PARAMS><PARAM id=\"output\" value=\"nan\"/><PARAM id=\"fxM_rev_mix\" value=\"NaN\"/>"
                      "<PARAM id=\"input\" value=\"inf\"/></PARAMS>"));
    EXPECT_EQ (p.parameters.getRawParameterValue ("output")->load(), 0.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("fxM_rev_mix")->load(), 0.25f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("input")->load(), 24.0f) << "clamped into its range";
}

TEST (State, OrderStrings)
{
    struct Case
    {
        const char* text;
        const char* restored;
    } cases[] = {
        { "8,7,6,5,4,3,2,1,0", "8,7,6,5,4,3,2,1,0" },
        { "0,1,2,3,4,5,6,7", "0,1,2,3,4,5,6,7,8" },        // eight items
        { "0,0,1,2,3,4,5,6,7", "0,1,2,3,4,5,6,7,8" },      // a duplicate
        { "0,1,2,3,4,5,6,7,9", "0,1,2,3,4,5,6,7,8" },      // out of range
        { "x,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" },      // x reads as 0: valid
        { "x,1,2,3,4,5,6,7,0", "0,1,2,3,4,5,6,7,8" },      // x reads as 0: a duplicate
        { " 8,7,6,5,4,3,2,1,0", "8,7,6,5,4,3,2,1,0" },     // leading blank
        { "\t8,+7,6x,5 ,4,3,2,1,0", "8,7,6,5,4,3,2,1,0" }, // tab, sign, trailing junk
        { "-1,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" },
        { "-0,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" },
        { "4294967296,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" }, // overflow is out of range, not 0
        { "8,,6,5,4,3,2,1,7", "8,0,6,5,4,3,2,1,7" },           // an empty item reads as 0
        { "8,7,6,5,4,3,2,1,0,", "0,1,2,3,4,5,6,7,8" },         // ten items
        { "", "0,1,2,3,4,5,6,7,8" },
    };

    for (const auto& c : cases)
    {
        DravixFxProcessor p;
        p.applyOrderString ("1,2,3,4,5,6,7,8,0"); // neither result
        p.applyOrderString (c.text);
        EXPECT_EQ (orderText (p.rack), c.restored) << "\"" << c.text << "\"";
    }

    // Through a state: a missing attribute gives the standard order.
    DravixFxProcessor p;
    p.applyOrderString ("8,7,6,5,4,3,2,1,0");
    restore (p, wrap ("<PARAMS/>"));
    EXPECT_EQ (orderText (p.rack), "0,1,2,3,4,5,6,7,8");
}

TEST (State, MovedImpulseResponseKeepsItsPathAndTheLoadedResponse)
{
    DravixFxProcessor source;
    makeDistinct (source); // irPath names a file that does not exist (any more)
    const auto block = saveState (source);

    DravixFxProcessor p;
    const auto irName = p.rack.getIrName();
    restore (p, block);

    expectSameSettings (source, p);
    EXPECT_EQ (orderText (p.rack), "3,8,1,0,7,2,6,4,5");
    EXPECT_EQ (p.irPath, "/nowhere/at/all/Plate.wav");
    EXPECT_EQ (p.rack.getIrName(), irName) << "nothing was loaded";
    EXPECT_EQ (stateXml (saveState (p))->getStringAttribute ("ir"), "/nowhere/at/all/Plate.wav");
}

// One committed edit, taken back: the history then holds a redo step.
static void makeRedoStep (DravixFxProcessor& p)
{
    p.setParameterPlain ("fxM_rev_mix", 0.9f);
    for (int i = 0; i < 3; ++i)
        p.history.timerCallback();
    p.history.undo();
    ASSERT_TRUE (p.history.canRedo());
}

TEST (State, RestoreOnAHostThreadAsksTheTimerForTheReset)
{
    DravixFxProcessor source;
    makeDistinct (source);
    const auto block = saveState (source);

    DravixFxProcessor p;
    p.history.stopTimer();
    makeRedoStep (p);

    std::thread host ([&] { restore (p, block); });
    host.join();

    expectSameSettings (source, p);
    EXPECT_TRUE (p.history.canRedo()) << "the reset waits for the message thread";
    p.history.timerCallback();
    EXPECT_FALSE (p.history.canRedo() || p.history.canUndo());
    for (int i = 0; i < 5; ++i)
        p.history.timerCallback();
    EXPECT_FALSE (p.history.canUndo()) << "restored values are no undo step";
}

TEST (State, RestoreOnTheMessageThreadResetsAtOnce)
{
    DravixFxProcessor p;
    p.history.stopTimer();
    makeRedoStep (p);

    p.history.selectSlot (1);
    restore (p, saveState (p));
    EXPECT_FALSE (p.history.canRedo() || p.history.canUndo());
    EXPECT_FALSE (p.history.hasPendingChange());
    EXPECT_EQ (p.history.getCurrentSlot(), 1);
}
