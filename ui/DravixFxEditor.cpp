#include "DravixFxEditor.h"

#include "../compat/RepaintNow.h"
#include "../core/ChainFiles.h"
#include "../core/DravixFxProcessor.h"
#include "../core/FactoryChains.h"
#include "../link/LinkStatus.h"
#include "ChromeDrawing.h"
#include "Controls.h"
#include "FontHelpers.h"
#include "Palette.h"

namespace
{
// Each module's controls, by module id; the first is its on switch. The host ids carry the prefix "fxM_".
const std::array<std::vector<const char*>, dvx::ui::numModules>& moduleControlIds()
{
    // The row number is the module index used for titles, panels and handles, so rows can't be
    // reordered alone. Within a row, resized() puts the first control in the switch's place and
    // the rest in order. An id the catalogue lacks is skipped, which moves those after it up one
    // place, so the first id in particular has to exist.
    static const std::array<std::vector<const char*>, dvx::ui::numModules> ids { {
        { "dist_on", "dist_mode", "dist_drive", "dist_tone", "dist_mix" },
        { "shift_on", "shift_mode", "shift_amt", "shift_mix" },
        { "chor_on", "chor_rate", "chor_depth", "chor_mix" },
        { "phas_on", "phas_rate", "phas_depth", "phas_fb", "phas_mix" },
        { "dly_on", "dly_mode", "dly_time", "dly_fb", "dly_tone", "dly_mix" },
        { "rev_on", "rev_type", "rev_size", "rev_damp", "rev_width", "rev_mix" },
        { "eq_on", "eq_low", "eq_mid", "eq_midf", "eq_high" },
        { "comp_on", "comp_mode", "comp_thresh", "comp_ratio", "comp_amt", "comp_atk", "comp_rel",
          "comp_gain" },
        { "util_on", "util_ms", "util_gain", "util_pan", "util_width", "util_mono", "util_hp", "util_lp" },
    } };
    return ids;
}

constexpr int qualityStandardId = 1, qualityHighId = 2;
constexpr const char* qualityTooltip =
    "Distortion quality. Standard: the classic sound. High: the same shapes without the harsh tones they fold "
    "back at high drive (uses more CPU; Bitcrush stays as it is). Saved with the project and chains.";

constexpr const char* motionTitle = "Motion  -  moves one knob for you";
constexpr const char* duckTitle = "Duck  -  pump on the kick";

const juce::Colour windowFill { 0xffd9dcdf };
const juce::Colour headerFill { 0xffeceef0 };
const juce::Colour headerRule { 0xffb4b9bf };
// The rule rows that paint() draws at 52 to 55 are the last four of this height, but they are
// written as numbers and don't follow it.
constexpr int headerHeight = 56;
} // namespace

