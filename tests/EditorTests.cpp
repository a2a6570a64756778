#include "MouseGestures.h"
#include "support/ComponentSnapshot.h"
#include "support/HeapUsage.h"
#include "support/HostedEditor.h"
#include "support/PixelColours.h"
#include "support/TemporaryDocuments.h"

#include "compat/AudioFormatWriters.h"
#include "compat/LinuxMessageLoop.h"
#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "core/FactoryChains.h"
#include "link/LinkStatus.h"
#include "ui/DravixFxEditor.h"
#include "ui/FontHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;
using Dialog = DravixFxEditor::Dialog;

// The index is the slot and the value is the module, so { 1, 0, 2, ... } puts module 1 in the
// first cell. Here module m sits in slot m, which lets tests use cell (m) for the expected
// position of module m.
const ModuleOrder standardOrder { 0, 1, 2, 3, 4, 5, 6, 7, 8 };

// The top-left corner of the grid cell for a slot at the default size.
juce::Point<int> cell (int slot) { return { 8 + (slot % 3) * 364, 70 + (slot / 3) * 200 }; }

// A processor with its editor open at the default size.
struct EditorFixture : public ::testing::Test
{
    // A fatal failure in here keeps the test body from running, so the bodies use the editor
    // without testing it for null again.
    void SetUp() override
    {
        editor = testing_support::openEditor<DravixFxEditor> (processor);
        ASSERT_NE (editor, nullptr);
        // JUCE finds no component at a point inside an invisible parent, so the hit tests made
        // with getComponentAt depend on this as well.
        editor->setVisible (true); // as the host's window shows it
    }

    // The editor goes while the processor it shows still exists. A test may already have reset the
    // editor itself, so this has to work on an empty holder too.
    void TearDown() override { editor.reset(); }

    // Declared before the editor so that it is destroyed after it, whatever path the teardown
    // takes.
    DravixFxProcessor processor;
    testing_support::HostedEditor<DravixFxEditor> editor;
};

juce::File freshTempFile (const juce::String& extension)
{
    // Only a name is made here, with nothing created on disk. The random part keeps parallel or
    // repeated runs apart. Callers create the file themselves, use the name as a folder, or leave
    // it absent to stand for a missing file.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("ostrel-editor-" + juce::Uuid().toString() + extension);
}

// A short decaying stereo noise burst, as a WAV file an impulse-response load accepts.
void writeNoiseBurst (const juce::File& file)
{
    // 4800 frames at 48 kHz last 100 ms. The envelope exp (-0.002 * i) has fallen to about 0.37 at
    // frame 500 and to below 0.0001 at the end, so the burst dies away without a click.
    juce::AudioBuffer<float> burst (2, 4800);
    // The fixed seed gives the same samples on each run.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < burst.getNumSamples(); ++i)
            burst.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.002f * float (i)));
    juce::WavAudioFormat wav;
    auto writer =
        dvx::compat::createWriterFor (wav, std::make_unique<juce::FileOutputStream> (file), 48000.0, 2, 24);
    // A fatal assertion leaves only this helper, not the test that called it. A caller would go on
    // and fail at its own checks of the loaded response.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (burst, 0, burst.getNumSamples());
}

// The darkest pixel in an area of an image, as brightness 0..1.
float darkestIn (const juce::Image& image, Rect area)
{
    // Starting from full brightness means an empty area reports 1.0, the same as plain white. The
    // area must lie inside the image, because the pixel access below does not clip it.
    float darkest = 1.0f;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            darkest = std::min (darkest, pixels.getPixelColour (x, y).getPerceivedBrightness());
    return darkest;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, DefaultSizePlacesEverythingWhereTheLayoutSays)
{
    // The rectangles below are absolute pixels that hold for this size alone, so another size ends
    // the test here instead of failing on dozens of bounds.
    ASSERT_EQ (editor->getWidth(), 1100);
    ASSERT_EQ (editor->getHeight(), 780);

    struct Case
    {
        juce::String what;
        juce::Component* component;
        Rect expected;
    };
    // The table is filled in stages, fixed parts first, then panel rows and modules, and compared
    // in one loop at the end. A wrong rectangle is reported by name and does not hide the others.
    std::vector<Case> cases {
        { "Input", editor->getIoControls().at (0), { 806, 2, 64, 52 } },
        { "Output", editor->getIoControls().at (1), { 870, 2, 64, 52 } },
        { "LOAD IR", &editor->getLoadIrButton(), { 938, 14, 152, 28 } },
        { "history bar", &editor->getHistoryBar(), { 578, 15, 214, 26 } },
        { "SAVE CHAIN", &editor->getSaveChainButton(), { 942, 672, 150, 30 } },
        { "LOAD CHAIN", &editor->getLoadChainButton(), { 942, 707, 150, 30 } },
        { "RESET ORDER", &editor->getResetOrderButton(), { 942, 742, 150, 30 } },
        { "MOTION", &editor->getMotionPanel(), { 8, 672, 509, 100 } },
        { "DUCK", &editor->getDuckPanel(), { 525, 672, 409, 100 } },
    };
    // MOTION controls are 120 wide and 124 apart, DUCK controls 95 wide and 99 apart, so both rows
    // leave 4 px between neighbours. Both start 8 px inside their panel: 8 + 8 = 16 and 525 + 8 =
    // 533.
    const int motionX[] = { 16, 140, 264, 388 };
    const int duckX[] = { 533, 632, 731, 830 };
    for (size_t i = 0; i < 4; ++i)
    {
        cases.push_back ({ "MOTION control " + juce::String (i),
                           editor->getMotionControls().at (i),
                           { motionX[i], 700, 120, 64 } });
        cases.push_back ({ "DUCK control " + juce::String (i),
                           editor->getDuckControls().at (i),
                           { duckX[i], 700, 95, 64 } });
    }

    // Standard order: module m sits in slot m. Module controls are 64 x 76, five to a row, the second row
    // at py + 108 (only the Compressor and the Utility, with seven controls after the on switch, need it).
    const int expectedControls[] = { 5, 4, 4, 5, 6, 6, 5, 8, 8 };
    for (int m = 0; m < 9; ++m)
    {
        const auto p = cell (m);
        const auto name = juce::String (moduleTitle (static_cast<unsigned> (m)));
        const auto& controls = editor->getModuleControls (m);
        // Fatal, because the lines below index into the list, starting with the on switch at
        // position 0.
        ASSERT_EQ (static_cast<int> (controls.size()), expectedControls[m]) << name;

        cases.push_back ({ name + " panel", &editor->getModulePanel (m), { p.x, p.y, 356, 192 } });
        cases.push_back ({ name + " handle", &editor->getModuleHandle (m), { p.x + 4, p.y + 1, 256, 22 } });
        cases.push_back ({ name + " on switch", controls[0], { p.x + 258, p.y + 1, 86, 20 } });
        for (int i = 1; i < static_cast<int> (controls.size()); ++i)
        {
            // The on switch at index 0 sits in the title row and takes no grid place, hence i - 1.
            // Control 5 gives column 4 in row 0, while control 6 wraps to column 0 in row 1, at
            // p.x + 8 and p.y + 108.
            const auto col = (i - 1) % 5;
            const auto row = (i - 1) / 5;
            cases.push_back ({ name + " control " + juce::String (i),
                               controls[static_cast<size_t> (i)],
                               { p.x + 8 + 68 * col, p.y + (row == 0 ? 28 : 108), 64, 76 } });
        }
    }

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.what;
}

