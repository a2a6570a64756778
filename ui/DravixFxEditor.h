#pragma once

#include "../history/BraskHistoryBar.h"
#include "EditorLayout.h"
#include "ModuleHandle.h"
#include "OrangeChromeLook.h"
#include "Panel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class DravixFxProcessor;

// The plug-in window: a header with the title, the information and link lines, the history bar, the Input
// and Output knobs and "LOAD IR..."; a 3 x 3 grid of module panels in processing order, each with its on
// switch, a draggable title and its controls; and a bottom strip with MOTION, DUCK and the chain buttons.
// What it shows is rebuilt from the processor each time it opens; it stores nothing of its own.
//
// The members are declared in the order they are built and destroyed in: the look first (and therefore
// last to go), the open file dialog last.
class DravixFxEditor : public juce::AudioProcessorEditor,
                       public juce::DragAndDropContainer,
                       public juce::Timer
{
public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 780;
    static constexpr int minWidth = 800;
    static constexpr int minHeight = 600;
    static constexpr int maxWidth = 2000;
    static constexpr int maxHeight = 1500;
    static constexpr int timerPeriodMs = 1000;

    // The three file dialogs and how each is set up.
    enum class Dialog
    {
        saveChain,
        loadChain,
        loadImpulseResponse
    };

    struct DialogSettings
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        int flags = 0;
    };

    explicit DravixFxEditor (DravixFxProcessor&);
    ~DravixFxEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // Settings for a dialog as it would open now (the save dialog creates the chain folder).
    static DialogSettings settingsFor (Dialog);
    // Opens a dialog asynchronously, replacing any dialog still open. Before the load dialog opens for the
    // first time in this instance, the chain folder gets the factory chains it lacks.
    void openDialog (Dialog);
    // What happens with the file a dialog returned (an empty File when it was cancelled).
    void handleChosenFile (Dialog, const juce::File&);
    // The question asked before a chain save replaces a file: it names the file the save really writes.
    static juce::MessageBoxOptions overwriteQuestionFor (const juce::File& target);

    // The module drop: the dragged module takes the target's slot and the grid follows at once.
    void moveModule (int draggedModule, int targetModule);

    // Read-only views for tests and snapshots.
    dvx::ui::Panel& getModulePanel (int moduleId) { return *modulePanels[static_cast<size_t> (moduleId)]; }
    const std::vector<juce::Component*>& getModuleControls (int moduleId) const
    {
        return moduleControls[static_cast<size_t> (moduleId)];
    }
    ModuleHandle& getModuleHandle (int moduleId) { return moduleHandles[static_cast<size_t> (moduleId)]; }
    const std::vector<juce::Component*>& getIoControls() const { return ioControls; }
    const std::vector<juce::Component*>& getMotionControls() const { return motionControls; }
    const std::vector<juce::Component*>& getDuckControls() const { return duckControls; }
    dvx::ui::Panel& getMotionPanel() { return *motionPanel; }
    dvx::ui::Panel& getDuckPanel() { return *duckPanel; }
    juce::TextButton& getLoadIrButton() { return loadIrButton; }
    juce::TextButton& getSaveChainButton() { return saveChainButton; }
    juce::TextButton& getLoadChainButton() { return loadChainButton; }
    juce::TextButton& getResetOrderButton() { return resetOrderButton; }
    dvx::BraskHistoryBar& getHistoryBar() { return historyBar; }
    juce::ComboBox& getQualityBox() { return qualityBox; }
    const juce::String& getLinkStatusText() const { return linkStatusText; }
    juce::FileChooser* getFileChooser() const { return fileChooser.get(); }
    juce::AlertWindow* getOverwriteQuestion() const { return overwriteQuestion.get(); }
    juce::String informationText() const;

private:
    void addModuleControl (std::vector<juce::Component*>& list, const juce::String& id);
    void saveChainAsking (const juce::File& chosen);
    std::array<int, dvx::ui::numModules> controlCounts() const;

    DravixFxProcessor& processor;
    dvx::ui::OrangeChromeLook look;
    std::array<std::unique_ptr<dvx::ui::Panel>, dvx::ui::numModules> modulePanels;
    std::array<std::vector<juce::Component*>, dvx::ui::numModules> moduleControls; // not owning
    std::vector<juce::Component*> ioControls;                                      // not owning
    std::vector<std::unique_ptr<juce::Component>> ownedControls;                   // in creation order
    juce::TextButton loadIrButton;
    juce::TextButton saveChainButton;
    juce::TextButton loadChainButton;
    juce::TextButton resetOrderButton;
    std::array<ModuleHandle, dvx::ui::numModules> moduleHandles;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<dvx::ui::Panel> motionPanel, duckPanel;
    std::vector<juce::Component*> motionControls, duckControls; // not owning
    dvx::BraskHistoryBar historyBar;
    // The distortion's quality, "Standard" or "High": under the Distortion panel's knobs. Not a host
    // parameter; it follows the processor whenever a restore or a chain may have changed it.
    juce::Label qualityCaption;
    juce::ComboBox qualityBox;
    juce::String linkStatusText;
    std::unique_ptr<juce::FileChooser> fileChooser;       // the dialog now open, kept alive while it runs
    std::unique_ptr<juce::AlertWindow> overwriteQuestion; // open while it waits for an answer

    // Hears of a restore or chain load that changed the order or the impulse response, on the message
    // thread whichever thread the change came from; listening from the end of construction to the start
    // of destruction.
    struct ViewChangeListener : juce::ChangeListener
    {
        std::function<void()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { onChange(); }
    } viewChangeListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravixFxEditor)
};
