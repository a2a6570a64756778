#include "SettingsMatch.h"
#include "compat/AudioFormatWriters.h"
#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryDocuments.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Gives the value in the parameter's own units, such as -6 for "input", not the normalised 0 to 1.
// The id must belong to an existing parameter, since the lookup returns null for any other.
float plain (DravixFxProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Joins the ids with commas, the same form that applyOrderString takes and the "order" attribute
// holds, so the three can be compared as text.
juce::String orderText (const EffectRack& rack)
{
    juce::StringArray ids;
    for (int id : rack.getOrder())
        ids.add (juce::String (id));
    return ids.joinIntoString (",");
}

// The whole saved state as bytes: comparing two of these catches a change in any saved setting,
// not just in those a test thinks of.
juce::MemoryBlock stateOf (DravixFxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Steps the history as its timer would, without waiting or a message loop. Three calls in a row
// are enough in these tests for a change to become an undo step.
void tick (DravixFxProcessor& p, int count)
{
    for (int i = 0; i < count; ++i)
        p.history.timerCallback();
}

// A short decaying stereo response, written as a WAV file.
void writeImpulseResponse (const juce::File& file)
{
    juce::AudioBuffer<float> ir (2, 2400);
    // The fixed seed gives the same samples on each run.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (ch, i, (random.nextFloat() - 0.5f) * std::exp (-0.002f * static_cast<float> (i)));

    juce::WavAudioFormat wav;
    auto writer =
        dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file), 48000.0, 2, 16);
    // A failed ASSERT returns from this helper only, so the calling test carries on and fails at
    // its own checks.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
}

const juce::File dataFolder { OSTREL_TEST_DATA_DIR };
} // namespace

TEST (ChainFolder, LegacyFolderOnlyWhileTheCurrentOneIsMissing)
{
    struct Case
    {
        // The legacy folder is expected exactly when it exists and the current one does not. The
        // third flag only matters together with the first.
        bool legacyExists, currentExists, legacyIsFile;
        bool expectLegacy;
    } cases[] = {
        { false, false, false, false }, { true, false, false, true },
        { true, false, true, true }, // "exists" counts a file too
        { true, true, false, false },   { false, true, false, false },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new root, so nothing created for one row can affect the next.
        TemporaryDocuments docs;
        if (c.legacyExists)
        {
            // The parent is made first because a file cannot be written into a folder that does
            // not exist, whereas createDirectory makes the missing parents itself.
            const bool made = c.legacyIsFile ? docs.legacy().getParentDirectory().createDirectory()
                                                   && docs.legacy().replaceWithText ("x")
                                             : docs.legacy().createDirectory().wasOk();
            ASSERT_TRUE (made);
        }
        if (c.currentExists)
        {
            ASSERT_TRUE (docs.current().createDirectory());
        }

        EXPECT_EQ (dvx::chainFolder(), c.expectLegacy ? docs.legacy() : docs.current())
            << c.legacyExists << c.currentExists << c.legacyIsFile;
        // Guards against an answer outside the redirected folder, which would mean the real
        // documents were consulted.
        EXPECT_EQ (dvx::chainFolder().isAChildOf (docs.folder), true);
    }
}

TEST (ChainFolder, OnlyTheSaveDialogCreatesTheFolder)
{
    {
        TemporaryDocuments docs;
        ASSERT_TRUE (docs.legacy().createDirectory());
        EXPECT_EQ (dvx::chainSaveStartLocation(), docs.legacy().getChildFile ("My Chain.dvxchain"));
        EXPECT_FALSE (docs.current().exists()) << "the legacy folder is in use: nothing new is created";
    }
    {
        TemporaryDocuments docs;
        DravixFxProcessor p;
        // The load has to fail, as neither folder exists yet. The point is that asking for the
        // path and trying to read from it leave the disk untouched.
        EXPECT_FALSE (dvx::loadChain (p, dvx::chainFolder().getChildFile ("My Chain.dvxchain")));
        EXPECT_FALSE (docs.current().exists()) << "loading never creates the folder";

        EXPECT_EQ (dvx::chainSaveStartLocation(), docs.current().getChildFile ("My Chain.dvxchain"));
        EXPECT_TRUE (docs.current().isDirectory());
    }
    {
        // An empty File stands for a system that reports no documents folder. Both functions must
        // then answer with an empty File rather than a path relative to somewhere else.
        dvx::ScopedDocumentsFolder unknown { juce::File() };
        EXPECT_EQ (dvx::chainFolder(), juce::File());
        EXPECT_EQ (dvx::chainSaveStartLocation(), juce::File());
    }
}