DravixFxEditor::DravixFxEditor (DravixFxProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , historyBar (p.history)
{
    setLookAndFeel (&look);

    // Module panels, each directly followed by its own controls, so a panel always lies below them.
    for (int m = 0; m < dvx::ui::numModules; ++m)
    {
        auto& panel = modulePanels[static_cast<size_t> (m)];
        panel = std::make_unique<dvx::ui::Panel> (moduleTitle (static_cast<unsigned> (m)));
        addAndMakeVisible (*panel);

        for (const auto* id : moduleControlIds()[static_cast<size_t> (m)])
            addModuleControl (moduleControls[static_cast<size_t> (m)], juce::String ("fxM_") + id);
    }

    for (const auto* id : { "input", "output" })
        addModuleControl (ioControls, id);

    // The handles lie above every panel and module control.
    for (int m = 0; m < dvx::ui::numModules; ++m)
    {
        auto& handle = moduleHandles[static_cast<size_t> (m)];
        handle.moduleIndex = m;
        handle.onDrop = [this] (int dragged, int target) { moveModule (dragged, target); };
        addAndMakeVisible (handle);
    }

    motionPanel = std::make_unique<dvx::ui::Panel> (motionTitle);
    duckPanel = std::make_unique<dvx::ui::Panel> (duckTitle);
    addAndMakeVisible (*motionPanel);
    addAndMakeVisible (*duckPanel);
    for (const auto* id : { "mod_src", "mod_rate", "mod_depth", "mod_target" })
        addModuleControl (motionControls, id);
    for (const auto* id : { "duck_on", "duck_src", "duck_amt", "duck_rel" })
        addModuleControl (duckControls, id);

    saveChainButton.setButtonText ("SAVE CHAIN...");
    saveChainButton.setTooltip (
        "Save the whole rack (settings, order and reverb IR) to use again in any project.");
    saveChainButton.onClick = [this] { openDialog (Dialog::saveChain); };
    loadChainButton.setButtonText ("LOAD CHAIN...");
    loadChainButton.setTooltip ("Load a saved rack.");
    loadChainButton.onClick = [this] { openDialog (Dialog::loadChain); };
    resetOrderButton.setButtonText ("RESET ORDER");
    resetOrderButton.setTooltip ("Put the modules back in their standard order.");
    resetOrderButton.onClick = [this]
    {
        processor.rack.resetOrder();
        resized();
    };
    addAndMakeVisible (saveChainButton);
    addAndMakeVisible (loadChainButton);
    addAndMakeVisible (resetOrderButton);

    loadIrButton.setButtonText ("LOAD IR...");
    loadIrButton.onClick = [this] { openDialog (Dialog::loadImpulseResponse); };
    addAndMakeVisible (loadIrButton);

    addAndMakeVisible (historyBar);

    qualityBox.addItem ("Standard", qualityStandardId);
    qualityBox.addItem ("High", qualityHighId);
    qualityBox.setTooltip (qualityTooltip);
    qualityBox.setSelectedId (processor.isHighQuality() ? qualityHighId : qualityStandardId,
                              juce::dontSendNotification);
    qualityBox.onChange = [this] { processor.setHighQuality (qualityBox.getSelectedId() == qualityHighId); };
    qualityCaption.setText ("QUALITY", juce::dontSendNotification);
    qualityCaption.setJustificationType (juce::Justification::centredLeft);
    qualityCaption.setFont (dvx::ui::makeBoldFont (10.5f));
    qualityCaption.setColour (juce::Label::textColourId, dvx::ui::palette::labelGrey);
    qualityCaption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (qualityCaption);
    addAndMakeVisible (qualityBox);

    startTimer (timerPeriodMs);

    // A click anywhere in the window gives it the keyboard focus, so the undo and redo shortcuts work
    // whichever control was touched last (none of them wants the focus itself).
    setWantsKeyboardFocus (true);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (defaultWidth, defaultHeight);

    // A host may restore its project while the window is open, on a thread of its own: the grid and
    // the information line follow the order and the impulse response it brought.
    viewChangeListener.onChange = [this]
    {
        qualityBox.setSelectedId (processor.isHighQuality() ? qualityHighId : qualityStandardId,
                                  juce::dontSendNotification);
        resized();
        dvx::compat::repaintNow (*this);
    };
    processor.viewChanged.addChangeListener (&viewChangeListener);
}

DravixFxEditor::~DravixFxEditor()
{
    // Comes off before the teardown goes any further, so a change in the processor can't start a
    // layout on an editor that is being destroyed.
    processor.viewChanged.removeChangeListener (&viewChangeListener);

    // The look goes last of all members; nothing may still be drawn with it by then.
    setLookAndFeel (nullptr);
}

// Creates one control, shows it and files it under list. An id missing from the catalogue adds
// nothing, so a list may be shorter than its table row.
void DravixFxEditor::addModuleControl (std::vector<juce::Component*>& list, const juce::String& id)
{
    auto control = dvx::ui::makeControl (fxCatalogue(), processor.parameters, id);
    if (control == nullptr)
        return;

    addAndMakeVisible (*control);
    // The lists hold plain pointers for layout, while ownedControls owns the objects. The pointer
    // is taken before the move, which leaves control empty.
    list.push_back (control.get());
    ownedControls.push_back (std::move (control));
}

std::array<int, dvx::ui::numModules> DravixFxEditor::controlCounts() const
{
    std::array<int, dvx::ui::numModules> counts {};
    // Counts the controls that were actually created, the switch included, so the layout matches
    // the lists resized() walks through.
    for (size_t m = 0; m < counts.size(); ++m)
        counts[m] = static_cast<int> (moduleControls[m].size());
    return counts;
}

//==============================================================================
void DravixFxEditor::resized()
{
    const auto layout = dvx::ui::EditorLayout::compute (
        getWidth(), getHeight(), processor.rack.getOrderWord(), controlCounts(),
        static_cast<int> (motionControls.size()), static_cast<int> (duckControls.size()));

    if (ioControls.size() == 2)
    {
        ioControls[0]->setBounds (layout.inputKnob);
        ioControls[1]->setBounds (layout.outputKnob);
    }
    loadIrButton.setBounds (layout.loadIrButton);
    historyBar.setBounds (layout.historyBar);

    saveChainButton.setBounds (layout.chainButtons[0]);
    loadChainButton.setBounds (layout.chainButtons[1]);
    resetOrderButton.setBounds (layout.chainButtons[2]);

    motionPanel->setBounds (layout.motionPanel);
    duckPanel->setBounds (layout.duckPanel);
    for (size_t i = 0; i < motionControls.size(); ++i)
        motionControls[i]->setBounds (layout.motionControls[i]);
    for (size_t i = 0; i < duckControls.size(); ++i)
        duckControls[i]->setBounds (layout.duckControls[i]);

    for (size_t m = 0; m < modulePanels.size(); ++m)
    {
        const auto& place = layout.modules[m];
        modulePanels[m]->setBounds (place.panel);
        moduleHandles[m].setBounds (place.handle);

        const auto& controls = moduleControls[m];
        if (controls.empty())
            continue;
        controls.front()->setBounds (place.onSwitch);
        for (size_t i = 1; i < controls.size(); ++i)
            controls[i]->setBounds (place.controls[i - 1]);
    }
    // The caption above the choice, as the other choices have theirs, where the panel has room for both.
    auto room = layout.modules[ModuleId::distortion].underControls;
    constexpr int captionHeight = 14, boxHeight = 22;
    qualityCaption.setVisible (room.getHeight() >= captionHeight + boxHeight);
    if (qualityCaption.isVisible())
        qualityCaption.setBounds (room.removeFromTop (captionHeight));
    qualityBox.setBounds (room.removeFromTop (boxHeight));
}

juce::String DravixFxEditor::informationText() const
{
    return "Drag a title to reorder.  IR: " + processor.rack.getIrName();
}

void DravixFxEditor::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();

    g.fillAll (windowFill);
    // The grain is mostly transparent and only tints what is below, so each flat fill has to come
    // before its texture.
    dvx::ui::fillBrushedTexture (g, getLocalBounds().toFloat(), 0.35f);

    // Window bevel: light on the top and left, dark on the bottom and right.
    g.setColour (dvx::ui::palette::white.withAlpha (static_cast<juce::uint8> (204)));
    g.fillRect (0, 0, W, 1);
    g.fillRect (0, 0, 1, H);
    g.setColour (dvx::ui::palette::black.withAlpha (static_cast<juce::uint8> (46)));
    g.fillRect (0, H - 1, W, 1);
    g.fillRect (W - 1, 0, 1, H);

    // Header strip with its orange rule.
    g.setColour (headerFill);
    // The strip covers the first 56 rows of the bevel, so the light top line is drawn again after
    // it.
    g.fillRect (0, 0, W, headerHeight);
    dvx::ui::fillBrushedTexture (g, juce::Rectangle<int> (0, 0, W, headerHeight).toFloat(), 0.30f);
    g.setColour (dvx::ui::palette::white);
    g.fillRect (0, 0, W, 1);
    g.setColour (headerRule);
    g.fillRect (0, 52, W, 1);
    g.setColour (dvx::ui::palette::white.withAlpha (static_cast<juce::uint8> (230)));
    g.fillRect (0, 53, W, 1);
    g.setColour (dvx::ui::palette::accent);
    g.fillRect (0, 54, W, 2);

    // Title: "OSTREL" in ink, "FX" in orange a little further on.
    const auto titleFont = dvx::ui::makeBoldFont (26.0f);
    // The second word's position depends on the measured width of the first plus a gap
    // proportional to the font height, so the spacing follows the font. The extra 4 px keep each
    // box wider than its text.
    const auto w1 = dvx::ui::textWidth (titleFont, "OSTREL");
    const auto w2 = dvx::ui::textWidth (titleFont, "FX");
    g.setFont (titleFont);
    g.setColour (dvx::ui::palette::ink);
    g.drawText ("OSTREL", juce::Rectangle<float> (16.0f, 8.0f, w1 + 4.0f, 40.0f),
                juce::Justification::centredLeft, false);
    g.setColour (dvx::ui::palette::accent);
    g.drawText ("FX",
                juce::Rectangle<float> (16.0f + w1 + 0.26f * titleFont.getHeight(), 8.0f, w2 + 4.0f, 40.0f),
                juce::Justification::centredLeft, false);

    // Information line: how to reorder, and the reverb's impulse response.
    g.setFont (dvx::ui::makeFont (12.0f));
    g.setColour (dvx::ui::palette::mutedText);
    // A long impulse response name is squeezed to no less than 70% of its width on the single line
    // before it is shortened.
    g.drawFittedText (informationText(), dvx::ui::infoLineArea (W), juce::Justification::centredLeft, 1,
                      0.7f);

    // Link status line, below the information line.
    dvx::linkstatus::draw (g, linkStatusText, W);
}

