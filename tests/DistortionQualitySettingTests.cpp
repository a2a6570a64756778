// Where the distortion's quality lives outside the audio: the state tree's "quality" attribute (host state
// and chain files), the history that leaves it alone, the renderer's --quality, the editor's choice under
// the Distortion panel's knobs, and an audio thread that still allocates nothing with High on.

#include "compat/LinuxMessageLoop.h"
#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "render/RenderOptions.h"
#include "render/RendererApp.h"
#include "render/ToolError.h"
#include "support/AllocationGuard.h"
#include "support/HostedEditor.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryFolder.h"
#include "ui/DravixFxEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using namespace testing_support;

namespace
{
juce::MemoryBlock stateOf (DravixFxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A saved state with its "quality" attribute set to text (or removed, for a null text).
juce::MemoryBlock stateWithQuality (const char* text)
{
    DravixFxProcessor source;
    auto xml = source.createStateXml();
    if (text != nullptr)
        xml->setAttribute ("quality", text);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (DistortionQualitySetting, HostStateKeepsHighAndEverythingElseReadsAsStandard)
{
    DravixFxProcessor high;
    high.setHighQuality (true);
    EXPECT_EQ (high.createStateXml()->getStringAttribute ("quality"), "high");

    // Standard writes nothing, so its states are byte for byte what they were.
    DravixFxProcessor standard;
    EXPECT_FALSE (standard.createStateXml()->hasAttribute ("quality"));

    const struct
    {
        const char* text;
        bool high;
    } cases[] = {
        { "high", true }, { nullptr, false }, { "High", false }, { "standard", false }, { "", false }
    };
    for (const auto& c : cases)
    {
        DravixFxProcessor p;
        p.setHighQuality (! c.high); // the restore must set it either way
        const auto state = stateWithQuality (c.text);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (p.isHighQuality(), c.high) << (c.text == nullptr ? "(absent)" : c.text);
    }

    const auto saved = stateOf (high);
    DravixFxProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (restored.isHighQuality());
    EXPECT_EQ (stateOf (restored), saved) << "save, restore and save give the same bytes";
}

TEST (DistortionQualitySetting, ChainFilesCarryItAndOldChainsAreStandard)
{
    TemporaryFolder temporary { "ostrel-quality-test" };
    const auto file = temporary.folder.getChildFile ("High.dvxchain");
    DravixFxProcessor source;
    source.setHighQuality (true);
    ASSERT_TRUE (dvx::saveChain (source, file));

    DravixFxProcessor p;
    ASSERT_TRUE (dvx::loadChain (p, file));
    EXPECT_TRUE (p.isHighQuality());

    ASSERT_TRUE (dvx::loadChain (p, juce::File (OSTREL_TEST_DATA_DIR).getChildFile ("OldChain.dvxchain")));
    EXPECT_FALSE (p.isHighQuality());
}

TEST (DistortionQualitySetting, UndoAndCompareLeaveItAlone)
{
    DravixFxProcessor p;
    auto& history = p.history;
    history.stopTimer();
    history.reset();
    const auto tick = [&history] (int n)
    {
        for (int i = 0; i < n; ++i)
            history.timerCallback();
    };

    p.setHighQuality (true);
    p.parameters.getParameter ("fxM_dist_drive")->setValueNotifyingHost (0.9f);
    tick (3);
    history.undo();
    EXPECT_TRUE (p.isHighQuality());

    history.selectSlot (1);
    p.setHighQuality (false);
    history.selectSlot (0);
    EXPECT_FALSE (p.isHighQuality()) << "the compare slots hold parameters only";
    history.undo();
    EXPECT_FALSE (p.isHighQuality());
}

TEST (DistortionQualitySetting, RendererTakesItAfterTheChain)
{
    EXPECT_EQ (render::parseArguments ({ "--quality", "high", "in.wav", "out.wav" }).highQuality, true);
    EXPECT_EQ (render::parseArguments ({ "--quality", "standard", "in.wav", "out.wav" }).highQuality, false);
    EXPECT_FALSE (render::parseArguments ({ "in.wav", "out.wav" }).highQuality.has_value());
    EXPECT_THROW (render::parseArguments ({ "--quality", "best", "in.wav", "out.wav" }), render::ToolError);
    EXPECT_TRUE (render::helpText().contains ("--quality standard|high"));

    // The saved chain shows what the rack ended with: a High chain, then --quality standard, is Standard.
    TemporaryFolder temporary { "ostrel-quality-test" };
    const auto highChain = temporary.folder.getChildFile ("High.dvxchain");
    {
        DravixFxProcessor source;
        source.setHighQuality (true);
        ASSERT_TRUE (dvx::saveChain (source, highChain));
    }
    const auto savedQuality = [&] (const juce::StringArray& args)
    {
        const auto saved = temporary.folder.getChildFile ("Saved.dvxchain");
        saved.deleteFile();
        std::ostringstream out, err;
        auto all = args;
        all.addArray ({ "--quiet", "--save-chain", saved.getFullPathName() });
        EXPECT_EQ (render::runRenderer (all, out, err, false), 0) << err.str();
        const auto xml = juce::parseXML (saved);
        return xml != nullptr ? xml->getStringAttribute ("quality") : juce::String ("(none)");
    };
    EXPECT_EQ (savedQuality ({ "--chain", highChain.getFullPathName() }), "high");
    EXPECT_EQ (savedQuality ({ "--chain", highChain.getFullPathName(), "--quality", "standard" }), "");
    EXPECT_EQ (savedQuality ({ "--quality", "high" }), "high");
}

TEST (DistortionQualitySetting, EditorChoiceSitsUnderTheDistortionKnobsAndFollowsTheProcessor)
{
    DravixFxProcessor processor;
    auto editor = openEditor<DravixFxEditor> (processor);
    ASSERT_NE (editor, nullptr);

    for (const auto size : { juce::Point<int> (1100, 780), juce::Point<int> (800, 600) })
    {
        editor->setSize (size.x, size.y);
        auto& box = editor->getQualityBox();
        const auto panel = editor->getModulePanel (0).getBounds();
        EXPECT_TRUE (panel.contains (box.getBounds())) << size.toString();
        EXPECT_FALSE (box.getBounds().isEmpty()) << size.toString();
        for (auto* control : editor->getModuleControls (0))
            EXPECT_FALSE (control->getBounds().intersects (box.getBounds())) << size.toString();
        EXPECT_GE (box.getY(), editor->getModuleControls (0).back()->getBottom());
    }

    auto& box = editor->getQualityBox();
    EXPECT_EQ (box.getText(), "Standard");
    EXPECT_TRUE (box.getTooltip().contains ("High"));
    box.setSelectedId (2, juce::sendNotificationSync); // "High", as a click on the item gives
    EXPECT_TRUE (processor.isHighQuality());

    // A restore that brings Standard back shows it.
    const auto standard = stateWithQuality (nullptr);
    processor.setStateInformation (standard.getData(), static_cast<int> (standard.getSize()));
    for (int i = 0; i < 10000 && dvx::compat::dispatchNextMessage (true); ++i)
    {
    }
    EXPECT_EQ (box.getText(), "Standard");
}

TEST (DistortionQualitySetting, HighAllocatesNothingOnTheAudioThread)
{
    // Every shape in High, on and off, the drive moved by MOTION every 32 samples, the quality flipped while
    // playing.
    ProcessorHarness h;
    h.set ("fxM_dist_on", 1.0f);
    h.set ("mod_src", 1.0f);
    h.processor.setHighQuality (true);
    auto buffer = makeNoise (2, 512, 0.7f);
    h.process (buffer);

    for (int block = 0; block < 40; ++block)
    {
        h.set ("fxM_dist_mode", static_cast<float> (block % 5));
        h.set ("fxM_dist_on", block % 4 == 2 ? 0.0f : 1.0f);
        if (block % 7 == 3)
            h.processor.setHighQuality (! h.processor.isHighQuality());
        auto scratch = buffer;
        rt::ScopedAudioThread inner;
        h.process (scratch);
        EXPECT_EQ (inner.allocations(), 0) << "block " << block;
    }
}

TEST (DistortionQualitySetting, MotionMovesTheDriveSmoothlyInHigh)
{
    // MOTION sets the drive every 32 samples. A drive that jumped at each of those steps would put a
    // step into the shaped signal there: the output's second difference would peak at one phase of the
    // 32-sample grid (wherever the lag puts it) far above the others. Gliding, every phase looks alike.
    ProcessorHarness h;
    h.allModulesOff();
    h.set ("fxM_dist_on", 1.0f);
    h.set ("fxM_dist_mode", 0.0f); // Tube
    h.set ("fxM_dist_drive", 0.5f);
    h.set ("fxM_dist_tone", 1.0f);
    h.set ("mod_src", 1.0f);  // the LFO
    h.set ("mod_rate", 8.0f); // 1/32: about 17 Hz at 128 BPM
    h.set ("mod_depth", 1.0f);
    h.set ("mod_target", 0.0f); // the distortion's drive
    h.playHead.set (128.0, 0.0, true);
    h.processor.setHighQuality (true);

    constexpr int blockSize = 512, blocks = 12, step = 32;
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = static_cast<double> (block * blockSize + i) / 48000.0;
            const auto x =
                static_cast<float> (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        h.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    // The largest second difference at each phase of the grid, after the first blocks.
    float largest[step] {};
    for (size_t n = 4 * blockSize; n < out.size(); ++n)
    {
        const float d2 = std::abs (out[n] - 2.0f * out[n - 1] + out[n - 2]);
        largest[n % step] = std::max (largest[n % step], d2);
    }
    std::sort (std::begin (largest), std::end (largest));
    const float median = largest[step / 2], peak = largest[step - 1];
    ASSERT_GT (median, 0.0f);
    EXPECT_LT (peak / median, 1.5f) << "peak " << peak << ", median " << median;
}

TEST (DistortionQualitySetting, HighRecoversFromNonFiniteAndHugeInput)
{
    // A NaN, an infinity and 1e30 reach every shape's filters; the block after is finite again.
    for (int mode : { 0, 1, 2, 4 })
    {
        ProcessorHarness h;
        h.allModulesOff();
        h.set ("fxM_dist_on", 1.0f);
        h.set ("fxM_dist_mode", static_cast<float> (mode));
        h.processor.setHighQuality (true);
        auto bad = makeNoise (2, 512, 0.5f);
        bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        bad.setSample (1, 200, std::numeric_limits<float>::infinity());
        bad.setSample (0, 300, 1.0e30f);
        h.process (bad);
        for (int block = 0; block < 3; ++block)
        {
            auto good = makeNoise (2, 512, 0.5f, block + 2);
            h.process (good);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (good.getSample (c, i)))
                        << "mode " << mode << ", block " << block;
        }
    }
}