TEST (ChainFile, SavedWithItsOwnExtensionInTheWriterLayout)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    // The name is given without an extension, so the lines below also show that saving adds it.
    ASSERT_TRUE (dvx::saveChain (p, docs.folder.getChildFile ("Groove")));

    const auto file = docs.folder.getChildFile ("Groove.dvxchain");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM "));
    // With each CR LF pair removed, a remaining line feed can only come from a line that ended in
    // LF alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    EXPECT_EQ (xml->getNumChildElements(), 61);
    EXPECT_EQ (xml->getStringAttribute ("order"), "0,1,2,3,4,5,6,7,8");
    // The attribute is written even though no impulse response was loaded here.
    EXPECT_TRUE (xml->hasAttribute ("ir"));
}

TEST (ChainFile, SavedUnderTheWholeNameTheUserChose)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    // The extension is appended unless the name already ends in it. A dot inside the name is not
    // taken for an extension: "Mix 1.5" must not become "Mix 1.dvxchain".
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {
        { "Mix 1.5", "Mix 1.5.dvxchain" },
        { "Groove.txt", "Groove.txt.dvxchain" },
        { "Plain", "Plain.dvxchain" },
        { "Done.dvxchain", "Done.dvxchain" },
        { "v2.dvxchain.bak", "v2.dvxchain.bak.dvxchain" },
    };
    for (const auto& c : cases)
    {
        const auto chosen = docs.folder.getChildFile (c.chosen);
        EXPECT_EQ (dvx::chainFileFor (chosen), docs.folder.getChildFile (c.written)) << c.chosen;
        ASSERT_TRUE (dvx::saveChain (p, chosen)) << c.chosen;
        EXPECT_TRUE (docs.folder.getChildFile (c.written).existsAsFile()) << c.chosen;
    }
    // The five cases give five different names, so a count of five also rules out leftover
    // temporary files.
    EXPECT_EQ (docs.folder.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (cases))
        << "nothing but the files named";
}

TEST (ChainFile, SaveAndLoadCarryEveryParameterTheOrderAndTheImpulseResponsePath)
{
    TemporaryDocuments docs;
    DravixFxProcessor source;
    source.setParameterPlain ("input", -6.0f);
    source.setParameterPlain ("duck_on", 1.0f);
    source.setParameterPlain ("mod_depth", 0.7f);
    source.setParameterPlain ("fxM_comp_ratio", 6.0f);
    // An order that differs from the default 0 to 8, so a load that ignored it would show.
    source.applyOrderString ("8,0,7,1,6,2,5,3,4");
    // No such file is expected to exist: the path must survive saving and loading even when there
    // is nothing to read behind it.
    source.irPath = "/gone/Room.wav";
    const auto file = docs.folder.getChildFile ("All.dvxchain");
    ASSERT_TRUE (dvx::saveChain (source, file));

    DravixFxProcessor p;
    ASSERT_TRUE (dvx::loadChain (p, file));
    testing_support::expectSameSettings (source, p);
    EXPECT_EQ (orderText (p.rack), "8,0,7,1,6,2,5,3,4");
    EXPECT_EQ (p.irPath, "/gone/Room.wav");
}

// A user whose folder name has letters beyond ASCII (a Windows user folder such as "Zo\xc3\xab"): the
// chain folder under Documents, a chain saved there and saved over, an impulse response loaded from there,
// and both read back through a chain load and a host state.
TEST (ChainFile, NamesWithAnyLettersSaveLoadAndCarryTheImpulseResponse)
{
    TemporaryDocuments docs;
    const auto documents = docs.folder.getChildFile (juce::String::fromUTF8 ("Zo\xc3\xab/Documents"));
    ASSERT_TRUE (documents.createDirectory());
    const dvx::ScopedDocumentsFolder userDocuments (documents);
    const auto ir = documents.getChildFile (juce::String::fromUTF8 ("Salle \xc3\xa0 \xc3\xa9\x63ho.wav"));
    writeImpulseResponse (ir);

    DravixFxProcessor source;
    ASSERT_TRUE (dvx::loadImpulseResponse (source, ir));
    const auto chain =
        dvx::chainSaveStartLocation().getSiblingFile (juce::String::fromUTF8 ("Cha\xc3\xaene"));
    ASSERT_TRUE (dvx::saveChain (source, chain));
    source.setParameterPlain ("fxM_rev_mix", 0.8f);
    ASSERT_TRUE (dvx::saveChain (source, chain)); // over the first one
    const auto saved = dvx::chainFileFor (chain);
    EXPECT_TRUE (saved.isAChildOf (documents)) << saved.getFullPathName();
    EXPECT_EQ (saved.getFileName(), juce::String::fromUTF8 ("Cha\xc3\xaene.dvxchain"));

    DravixFxProcessor loaded;
    ASSERT_TRUE (dvx::loadChain (loaded, saved));
    testing_support::expectSameSettings (source, loaded);
    EXPECT_EQ (loaded.irPath, ir.getFullPathName());
    EXPECT_EQ (loaded.rack.getIrName(), source.rack.getIrName());

    DravixFxProcessor restored;
    const auto block = stateOf (source);
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (restored.irPath, ir.getFullPathName());
    EXPECT_EQ (restored.rack.getIrName(), source.rack.getIrName());
}