bool DravixFxEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Needs Command on macOS or Ctrl elsewhere, without Alt. The range check keeps codes outside 1
    // to 255, which can't be the letters tested below, away from the character conversion.
    if (! mods.isCommandDown() || mods.isAltDown() || code <= 0 || code >= 256)
        return false;

    // Upper-casing makes the match independent of the case reported. Z undoes, Shift+Z and plain Y
    // redo, and Shift+Y is not handled.
    const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (code));
    const auto shift = mods.isShiftDown();

    if (letter == 'Z')
    {
        if (shift)
            processor.history.redo();
        else
            processor.history.undo();
    }
    else if (letter == 'Y' && ! shift)
    {
        processor.history.redo();
    }
    else
    {
        // Returning false lets JUCE offer the key elsewhere. Handled shortcuts return true even
        // when there was nothing to undo or redo.
        return false;
    }

    historyBar.refresh();
    return true;
}

// Rebuilding the link status line is all the editor's timer does; it repaints the header only on a change.
void DravixFxEditor::timerCallback() { dvx::linkstatus::refresh (*this, linkStatusText, processor.link); }

//==============================================================================
void DravixFxEditor::moveModule (int draggedModule, int targetModule)
{
    // Called by a handle's onDrop with the two module indices. The rack changes first, since
    // resized() reads the order back from it.
    processor.rack.moveModule (draggedModule, targetModule);
    resized();
}

