#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "core/FactoryChains.h"
#include "render/DemoLoop.h"
#include "render/RenderLoop.h"
#include "render/RenderOptions.h"
#include "render/RendererApp.h"
#include "render/ResponseWait.h"
#include "support/TemporaryDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>

namespace
{
juce::File factoryFolder (const TemporaryDocuments& docs) { return docs.current().getChildFile ("Factory"); }

juce::File factoryFile (const juce::File& folder, const dvx::FactoryChain& chain)
{
    return folder.getChildFile (juce::String (chain.name) + ".dvxchain");
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names;
}

// Names Windows refuses whatever their extension.
bool isReservedOnWindows (const juce::String& name)
{
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL" };
    if (devices.contains (stem))
        return true;
    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
           && stem.getLastCharacter() >= '0' && stem.getLastCharacter() <= '9';
}

// The demo loop through one chain, rendered as the renderer's --demo renders it (automatic tail).
struct DemoRender
{
    std::vector<float> left, right;
    float peak = 0.0f;
};

DemoRender renderDemoThrough (const dvx::FactoryChain& chain)
{
    DravixFxProcessor processor;
    dvx::applyFactoryChain (processor, chain);

    render::BufferSource source (render::synthesiseDemoLoop(), 48000.0);
    render::RenderSettings settings;
    settings.bpm = render::demoBpm;

    DemoRender result;
    const auto rendered = render::renderThrough (
        processor, source, nullptr, settings,
        [&result] (const float* const* channels, int numSamples)
        {
            result.left.insert (result.left.end(), channels[0], channels[0] + numSamples);
            result.right.insert (result.right.end(), channels[1], channels[1] + numSamples);
        },
        {}, [&processor] { render::waitForImpulseResponse (processor); });
    result.peak = rendered.peak;
    return result;
}

double rmsOver (const std::vector<float>& left, const std::vector<float>& right, size_t length)
{
    double sum = 0.0;
    for (size_t i = 0; i < length; ++i)
        sum += double (left[i]) * left[i] + double (right[i]) * right[i];
    return std::sqrt (sum / double (2 * length));
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

// The difference between two renders over the loop, each scaled to the same loudness first, in dB re
// that loudness.
double matchedDifferenceDb (const DemoRender& a, const DemoRender& b, size_t length)
{
    const double ga = 1.0 / rmsOver (a.left, a.right, length);
    const double gb = 1.0 / rmsOver (b.left, b.right, length);
    double sum = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double dl = ga * a.left[i] - gb * b.left[i];
        const double dr = ga * a.right[i] - gb * b.right[i];
        sum += dl * dl + dr * dr;
    }
    return decibels (std::sqrt (sum / double (2 * length)));
}

std::set<int> valuesSet (const char* id, const char* onId = nullptr)
{
    std::set<int> seen;
    for (const auto& chain : dvx::factoryChains())
    {
        bool on = onId == nullptr;
        std::optional<float> value;
        for (const auto& setting : chain.settings)
        {
            if (onId != nullptr && juce::String (setting.id) == onId)
                on = dvx::plainValueOf (setting).value_or (0.0f) > 0.5f;
            if (juce::String (setting.id) == id)
                value = dvx::plainValueOf (setting);
        }
        if (on)
            seen.insert (static_cast<int> (value.value_or (fxCatalogue().find (id)->defaultValue)));
    }
    return seen;
}
} // namespace

TEST (FactoryChains, PlainUniqueNamesThatAreFileNamesEverywhere)
{
    const auto& chains = dvx::factoryChains();
    ASSERT_GE (chains.size(), 16u);

    std::set<juce::String> seen;
    for (const auto& chain : chains)
    {
        const juce::String name (chain.name);
        SCOPED_TRACE (name);
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -"))
            << "plain words only: nothing a file system refuses or a shell must quote";
        EXPECT_EQ (name, name.trim());
        EXPECT_FALSE (isReservedOnWindows (name));
        EXPECT_TRUE (seen.insert (name.toLowerCase()).second) << "names differ in more than case";
        EXPECT_TRUE (juce::String (chain.use).isNotEmpty());
        EXPECT_EQ (dvx::findFactoryChain (name.toUpperCase()), &chain);
    }
    EXPECT_EQ (dvx::findFactoryChain ("No Such Chain"), nullptr);
}