TEST (ChainFile, OldChainWithoutDelayAndReverbSwitchesThemOff)
{
    DravixFxProcessor p;
    // The delay starts switched on, which gives the 0 after loading its meaning: a switch the file
    // lacks is turned off, neither left alone nor set to its default.
    ASSERT_EQ (plain (p, "fxM_dly_on"), 1.0f);
    ASSERT_TRUE (dvx::loadChain (p, dataFolder.getChildFile ("OldChain.dvxchain")));

    EXPECT_EQ (plain (p, "fxM_dly_on"), 0.0f);
    EXPECT_EQ (plain (p, "fxM_rev_on"), 0.0f);
    EXPECT_EQ (plain (p, "fxM_dist_on"), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "fxM_dist_drive"), 0.75f);
    EXPECT_FLOAT_EQ (plain (p, "fxM_rev_mix"), 0.6f);
    EXPECT_FLOAT_EQ (plain (p, "fxM_eq_low"), -4.5f);
    EXPECT_FLOAT_EQ (plain (p, "input"), 3.0f);
    EXPECT_FLOAT_EQ (plain (p, "output"), 0.0f);
    EXPECT_EQ (orderText (p.rack), "5,4,3,2,1,0,6,7,8");

    // The unknown parameter and attribute are carried along; every parameter is saved again.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (xml->getStringAttribute ("savedBy"), "Dravix FX 0.9");
    EXPECT_NE (xml->getChildByAttribute ("id", "fxM_dist_bias"), nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "fxM_dly_on"), nullptr);
}

TEST (ChainFile, FilesThatAreNotChainsChangeNothing)
{
    TemporaryDocuments docs;
    // Writes the text and returns the file, so the bad files can be created right inside the array
    // below.
    auto write = [&] (const char* name, const juce::String& text)
    {
        auto file = docs.folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    };
    const auto folder = docs.folder.getChildFile ("Folder.dvxchain");
    folder.createDirectory();

    // Covers a missing file, a folder, no text, text that is not XML, a wrong root tag, a missing
    // closing tag and two wrong spellings of the root, whose case counts. Most of them carry an
    // order unlike the processor's, so a partial load would be noticed.
    const juce::File files[] = {
        docs.folder.getChildFile ("Missing.dvxchain"),
        folder,
        write ("Empty.dvxchain", ""),
        write ("Text.dvxchain", "EQ up, reverb down"),
        write ("Other.dvxchain",
               "<PRESET order=\"8,7,6,5,4,3,2,1,0\"><PARAM id=\"fxM_eq_on\" value=\"1\"/></PRESET>"),
        write ("Cut.dvxchain", "<PARAMS order=\"8,7,6,5,4,3,2,1,0\"><PARAM id=\"fxM_eq_on\" value=\"1\"/>"),
        write ("Lower.dvxchain",
               "<params order=\"8,7,6,5,4,3,2,1,0\"><PARAM id=\"fxM_eq_on\" value=\"1\"/></params>"),
        write ("Mixed.dvxchain", "<Params order=\"8,7,6,5,4,3,2,1,0\"/>"),
    };

    for (const auto& file : files)
    {
        DravixFxProcessor p;
        // Order and path are moved off their defaults first, so a refused load that reset the
        // processor would be caught as well.
        p.applyOrderString ("1,0,2,3,4,5,6,7,8");
        p.irPath = "/kept/Hall.wav";
        const auto before = stateOf (p);
        EXPECT_FALSE (dvx::loadChain (p, file)) << file.getFileName();
        EXPECT_EQ (stateOf (p), before) << file.getFileName();
    }
}

TEST (ChainFile, LoadIsOneUndoStepThatTakesBackParametersOnly)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    // From here on only tick advances the history, which makes the undo depth predictable.
    p.history.stopTimer();
    // Lets the history settle on the starting values, so that the load is the only change it can
    // record.
    tick (p, 3);
    ASSERT_EQ (p.history.getUndoDepth(), 0);
    const float mixBefore = plain (p, "fxM_rev_mix");

    ASSERT_TRUE (dvx::loadChain (p, dataFolder.getChildFile ("OldChain.dvxchain")));
    EXPECT_EQ (p.history.getUndoDepth(), 0) << "no reset, and not yet committed";
    tick (p, 3);
    ASSERT_EQ (p.history.getUndoDepth(), 1);

    // One undo takes back all the parameters the load changed, among them a switch that went off
    // and one that went on.
    p.history.undo();
    EXPECT_EQ (plain (p, "fxM_dly_on"), 1.0f);
    EXPECT_EQ (plain (p, "fxM_dist_on"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "fxM_rev_mix"), mixBefore);
    EXPECT_EQ (orderText (p.rack), "5,4,3,2,1,0,6,7,8") << "the order is not a parameter";
}