DravixFxEditor::DialogSettings DravixFxEditor::settingsFor (Dialog dialog)
{
    using Browser = juce::FileBrowserComponent;
    switch (dialog)
    {
        case Dialog::saveChain:
            // The dialog's own overwrite warning would ask about the name typed, not the file written.
            return { "Save FX chain", dvx::chainSaveStartLocation(), dvx::chainPattern,
                     Browser::saveMode | Browser::canSelectFiles };
        case Dialog::loadChain:
            return { "Load FX chain", dvx::chainFolder(), dvx::chainPattern,
                     Browser::openMode | Browser::canSelectFiles };
        // Shares its settings with default, so every path returns a value. The empty File names no
        // starting folder and leaves that to the chooser.
        case Dialog::loadImpulseResponse:
        default:
            return { "Load impulse response", juce::File(), dvx::impulseResponsePatterns,
                     Browser::openMode | Browser::canSelectFiles };
    }
}

void DravixFxEditor::openDialog (Dialog dialog)
{
    // The factory chains the chain folder lacks are put there first, so the dialog shows them.
    if (dialog == Dialog::loadChain)
        dvx::offerFactoryChains (processor);

    const auto settings = settingsFor (dialog);

    // Replacing the chooser closes any dialog still open.
    fileChooser.reset();
    fileChooser =
        std::make_unique<juce::FileChooser> (settings.title, settings.initialLocation, settings.patterns);

    fileChooser->launchAsync (settings.flags,
                              [safeThis = juce::Component::SafePointer<DravixFxEditor> (this),
                               dialog] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->handleChosenFile (dialog, chooser.getResult());
                              });
}