TEST (FactoryChains, TogetherTheyUseEveryModuleTypeAndModulation)
{
    for (const auto* on : { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                            "fxM_rev_on", "fxM_eq_on", "fxM_comp_on", "fxM_util_on" })
        EXPECT_TRUE (valuesSet (on).count (1)) << on;

    EXPECT_EQ (valuesSet ("fxM_dly_mode", "fxM_dly_on"), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ (valuesSet ("fxM_rev_type", "fxM_rev_on"), (std::set<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (valuesSet ("fxM_comp_mode", "fxM_comp_on").count (1)) << "the multiband compressor";
    EXPECT_EQ (valuesSet ("fxM_dist_mode", "fxM_dist_on"), (std::set<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (valuesSet ("fxM_shift_mode", "fxM_shift_on"), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ (valuesSet ("mod_src"), (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (valuesSet ("duck_src", "duck_on"), (std::set<int> { 0, 1 }));
}

TEST (FactoryChains, EachFileIsAWholeChainThatLoadsAndSavesAsItIs)
{
    TemporaryFolder temporary { "ostrel-factory" };
    const auto folder = temporary.folder.getChildFile ("Factory");
    ASSERT_EQ (dvx::writeMissingFactoryChains (folder), static_cast<int> (dvx::factoryChains().size()));

    const auto& catalogue = fxCatalogue();
    const auto savedRootAttributes = attributeNames (*DravixFxProcessor().createStateXml());
    for (const auto& chain : dvx::factoryChains())
    {
        SCOPED_TRACE (chain.name);
        const auto file = factoryFile (folder, chain);
        const auto xml = dvx::readChainXml (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (dvx::isChainRoot (*xml));
        EXPECT_EQ (attributeNames (*xml), savedRootAttributes) << "every attribute a saved chain's root has";
        EXPECT_EQ (xml->getStringAttribute ("ir", "missing"), "") << "the built-in hall";

        // The order names every module once.
        juce::StringArray order;
        order.addTokens (xml->getStringAttribute ("order"), ",", {});
        ASSERT_EQ (order.size(), 9);
        std::set<int> modules;
        for (const auto& item : order)
            modules.insert (item.getIntValue());
        EXPECT_EQ (modules, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));

        // Every parameter once, in the catalogue's order, with a value inside its range.
        ASSERT_EQ (xml->getNumChildElements(), catalogue.size());
        for (int i = 0; i < catalogue.size(); ++i)
        {
            const auto* param = xml->getChildElement (i);
            const auto& spec = catalogue[i];
            EXPECT_EQ (param->getTagName(), "PARAM");
            EXPECT_EQ (param->getStringAttribute ("id"), spec.id);
            const auto value = static_cast<float> (param->getDoubleAttribute ("value", -1.0e9));
            EXPECT_GE (value, spec.range.start) << spec.id;
            EXPECT_LE (value, spec.range.end) << spec.id;
        }

        // The table names real parameters and choices, each once.
        std::set<juce::String> ids;
        for (const auto& setting : chain.settings)
        {
            EXPECT_TRUE (dvx::plainValueOf (setting).has_value()) << setting.id;
            EXPECT_TRUE (ids.insert (setting.id).second) << setting.id << " set twice";
        }

        // Loaded, the processor plays every value and the order; saved again, the file is the same.
        DravixFxProcessor processor;
        ASSERT_TRUE (dvx::loadChain (processor, file));
        for (const auto& setting : chain.settings)
        {
            // As near as the parameter's conversions to and from 0..1 allow.
            const auto& range = catalogue.find (setting.id)->range;
            EXPECT_NEAR (processor.parameters.getRawParameterValue (setting.id)->load(),
                         *dvx::plainValueOf (setting), 1.0e-6f * (range.end - range.start))
                << setting.id;
        }
        juce::StringArray playing;
        for (int id : processor.rack.getOrder())
            playing.add (juce::String (id));
        EXPECT_EQ (playing, order);

        const auto resaved = temporary.folder.getChildFile ("resaved.dvxchain");
        ASSERT_TRUE (dvx::saveChain (processor, resaved));
        EXPECT_EQ (bytesOf (resaved), bytesOf (file)) << "the chain writer's own bytes";
    }
}

// The demo loop through every chain: finite, as loud as the loop within 2 dB, peaks at -0.3 dBFS or below
// (never reaching the output clip), and no two chains alike once their levels are matched.
TEST (FactoryChains, DemoLoopKeepsItsLevelClearOfTheClipAndEachChainSoundsLikeItself)
{
    const auto loop = render::synthesiseDemoLoop();
    const auto length = static_cast<size_t> (loop.getNumSamples());
    std::vector<float> inLeft (loop.getReadPointer (0), loop.getReadPointer (0) + length);
    std::vector<float> inRight (loop.getReadPointer (1), loop.getReadPointer (1) + length);
    const double loopRms = rmsOver (inLeft, inRight, length);

    const auto& chains = dvx::factoryChains();
    std::vector<DemoRender> renders;
    std::ostringstream table;
    table << std::fixed << std::setprecision (2);
    for (const auto& chain : chains)
    {
        SCOPED_TRACE (chain.name);
        renders.push_back (renderDemoThrough (chain));
        const auto& r = renders.back();
        ASSERT_GE (r.left.size(), length);
        ASSERT_TRUE (allFinite (r.left) && allFinite (r.right));

        const double change = decibels (rmsOver (r.left, r.right, length) / loopRms);
        const double peak = decibels (r.peak);
        table << std::setw (22) << std::left << chain.name << std::right << std::setw (8) << change << " dB"
              << std::setw (8) << peak << " dBFS\n";
        EXPECT_LE (std::abs (change), 2.0);
        EXPECT_LE (peak, -0.3);
    }

    double closest = 1.0e9;
    juce::String closestPair;
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
        {
            const double difference = matchedDifferenceDb (renders[a], renders[b], length);
            EXPECT_GE (difference, -20.0) << chains[a].name << " and " << chains[b].name;
            if (difference < closest)
            {
                closest = difference;
                closestPair = juce::String (chains[a].name) + " and " + chains[b].name;
            }
        }
    table << "closest pair: " << closestPair << ", " << closest << " dB\n";
    std::cout << table.str();
}

TEST (FactoryChains, WrittenOnceIntoFactoryNeverOverAFileThatIsThere)
{
    TemporaryDocuments docs;
    const auto& chains = dvx::factoryChains();

    // The user's own chain under a factory name, and a folder where another would go.
    ASSERT_TRUE (factoryFolder (docs).createDirectory());
    const auto users = factoryFile (factoryFolder (docs), chains[0]);
    ASSERT_TRUE (users.replaceWithText ("the user's own"));
    ASSERT_TRUE (factoryFile (factoryFolder (docs), chains[1]).createDirectory());

    DravixFxProcessor processor;
    dvx::offerFactoryChains (processor);
    EXPECT_EQ (users.loadFileAsString(), "the user's own");

    juce::StringArray expected;
    for (size_t i = 2; i < chains.size(); ++i)
        expected.add (docs.relative (factoryFile (factoryFolder (docs), chains[i])));
    expected.add (docs.relative (users));
    expected.sort (false);
    EXPECT_EQ (docs.allFiles(), expected) << "nothing but the missing factory chains, all in Factory";

    // Once per instance: a chain the user deleted stays deleted until the next instance offers it again.
    const auto deleted = factoryFile (factoryFolder (docs), chains[2]);
    ASSERT_TRUE (deleted.deleteFile());
    dvx::offerFactoryChains (processor);
    EXPECT_FALSE (deleted.exists());
    DravixFxProcessor next;
    dvx::offerFactoryChains (next);
    EXPECT_TRUE (deleted.existsAsFile());
    EXPECT_EQ (users.loadFileAsString(), "the user's own");
}

TEST (FactoryChains, RendererListsThemAndTakesOneByNameWhereNoFileHasIt)
{
    std::ostringstream out, err;
    ASSERT_EQ (render::runRenderer ({ "--list-chains" }, out, err, false), 0) << err.str();
    juce::StringArray names;
    for (const auto& chain : dvx::factoryChains())
        names.add (chain.name);
    EXPECT_EQ (out.str(), (names.joinIntoString ("\n") + "\n").toStdString());
    EXPECT_TRUE (render::helpText().contains ("--list-chains"));
    EXPECT_TRUE (render::helpText().contains ("factory chain"));

    TemporaryFolder temporary { "ostrel-factory-render" };
    const auto& folder = temporary.folder;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());

    auto renderDemo = [] (const juce::String& chain, const juce::String& output)
    {
        std::ostringstream o, e;
        const int code = render::runRenderer (
            { "--quiet", "--chain", chain, "--demo", output, "--tail", "1" }, o, e, false);
        EXPECT_EQ (code, 0) << e.str();
        juce::MemoryBlock block;
        juce::File::getCurrentWorkingDirectory().getChildFile (output).loadFileAsData (block);
        return block;
    };

    // By name, any case, it plays what its file plays.
    const dvx::FactoryChain& tape = *dvx::findFactoryChain ("Tape Echo");
    ASSERT_EQ (dvx::writeMissingFactoryChains (folder.getChildFile ("Factory")),
               static_cast<int> (dvx::factoryChains().size()));
    const auto byName = renderDemo ("tape echo", "by-name.wav");
    EXPECT_GT (byName.getSize(), 1000u);
    EXPECT_EQ (byName, renderDemo (factoryFile (folder.getChildFile ("Factory"), tape).getFullPathName(),
                                   "by-file.wav"));

    // A file of that name wins: here another factory chain saved under the name "Tape Echo".
    ASSERT_TRUE (factoryFile (folder.getChildFile ("Factory"), *dvx::findFactoryChain ("Jet Phaser"))
                     .copyFileTo (folder.getChildFile ("Tape Echo")));
    EXPECT_EQ (renderDemo ("Tape Echo", "file-wins.wav"), renderDemo ("Jet Phaser", "jet.wav"));

    std::ostringstream o, e;
    EXPECT_EQ (render::runRenderer ({ "--chain", "No Such Chain", "--demo", "x.wav" }, o, e, false), 1);
    EXPECT_NE (e.str().find ("nor a factory chain"), std::string::npos) << e.str();

    previous.setAsCurrentWorkingDirectory();
}