TEST_F (EditorFixture, MinimumSizeGivesTheSmallerGridAndControls)
{
    editor->setSize (800, 600);

    // Three panels of 256 with 8 px margins and gaps fill the width exactly: 8 + 3 * (256 + 8) =
    // 800. The default size obeys the same sum with 356: 8 + 3 * 364 = 1100.
    for (int m = 0; m < 9; ++m)
        EXPECT_EQ (editor->getModulePanel (m).getBounds().getWidth(), 256) << m;
    // The window is 180 px lower than by default and the three rows share the loss, 60 px each:
    // 192 - 60 = 132.
    EXPECT_EQ (editor->getModulePanel (0).getHeight(), 132);

    struct Case
    {
        int module;
        int height;
        int rows;
    };
    // Two rows of 76 px controls need 152 px and cannot fit a panel 132 px high, so modules with a
    // second row get 46 px controls. Modules with one row keep the full 76.
    for (const auto& c : { Case { ModuleId::delay, 76, 1 }, Case { ModuleId::reverb, 76, 1 },
                           Case { ModuleId::compressor, 46, 2 }, Case { ModuleId::utility, 46, 2 } })
    {
        const auto& controls = editor->getModuleControls (c.module);
        // Controls in one row share a top edge, so the number of distinct y positions is the
        // number of rows. The loop starts at 1 to leave out the on switch, which lies in the title
        // row.
        std::set<int> rowsSeen;
        for (size_t i = 1; i < controls.size(); ++i)
        {
            EXPECT_EQ (controls[i]->getWidth(), 44) << c.module;
            EXPECT_EQ (controls[i]->getHeight(), c.height) << c.module;
            rowsSeen.insert (controls[i]->getY());
        }
        EXPECT_EQ (static_cast<int> (rowsSeen.size()), c.rows) << c.module;
    }
}

TEST_F (EditorFixture, HandlesLieAboveControlsAndPanelsLetClicksThrough)
{
    for (int m = 0; m < 9; ++m)
    {
        const auto& handle = editor->getModuleHandle (m);
        auto* onSwitch = editor->getModuleControls (m).front();
        auto* knob = editor->getModuleControls (m).back();
        const auto panel = editor->getModulePanel (m).getBounds();

        // The handle's right end covers the left 2 px of the on switch, and wins there.
        EXPECT_EQ (handle.getRight() - onSwitch->getX(), 2);
        // One pixel inside the switch is still within the 2 px overlap, so this point belongs to
        // both components and the answer shows which one is in front.
        EXPECT_EQ (editor->getComponentAt (onSwitch->getX() + 1, onSwitch->getY() + 5), &handle);

        // A control may be built from child components, in which case the hit is the child under
        // the point. Either answer means that the handle and the panel do not cover the control.
        auto* hit = editor->getComponentAt (knob->getBounds().getCentre());
        EXPECT_TRUE (hit == knob || knob->isParentOf (hit)) << m;

        // A panel's empty bottom edge belongs to the editor itself: panels take no clicks (and no drops).
        EXPECT_EQ (editor->getComponentAt (panel.getCentreX(), panel.getBottom() - 6), editor.get()) << m;
    }
}