TEST (ChainFile, FailedWriteKeepsTheOldFile)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    const auto file = docs.folder.getChildFile ("Keep.dvxchain");
    ASSERT_TRUE (dvx::saveChain (p, file));
    const auto original = file.loadFileAsString();

    p.setParameterPlain ("output", 12.0f);

    // A file-size limit makes the disk refuse all but the first bytes, as a full disk would (where the
    // system has such a limit).
    bool limited = false, written = true;
    {
        const testing_support::ScopedFileSizeLimit limit (256);
        limited = limit.isAvailable();
        if (limited)
            written = dvx::saveChain (p, file);
    }
    if (limited)
    {
        EXPECT_FALSE (written);
        EXPECT_EQ (file.loadFileAsString(), original);
        EXPECT_EQ (docs.folder.getNumberOfChildFiles (juce::File::findFiles), 1)
            << "no temporary left behind";
    }

    EXPECT_FALSE (dvx::saveChain (p, docs.folder.getChildFile ("No/Such/Folder/X.dvxchain")));
    EXPECT_TRUE (dvx::saveChain (p, file));
    EXPECT_NE (file.loadFileAsString(), original);
}

TEST (ImpulseResponseFile, LoadKeepsTheFullPathAndNothingClearsIt)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    // The name of the response in use before any load. The checks below compare with it to tell
    // whether the rack took a new one.
    const auto builtIn = p.rack.getIrName();

    EXPECT_FALSE (dvx::loadImpulseResponse (p, docs.folder.getChildFile ("Missing.wav")));
    EXPECT_FALSE (dvx::loadImpulseResponse (p, docs.folder));
    EXPECT_TRUE (p.irPath.isEmpty());
    EXPECT_EQ (p.rack.getIrName(), builtIn);

    const auto ir = docs.folder.getChildFile ("Small Room.wav");
    writeImpulseResponse (ir);
    ASSERT_TRUE (dvx::loadImpulseResponse (p, ir));
    EXPECT_EQ (p.irPath, ir.getFullPathName());
    EXPECT_NE (p.rack.getIrName(), builtIn);

    // Undo, a chain save and the file's disappearance all leave the path alone.
    p.history.stopTimer();
    p.setParameterPlain ("fxM_rev_mix", 0.9f);
    p.history.undo();
    // Deleted before the save, so the path written must come from what the processor remembers and
    // not from a look at the disk.
    ir.deleteFile();
    const auto chain = docs.folder.getChildFile ("WithIr.dvxchain");
    ASSERT_TRUE (dvx::saveChain (p, chain));
    EXPECT_EQ (p.irPath, ir.getFullPathName());
    EXPECT_EQ (juce::parseXML (chain)->getStringAttribute ("ir"), ir.getFullPathName());
}

TEST (ImpulseResponseFile, AFileTheRackRefusesLeavesThePathOfTheResponseThatPlays)
{
    TemporaryDocuments docs;
    DravixFxProcessor p;
    const auto ir = docs.folder.getChildFile ("Hall.wav");
    writeImpulseResponse (ir);
    ASSERT_TRUE (dvx::loadImpulseResponse (p, ir));
    const auto name = p.rack.getIrName();

    const auto notAudio = docs.folder.getChildFile ("Notes.wav");
    // The name ends in .wav but the content is text, so the refusal has to come from reading the
    // file and not from its name.
    ASSERT_TRUE (notAudio.replaceWithText ("these are my notes, not a sound"));
    EXPECT_FALSE (dvx::loadImpulseResponse (p, notAudio));
    // Path and playing response must stay a pair: a new path beside the old sound would make the
    // next save name the wrong file.
    EXPECT_EQ (p.irPath, ir.getFullPathName());
    EXPECT_EQ (p.rack.getIrName(), name);

    // The next save names the response that plays, and so does the project it reopens.
    const auto state = stateOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ir"), ir.getFullPathName());
}

TEST (ImpulseResponseFile, StateWithAnExistingFileLoadsIt)
{
    TemporaryDocuments docs;
    const auto ir = docs.folder.getChildFile ("Plate.wav");
    writeImpulseResponse (ir);

    DravixFxProcessor source;
    // Sets the path without loading anything, so the state carries only text and the second
    // processor must read the file itself.
    source.irPath = ir.getFullPathName();
    const auto block = stateOf (source);

    DravixFxProcessor p;
    const auto builtIn = p.rack.getIrName();
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (p.irPath, ir.getFullPathName());
    EXPECT_NE (p.rack.getIrName(), builtIn);
}