void DravixFxEditor::handleChosenFile (Dialog dialog, const juce::File& file)
{
    if (file == juce::File())
        return;

    switch (dialog)
    {
        case Dialog::saveChain:
            saveChainAsking (file);
            break;

        case Dialog::loadChain:
            if (dvx::loadChain (processor, file))
            {
                resized();
                dvx::compat::repaintNow (*this);
            }
            break;

        case Dialog::loadImpulseResponse:
            if (dvx::loadImpulseResponse (processor, file))
                dvx::compat::repaintNow (*this);
            break;
    }
}

// The button order is a contract with saveChainAsking(): text 0 becomes the button that answers 1
// and overwrites, text 1 the one that answers 0.
juce::MessageBoxOptions DravixFxEditor::overwriteQuestionFor (const juce::File& target)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("File already exists")
        .withMessage ("There's already a file called: " + target.getFullPathName()
                      + "\n\nAre you sure you want to overwrite it?")
        .withButton ("Overwrite")
        .withButton ("Cancel");
}

// Saves at once when the file the save writes is new; otherwise asks first, about that file. A question
// still open is replaced, as a dialog is.
void DravixFxEditor::saveChainAsking (const juce::File& chosen)
{
    const auto target = dvx::chainFileFor (chosen);
    // The target serves for this test and for the wording of the question; saveChain() is given
    // the chosen file in both branches.
    if (! target.exists())
    {
        dvx::saveChain (processor, chosen);
        return;
    }

    const auto question = overwriteQuestionFor (target);
    // The new window is built before the assignment destroys the old one, so the two have
    // different addresses, which the pointer comparison in the callback relies on.
    overwriteQuestion = std::make_unique<juce::AlertWindow> (question.getTitle(), question.getMessage(),
                                                             question.getIconType(), this);
    overwriteQuestion->addButton (question.getButtonText (0), 1, juce::KeyPress (juce::KeyPress::returnKey));
    overwriteQuestion->addButton (question.getButtonText (1), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // A question that was replaced or closed with the editor answers 0 later; it saves nothing.
    auto answered = [safeThis = juce::Component::SafePointer<DravixFxEditor> (this), chosen,
                     asked = overwriteQuestion.get()] (int answer)
    {
        // The stored pointer is only compared, never dereferenced, as its window may be gone. A
        // late answer from a replaced question thus can't save or close the current one.
        if (safeThis == nullptr || safeThis->overwriteQuestion.get() != asked)
            return;
        if (answer == 1)
            dvx::saveChain (safeThis->processor, chosen);
        safeThis->overwriteQuestion.reset();
    };
    // The last argument tells JUCE not to delete the window on dismissal: overwriteQuestion owns
    // it, and the callback's reset() destroys it.
    overwriteQuestion->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answered)),
                                        false);
}

//==============================================================================
juce::AudioProcessorEditor* DravixFxProcessor::createEditor() { return new DravixFxEditor (*this); }