//==============================================================================
TEST_F (EditorFixture, DraggingATitleOntoAnotherMovesTheModuleAndTheGridFollows)
{
    // Mouse events and drag and drop need the editor in a window on the desktop. The test stops if
    // that window does not become ready, since the gestures would then prove nothing.
    editor_testing::OnDesktop window (*editor);
    ASSERT_TRUE (window.isReady());
    editor_testing::Mouse mouse (*editor);

    auto& distortion = editor->getModuleHandle (ModuleId::distortion);
    auto& phaser = editor->getModuleHandle (ModuleId::phaser);
    // Positions passed together with a component are in that component's coordinates, and those
    // passed alone are in the editor's. The target is used alone, so it is converted here.
    const auto target = editor->getLocalPoint (&phaser, phaser.getLocalBounds().getCentre());

    mouse.down ({ 30, 11 }, &distortion);
    // The handle is only 22 px high, so y = 40 is already outside it, and about 31 px from the
    // press. That is far enough to start the drag but not yet over another title.
    mouse.moveWithButton ({ 40, 40 }, &distortion);
    EXPECT_TRUE (editor->isDragAndDropActive());
    mouse.moveWithButton (target);
    EXPECT_TRUE (phaser.dragHover);
    EXPECT_FALSE (distortion.dragHover);
    mouse.up (target);

    EXPECT_FALSE (phaser.dragHover);
    // The dragged module takes the slot of the one it is dropped on, and those between move up to
    // close the gap. Module 0 dropped on module 3 in slot 3 shifts 1, 2 and 3 one slot to the
    // left.
    EXPECT_EQ (processor.rack.getOrder(), (ModuleOrder { 1, 2, 3, 0, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (editor->getModulePanel (ModuleId::distortion).getPosition(), cell (3)); // middle row, left
    EXPECT_EQ (editor->getModulePanel (ModuleId::phaser).getPosition(), cell (2));
    // The handle and controls are placed in editor coordinates, not inside the panel, so a panel
    // that moved alone would leave them behind. Their offsets from the cell are the same as in the
    // default layout.
    EXPECT_EQ (editor->getModuleHandle (ModuleId::distortion).getPosition(),
               cell (3) + juce::Point<int> (4, 1));
    EXPECT_EQ (editor->getModuleControls (ModuleId::distortion).front()->getPosition(),
               cell (3) + juce::Point<int> (258, 1));
}

TEST_F (EditorFixture, DraggingPhaserOntoDistortionPutsItFirst)
{
    editor_testing::OnDesktop window (*editor);
    ASSERT_TRUE (window.isReady());
    editor_testing::Mouse mouse (*editor);

    auto& phaser = editor->getModuleHandle (ModuleId::phaser);
    auto& distortion = editor->getModuleHandle (ModuleId::distortion);
    // The whole gesture is given relative to the phaser's handle, so the release point on the
    // other title is converted into that handle's coordinates. Dragging towards the front shifts
    // the modules in between to the right: 0, 1 and 2 go from slots 0 to 2 into slots 1 to 3.
    mouse.drag ({ 30, 11 }, phaser.getLocalPoint (&distortion, juce::Point<int> (30, 11)), &phaser);

    EXPECT_EQ (processor.rack.getOrder(), (ModuleOrder { 3, 0, 1, 2, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (editor->getModulePanel (ModuleId::phaser).getPosition(), cell (0));
}

TEST (EditorDrag, GesturesThatAreNoReorderChangeNothing)
{
    struct Case
    {
        const char* what;
        // A function and not a fixed point, because each case opens its own editor and the point
        // is taken from that editor's layout.
        std::function<juce::Point<int> (DravixFxEditor&)> releaseAt; // in editor coordinates
        bool dragStarts;
    };
    const auto fromPoint = [] (DravixFxEditor& e)
    { return e.getLocalPoint (&e.getModuleHandle (ModuleId::distortion), juce::Point<int> (30, 11)); };
    // The last two cases bracket the drag threshold: (4, 0) is 4 px and (3, 3) is about 4.24 px,
    // and neither may start a drag. The own title case moves to (150, 13) within the 256 x 22
    // handle, so a drag does start but ends on the module it came from.
    const std::vector<Case> cases {
        { "own title", [&] (DravixFxEditor& e) { return fromPoint (e) + juce::Point<int> (120, 2); }, true },
        { "panel background",
          [] (DravixFxEditor& e)
          {
              const auto p = e.getModulePanel (ModuleId::phaser).getBounds();
              return juce::Point<int> (p.getCentreX(), p.getBottom() - 6);
          },
          true },
        { "a control",
          [] (DravixFxEditor& e)
          { return e.getModuleControls (ModuleId::phaser).back()->getBounds().getCentre(); },
          true },
        { "4 px away", [&] (DravixFxEditor& e) { return fromPoint (e) + juce::Point<int> (4, 0); }, false },
        { "4.2 px away", [&] (DravixFxEditor& e) { return fromPoint (e) + juce::Point<int> (3, 3); }, false },
    };

    for (const auto& c : cases)
    {
        // A fresh processor and editor per case, so an order changed by one gesture cannot make a
        // later case pass or fail.
        DravixFxProcessor processor;
        auto editor = testing_support::openEditor<DravixFxEditor> (processor);
        editor_testing::OnDesktop window (*editor);
        ASSERT_TRUE (window.isReady());
        editor_testing::Mouse mouse (*editor);

        const auto from = fromPoint (*editor);
        const auto to = c.releaseAt (*editor);
        mouse.down (from);
        mouse.moveWithButton (to);
        // Looked at while the button is still held, because the release ends the drag.
        EXPECT_EQ (editor->isDragAndDropActive(), c.dragStarts) << c.what;
        mouse.up (to);

        EXPECT_EQ (processor.rack.getOrder(), standardOrder) << c.what;
        EXPECT_EQ (editor->getModulePanel (ModuleId::distortion).getPosition(), cell (0)) << c.what;
        for (int m = 0; m < 9; ++m)
            EXPECT_FALSE (editor->getModuleHandle (m).dragHover) << c.what;
    }
}

TEST (EditorDrag, HandlesAcceptOnlyOtherModules)
{
    ModuleHandle handle;
    // The description carried by a drag is the index of the dragged module. With index 4, this
    // handle must take 3, refuse its own 4, and refuse the text "3" although a juce::var could
    // convert it to a number.
    handle.moduleIndex = 4;
    const auto details = [&handle] (juce::var description)
    { return juce::DragAndDropTarget::SourceDetails (description, &handle, {}); };
    EXPECT_TRUE (handle.isInterestedInDragSource (details (3)));
    EXPECT_FALSE (handle.isInterestedInDragSource (details (4)));
    EXPECT_FALSE (handle.isInterestedInDragSource (details ("3")));
    EXPECT_FALSE (handle.isInterestedInDragSource (details (juce::var())));

    int dropped = -1, onto = -1;
    handle.onDrop = [&] (int d, int t)
    {
        dropped = d;
        onto = t;
    };
    // No editor is involved: the calls JUCE makes during a drag are made by hand. The drop has to
    // clear the hover mark itself, since no exit call comes before it here.
    handle.itemDragEnter (details (7));
    EXPECT_TRUE (handle.dragHover);
    handle.itemDropped (details (7));
    EXPECT_FALSE (handle.dragHover);
    EXPECT_EQ (dropped, 7);
    EXPECT_EQ (onto, 4);
}

TEST_F (EditorFixture, ResetOrderRestoresTheStandardGrid)
{
    editor_testing::OnDesktop window (*editor);
    ASSERT_TRUE (window.isReady());

    // Module 8 moves to slot 0 and pushes the other eight back by one, so not one panel is in its
    // standard cell when the button is clicked.
    editor->moveModule (ModuleId::utility, ModuleId::distortion);
    ASSERT_EQ (editor->getModulePanel (ModuleId::utility).getPosition(), cell (0));

    editor_testing::Mouse (*editor).click (editor->getResetOrderButton());

    EXPECT_EQ (processor.rack.getOrder(), standardOrder);
    for (int m = 0; m < 9; ++m)
        EXPECT_EQ (editor->getModulePanel (m).getPosition(), cell (m)) << m;
}

//==============================================================================
TEST_F (EditorFixture, LoadingAChainLaysTheGridOutAgain)
{
    const auto file = freshTempFile (".dvxchain");
    {
        // A second processor writes the file, so the order can reach the editor's own processor
        // only by way of the load. The scope ends it before the load starts.
        DravixFxProcessor other;
        other.rack.setOrder ({ 8, 7, 6, 5, 4, 3, 2, 1, 0 });
        ASSERT_TRUE (dvx::saveChain (other, file));
    }

    editor->handleChosenFile (Dialog::loadChain, file);
    EXPECT_EQ (processor.rack.getOrder(), (ModuleOrder { 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ (editor->getModulePanel (ModuleId::distortion).getPosition(), cell (8));
    EXPECT_EQ (editor->getModulePanel (ModuleId::utility).getPosition(), cell (0));

    // The same order again still lays everything out afresh.
    editor->getModulePanel (ModuleId::eq).setTopLeftPosition (500, 500);
    // The panel was pushed out of place by hand because an unchanged order would otherwise look
    // the same with or without a new layout. Under the reversed order module 6 belongs in slot 2,
    // which is where it must return.
    editor->handleChosenFile (Dialog::loadChain, file);
    EXPECT_EQ (editor->getModulePanel (ModuleId::eq).getPosition(), cell (2));

    file.deleteFile();
}

TEST_F (EditorFixture, CancelledOrRejectedFilesChangeNothing)
{
    // A non-standard order makes an unwanted reset visible too. It is set on the rack directly, so
    // resized() is called to place the panels before the comparison starts.
    processor.rack.setOrder ({ 1, 0, 2, 3, 4, 5, 6, 7, 8 });
    editor->resized();
    // The whole state is kept as text, so a change to any stored value shows up, not only one to
    // the order or the response.
    const auto before = processor.createStateXml()->toString();

    const auto notAChain = freshTempFile (".dvxchain");
    ASSERT_TRUE (notAChain.replaceWithText ("not xml at all"));
    const auto missing = freshTempFile (".wav");

    // An empty juce::File is what a file chooser returns when the user cancels. The other two
    // calls cover a file with the right extension but unreadable content, and a path that does not
    // exist.
    editor->handleChosenFile (Dialog::loadChain, juce::File());
    editor->handleChosenFile (Dialog::loadChain, notAChain);
    editor->handleChosenFile (Dialog::loadImpulseResponse, juce::File());
    editor->handleChosenFile (Dialog::loadImpulseResponse, missing);
    editor->handleChosenFile (Dialog::saveChain, juce::File());

    EXPECT_EQ (processor.createStateXml()->toString(), before);
    EXPECT_EQ (editor->getModulePanel (ModuleId::distortion).getPosition(), cell (1));
    EXPECT_EQ (processor.rack.getIrName(), "Built-in Hall");
    notAChain.deleteFile();
}

TEST_F (EditorFixture, SavedChainAndLoadedImpulseResponseReachTheProcessor)
{
    const auto chain = freshTempFile (".txt");
    processor.rack.setOrder ({ 2, 1, 0, 3, 4, 5, 6, 7, 8 });
    editor->handleChosenFile (Dialog::saveChain, chain);
    // The extension is appended to the full file name and does not replace the one that was typed:
    // "x.txt" becomes "x.txt.dvxchain".
    const auto written = chain.getSiblingFile (chain.getFileName() + ".dvxchain");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.loadFileAsString().contains ("order=\"2,1,0,3,4,5,6,7,8\""));
    written.deleteFile();

    // A short decaying noise burst as an impulse response; the information line names it.
    const auto ir = freshTempFile (".wav");
    writeNoiseBurst (ir);
    editor->handleChosenFile (Dialog::loadImpulseResponse, ir);
    EXPECT_EQ (processor.irPath, ir.getFullPathName());
    EXPECT_NE (processor.rack.getIrName(), "Built-in Hall");
    EXPECT_EQ (editor->informationText(), "Drag a title to reorder.  IR: " + processor.rack.getIrName());
    ir.deleteFile();
}

TEST (EditorDialogs, EachDialogIsSetUpForItsJob)
{
    using Browser = juce::FileBrowserComponent;
    const TemporaryDocuments documents;
    const auto chains = documents.current();

    const auto load = DravixFxEditor::settingsFor (Dialog::loadChain);
    EXPECT_EQ (load.title, "Load FX chain");
    EXPECT_EQ (load.initialLocation, chains);
    EXPECT_EQ (load.patterns, "*.dvxchain");
    EXPECT_EQ (load.flags, Browser::openMode | Browser::canSelectFiles);
    EXPECT_FALSE (chains.exists()) << "opening the load dialog must not create the chain folder";

    const auto save = DravixFxEditor::settingsFor (Dialog::saveChain);
    EXPECT_EQ (save.title, "Save FX chain");
    EXPECT_EQ (save.initialLocation, chains.getChildFile ("My Chain.dvxchain"));
    EXPECT_TRUE (chains.isDirectory());
    EXPECT_EQ (save.patterns, "*.dvxchain");
    EXPECT_EQ (save.flags, Browser::saveMode | Browser::canSelectFiles)
        << "the editor asks about overwriting";

    const auto ir = DravixFxEditor::settingsFor (Dialog::loadImpulseResponse);
    EXPECT_EQ (ir.title, "Load impulse response");
    EXPECT_EQ (ir.initialLocation, juce::File());
    EXPECT_EQ (ir.patterns, "*.wav;*.aif;*.aiff;*.flac");
    EXPECT_EQ (ir.flags, Browser::openMode | Browser::canSelectFiles);
}

// The load dialog puts the factory chains into the chain folder's "Factory" before it opens there; with
// nothing writable it opens all the same.
TEST (EditorDialogs, TheLoadDialogOffersTheFactoryChainsAndOpensAlsoWhenTheyCannotBeWritten)
{
    editor_testing::ignoreXErrors(); // the dialog is a window of its own
    {
        const TemporaryDocuments documents;
        const auto chains = documents.current();
        DravixFxProcessor processor;
        auto editor = testing_support::openEditor<DravixFxEditor> (processor);
        ASSERT_NE (editor, nullptr);

        editor->openDialog (Dialog::saveChain);
        EXPECT_FALSE (chains.getChildFile ("Factory").exists()) << "only the load dialog offers them";
        editor->openDialog (Dialog::loadChain);
        EXPECT_EQ (chains.getChildFile ("Factory")
                       .findChildFiles (juce::File::findFiles, false, "*.dvxchain")
                       .size(),
                   static_cast<int> (dvx::factoryChains().size()));
        EXPECT_EQ (documents.allFiles().size(), static_cast<int> (dvx::factoryChains().size()));
        EXPECT_EQ (DravixFxEditor::settingsFor (Dialog::loadChain).initialLocation, chains)
            << "the dialog opens in the chain folder, Factory one click away";
        EXPECT_NE (editor->getFileChooser(), nullptr);
    }
    {
        // A file where the chain folder should be.
        const TemporaryDocuments documents;
        const auto chains = documents.current();
        ASSERT_TRUE (chains.getParentDirectory().createDirectory());
        ASSERT_TRUE (chains.replaceWithText ("in the way"));
        DravixFxProcessor processor;
        auto editor = testing_support::openEditor<DravixFxEditor> (processor);
        ASSERT_NE (editor, nullptr);
        editor->openDialog (Dialog::loadChain);
        EXPECT_NE (editor->getFileChooser(), nullptr);
        EXPECT_EQ (documents.allFiles(), juce::StringArray ({ "Quenvale/Ostrel FX/Chains" }));
    }
}

TEST_F (EditorFixture, ADialogButtonReplacesTheOpenDialogAndClosingTheEditorEndsIt)
{
    editor_testing::ignoreXErrors(); // the dialog is a window of its own
    // The load dialog writes the factory chains into the chain folder under Documents.
    const TemporaryDocuments documents;
    editor->openDialog (Dialog::loadImpulseResponse);
    ASSERT_NE (editor->getFileChooser(), nullptr);
    editor->openDialog (Dialog::loadChain);
    ASSERT_NE (editor->getFileChooser(), nullptr);

    editor.reset(); // with the dialog still open
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

//==============================================================================
TEST_F (EditorFixture, TheInformationLineNeedsAWindowWiderThan864)
{
    // The line starts at x = 330 and gets width - 864 pixels: none at 864, 1 at 865 and 236 at
    // 1100. The link text has the same x and width and begins at y = 28, just where the
    // information line ends.
    EXPECT_TRUE (dvx::ui::infoLineArea (864).isEmpty());
    EXPECT_TRUE (dvx::linkstatus::textArea (800).isEmpty());
    EXPECT_EQ (dvx::ui::infoLineArea (865), Rect (330, 8, 1, 20));
    EXPECT_EQ (dvx::ui::infoLineArea (1100), Rect (330, 8, 236, 20));
    EXPECT_EQ (dvx::linkstatus::textArea (1100), Rect (330, 28, 236, 18));

    // Drawn: dark text where the line starts at 1100 px, plain header there at 864 px.
    const Rect lineStart (330, 8, 12, 20);
    // The header is light, so a dark pixel in this strip can only come from text. The gap between
    // the limits 0.6 and 0.8 leaves room for differences in anti-aliasing.
    EXPECT_LT (darkestIn (testing_support::renderComponent (*editor), lineStart), 0.6f);
    editor->setSize (864, 600);
    EXPECT_GT (darkestIn (testing_support::renderComponent (*editor), lineStart), 0.8f);
}

TEST_F (EditorFixture, HostResizesAreClampedToTheLimits)
{
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);

    struct Case
    {
        Rect asked, given;
    };
    // Width and height are limited separately, to 800..2000 and 600..1500. No aspect ratio is
    // kept, as 1900 x 610 passes unchanged, and the last case raises one side while it lowers the
    // other.
    for (const auto& c : { Case { { 0, 0, 500, 400 }, { 0, 0, 800, 600 } },
                           Case { { 0, 0, 3000, 2000 }, { 0, 0, 2000, 1500 } },
                           Case { { 0, 0, 1900, 610 }, { 0, 0, 1900, 610 } },
                           Case { { 0, 0, 799, 1501 }, { 0, 0, 800, 1500 } } })
    {
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.given) << c.asked.toString();
    }

    // The resize corner sits at the bottom right, above everything else.
    auto* corner = editor->getChildComponent (editor->getNumChildComponents() - 1);
    // JUCE draws children in list order, so the last child is the one in front. Under another
    // component the corner could not be grabbed.
    ASSERT_NE (dynamic_cast<juce::ResizableCornerComponent*> (corner), nullptr);
    EXPECT_EQ (corner->getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());
}

//==============================================================================
namespace
{
// Handles everything already posted to the message queue.
void drainMessages()
{
    // Stops as soon as the queue has nothing more to handle. The limit of 10000 keeps a message
    // that posts itself again from holding the test forever.
    for (int i = 0; i < 10000 && dvx::compat::dispatchNextMessage (true); ++i)
    {
    }
}
} // namespace

// The save writes the chosen name with ".dvxchain" appended; the question before replacing a file is
// about that file, and only "Overwrite" replaces it.
TEST_F (EditorFixture, TheOverwriteQuestionIsAboutTheFileTheSaveWrites)
{
    editor_testing::ignoreXErrors(); // the question is a window of its own
    const auto folder = freshTempFile ("");
    ASSERT_TRUE (folder.createDirectory());
    // The dot in the name matters: replacing an extension would turn "Mix 1.5" into "Mix
    // 1.dvxchain", while appending keeps the full name.
    const auto chosen = folder.getChildFile ("Mix 1.5");
    const auto written = folder.getChildFile ("Mix 1.5.dvxchain");

    // A file under the typed name alone is not replaced, so nothing is asked.
    ASSERT_TRUE (chosen.replaceWithText ("someone else's file"));
    editor->handleChosenFile (Dialog::saveChain, chosen);
    EXPECT_EQ (editor->getOverwriteQuestion(), nullptr);
    EXPECT_EQ (chosen.loadFileAsString(), "someone else's file");
    ASSERT_TRUE (written.existsAsFile());
    // Kept as the reference for an untouched file. The order is still the standard one here, and
    // the change made further down lets a later save be told apart from this one.
    const auto firstSave = written.loadFileAsString();

    const auto question = DravixFxEditor::overwriteQuestionFor (written);
    EXPECT_TRUE (question.getMessage().contains (written.getFullPathName())) << question.getMessage();
    // Button 0 and the modal result 1 used below mean the same answer: the first number is the
    // button's place in the row, the second is the value the closed window reports.
    EXPECT_EQ (question.getButtonText (0), "Overwrite");

    processor.rack.setOrder ({ 8, 7, 6, 5, 4, 3, 2, 1, 0 });
    // Cancel has to come first. It leaves the first save in place, so the check before the second
    // answer can compare with the same text, and only the last round replaces the file.
    for (const int answer : { 0, 1 }) // "Cancel", then "Overwrite"
    {
        editor->handleChosenFile (Dialog::saveChain, chosen);
        ASSERT_NE (editor->getOverwriteQuestion(), nullptr);
        EXPECT_EQ (written.loadFileAsString(), firstSave) << "nothing is written before the answer";

        editor->getOverwriteQuestion()->exitModalState (answer);
        // The answer is delivered through the message queue, so neither the write nor the clearing
        // of the question can be seen until the queue has been handled.
        drainMessages();
        EXPECT_EQ (editor->getOverwriteQuestion(), nullptr);
        EXPECT_EQ (written.loadFileAsString().contains ("order=\"8,7,6,5,4,3,2,1,0\""), answer == 1);
    }

    // Closing the editor with the question open saves nothing.
    processor.rack.resetOrder();
    editor->handleChosenFile (Dialog::saveChain, chosen);
    const auto beforeClose = written.loadFileAsString();
    editor.reset();
    // Gives callbacks left over from the closed question their chance to run, so the comparison
    // also covers a write that would come late.
    drainMessages();
    EXPECT_EQ (written.loadFileAsString(), beforeClose);
    folder.deleteRecursively();
}

// Hosts open and close the window many times while the audio runs; nothing of an editor may stay behind.
TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsLeavesNothingBehind)
{
    DravixFxProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 256);
            juce::MidiBuffer midi;
            juce::Random random (3);
            while (! stop.load())
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    const auto cycle = [&processor] (int i)
    {
        auto editor = testing_support::openEditor (processor);
        auto& dvxEditor = dynamic_cast<DravixFxEditor&> (*editor);
        dvxEditor.setSize (800 + (i % 5) * 100, 600 + (i % 3) * 100);
        dvxEditor.moveModule (i % 9, (i + 4) % 9); // the order word changes while audio reads it
        dvxEditor.timerCallback();
        dvxEditor.getHistoryBar().timerCallback();
        if (i < 20 && i % 5 == 0)
            testing_support::renderComponent (dvxEditor, 0.25f); // warms the glyph and image caches
        editor.reset();
        // What the editor's parts posted to the message queue is handled (and freed) as a host's loop would.
        drainMessages();
    };

    // Warm up (fonts, caches, the reverb's first impulse response on its own thread), then compare what a
    // hundred more cycles leave behind with what one open editor holds. Caches level off at a few tens of
    // kilobytes; a leaked control (several kilobytes each) would pass the limit many times over.
    for (int i = 0; i < 20; ++i)
        cycle (i);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    drainMessages();

    const auto inUse = testing_support::heapBytesInUse;
    const auto baseline = inUse();
    long long oneEditor = 0;
    {
        auto editor = testing_support::openEditor (processor);
        oneEditor = inUse() - baseline;
    }
    drainMessages();

    for (int i = 20; i < 120; ++i)
    {
        cycle (i);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
    const auto growth = inUse() - baseline;

    stop.store (true);
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (oneEditor, 50000);
    EXPECT_LT (growth, oneEditor / 5) << "one editor: " << oneEditor << " bytes, growth: " << growth;

    // Parameter changes after all those editors reach no attachment that is gone.
    processor.setParameterPlain ("fxM_rev_mix", 0.3f);
    processor.setParameterPlain ("input", -6.0f);
}

//==============================================================================
TEST_F (EditorFixture, PaintDrawsTheHeaderRulesAndTheTwoColouredTitle)
{
    const auto image = testing_support::renderComponent (*editor);
    ASSERT_EQ (image.getWidth(), 1100);
    ASSERT_EQ (image.getHeight(), 780);

    const auto accent = juce::Colour (0xffff6a13);
    // The orange rule covers rows 54 and 55 and a grey one lies at row 52. The column x = 400 is
    // an arbitrary point along them, and the text areas of the header end above, at y = 46.
    EXPECT_TRUE (testing_support::isNearColour (image.getPixelAt (400, 54), accent));
    EXPECT_TRUE (testing_support::isNearColour (image.getPixelAt (400, 55), accent));
    EXPECT_TRUE (testing_support::isNearColour (image.getPixelAt (400, 52), juce::Colour (0xffb4b9bf)));

    // "OSTREL" is dark ink, "FX" after it orange.
    const auto font = dvx::ui::makeBoldFont (26.0f);
    // The width is measured with the title font instead of being written as a number, because it
    // depends on the font the system supplies. It tells where the first word ends and the second
    // may begin.
    const auto w1 = juce::roundToInt (dvx::ui::textWidth (font, "OSTREL"));
    EXPECT_LT (darkestIn (image, { 16, 14, w1, 28 }), 0.2f);
    bool orangeInFx = false;
    // Searches a strip 33 px wide, starting 7 px after the first word, and stops at the first
    // match. One orange pixel is enough, since the exact glyph shapes vary with the font.
    for (int x = 16 + w1 + 7; x < 16 + w1 + 40 && ! orangeInFx; ++x)
        for (int y = 14; y < 42 && ! orangeInFx; ++y)
            orangeInFx = bool (testing_support::isNearColour (image.getPixelAt (x, y), accent));
    EXPECT_TRUE (orangeInFx);
}

// The whole window as a PNG. Writes <OSTREL_SNAPSHOT_DIR>/editor-<W>x<H>.png when that folder is set; the
// size comes from OSTREL_EDITOR_SIZE ("1100x780" unless given), held to the window's limits.
TEST_F (EditorFixture, SnapshotOfTheWholeWindow)
{
    const auto size = juce::StringArray::fromTokens (
        juce::SystemStats::getEnvironmentVariable ("OSTREL_EDITOR_SIZE", "1100x780"), "x", {});
    // Text that does not split into exactly two parts leaves the default size. A part that is no
    // number reads as 0 and is raised to the minimum, and "640x480" likewise ends as 800 x 600.
    if (size.size() == 2)
        editor->setBoundsConstrained ({ 0, 0, size[0].getIntValue(), size[1].getIntValue() });
    editor->timerCallback(); // the link line as it reads after the first second

    const auto image = testing_support::renderComponent (*editor);
    EXPECT_EQ (image.getBounds(), editor->getLocalBounds());
    // The name uses the size the editor really has, which differs from the requested one when that
    // was outside the limits.
    const auto name =
        "editor-" + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight());
    const auto written = testing_support::saveSnapshot (image, name);
    if (testing_support::snapshotDirectory() != juce::File())
    {
        EXPECT_TRUE (written.existsAsFile()) << name;
    }
}

TEST_F (EditorFixture, TheTimerWritesTheLinkLineIntoTheHeader)
{
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 1000);
    // No messages are dispatched up to this point, so the timer cannot have fired and the first
    // image is free of the link line.
    EXPECT_TRUE (editor->getLinkStatusText().isEmpty());
    const auto without = testing_support::renderComponent (*editor);

    // Called directly to avoid waiting a second. The image taken before and the one taken after
    // then differ only by what this call changed.
    editor->timerCallback();
    EXPECT_EQ (editor->getLinkStatusText(), dvx::linkstatus::buildText (processor.link));
    EXPECT_TRUE (editor->getLinkStatusText().startsWith ("OSTREL LINK"));

    // Drawn in its own orange-brown below the information line: every pixel the line adds is that colour
    // over the header, anti-aliased.
    const auto with = testing_support::renderComponent (*editor);
    // Compares the two images within the link line's area at 1100 px. Pixels that changed to a
    // blend of anything but this colour and the header count as foreign, so the check also catches
    // other drawing that spills into the strip.
    const auto ink =
        testing_support::countInk (without, with, { 330, 28, 236, 18 }, juce::Colour (0xffb8460a));
    EXPECT_GT (ink.strong, 200);
    EXPECT_EQ (ink.foreign, 0);
}

// A host may restore a state on a thread of its own while the window is open. The grid takes the
// restored order and the window is drawn again (the information line names the restored response),
// without anyone resizing it.
TEST_F (EditorFixture, ARestoreOnAHostThreadReLaysTheGridAndRepaints)
{
    editor_testing::OnDesktop window (*editor);
    ASSERT_TRUE (window.isReady());

    // A transparent child over the grid (below the header, which the link line repaints on its own)
    // sees every repaint of the window.
    struct PaintCounter : juce::Component
    {
        // A repaint of the editor's area also paints the children lying over it, so this count
        // rises whenever the part of the window under the counter is drawn again.
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } counter;
    // Keeps the counter from catching clicks meant for the controls it covers.
    counter.setInterceptsMouseClicks (false, false);
    editor->addAndMakeVisible (counter);
    // 70 is the top of the first grid row. The link line ends at y = 46, so its once-a-second
    // repaint stays outside the counter.
    counter.setBounds (editor->getLocalBounds().withTrimmedTop (70));

    const auto waitFor = [] (const std::function<bool()>& done, int timeoutMs = 3000)
    {
        // The test runs on the message thread, so nothing queued happens unless it is dispatched
        // here. The limit adds up only the 10 ms sleeps: 3000 means up to 300 rounds, and the
        // condition is tested once more at the end.
        for (int waited = 0; waited < timeoutMs && ! done(); waited += 10)
        {
            drainMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return done();
    };
    // The condition is never true, so this simply handles messages for about 200 ms. Paints caused
    // by opening the window are then over before the counter is set to zero.
    waitFor ([] { return false; }, 200); // the first paint of the window
    const auto ir = freshTempFile (".wav");
    writeNoiseBurst (ir);

    // The same parameters throughout, so no control repaints on its own: first another order, then
    // another impulse response with the order kept.
    const auto restoreOnHostThread = [this] (const juce::String& attribute, const juce::String& value)
    {
        // Starts from the processor's present state and replaces a single attribute. The second
        // restore therefore carries the reversed order set by the first one, and only the response
        // differs.
        auto xml = processor.createStateXml();
        xml->setAttribute (attribute, value);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        std::thread host (
            [&] { processor.setStateInformation (state.getData(), static_cast<int> (state.getSize())); });
        // This thread handles no messages while it waits, so the restore has to finish without
        // help from the message thread. The new layout can only follow later, once waitFor
        // dispatches.
        host.join();
    };

    counter.paints = 0;
    restoreOnHostThread ("order", "8,7,6,5,4,3,2,1,0");
    EXPECT_TRUE (
        waitFor ([&] { return editor->getModulePanel (ModuleId::utility).getPosition() == cell (0); }))
        << "the grid keeps the old order";
    EXPECT_EQ (editor->getModulePanel (ModuleId::distortion).getPosition(), cell (8));
    EXPECT_TRUE (waitFor ([&] { return counter.paints > 0; })) << "the window was not drawn again";

    counter.paints = 0;
    restoreOnHostThread ("ir", ir.getFullPathName());
    // The order is unchanged this time, so the repaint cannot come from panels moving and must be
    // caused by the new response itself.
    EXPECT_TRUE (waitFor ([&] { return counter.paints > 0; }))
        << "the information line keeps the old response";
    EXPECT_EQ (editor->informationText(), "Drag a title to reorder.  IR: " + processor.rack.getIrName());
    EXPECT_NE (processor.rack.getIrName(), "Built-in Hall");
    EXPECT_EQ (editor->getModulePanel (ModuleId::utility).getPosition(), cell (0));

    // The counter is a local of this test while the editor belongs to the fixture and lives on
    // until teardown, so the two are separated here.
    editor->removeChildComponent (&counter);
    ir.deleteFile();
}

// What the editor itself changes on the screen (the grid after a restore or a chain load, the link line) is
// drawn when it changes, not at some later moment the system chooses: on Windows that moment is the
// display's vertical blank, which under Wine never comes (DXGI's wait for it never succeeds).
TEST_F (EditorFixture, ItsOwnChangesAreDrawnAtOnce)
{
    editor->stopTimer(); // the link line changes only when the test says
    editor_testing::OnDesktop window (*editor);
    ASSERT_TRUE (window.isReady());

    struct PaintCounter : juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } grid, header;
    for (auto* counter : { &grid, &header })
    {
        counter->setInterceptsMouseClicks (false, false);
        editor->addAndMakeVisible (*counter);
    }
    grid.setBounds (editor->getLocalBounds().withTrimmedTop (70));
    header.setBounds (dvx::linkstatus::textArea (editor->getWidth()));
    // Until the window has drawn what it had to: an X server may still be copying the last paint, and until
    // it says it is done the window holds back the next one, at once or not. On a loaded machine that can
    // take longer than a moment, so each try waits longer than the one before.
    const auto settle = [] (int tenths)
    {
        for (int i = 0; i < 10 * tenths; ++i)
        {
            drainMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    // No message is handled between a change and the count. Drawn later, as the framework's own repaint
    // does it, would count nothing on every try.
    for (int attempt = 1; attempt <= 4; ++attempt)
    {
        settle (2 * attempt);
        grid.paints = 0;
        processor.viewChanged.sendSynchronousChangeMessage(); // as a restore's notice arrives
        if (grid.paints > 0)
            break;
    }
    EXPECT_GT (grid.paints, 0) << "the grid after a restore";

    processor.link.syncWithLinkFile (false);
    settle (8);
    header.paints = 0;
    const auto before = editor->getLinkStatusText();
    editor->timerCallback();
    ASSERT_NE (editor->getLinkStatusText(), before);
    EXPECT_GT (header.paints, 0) << "the link line";

    for (auto* counter : { &grid, &header })
        editor->removeChildComponent (counter);
}
