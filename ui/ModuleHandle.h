#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The draggable title of one module panel. Dragging it more than 4 px starts a drag whose description is
// the module id; another module's handle accepts the drop and reports (dragged id, its own id) through
// onDrop. A handle never accepts its own module, and nothing else in the editor accepts these drags.
class ModuleHandle : public juce::Component,
                     public juce::DragAndDropTarget,
                     public juce::SettableTooltipClient
{
public:
    static constexpr int dragThresholdPx = 4;

    ModuleHandle();
    ~ModuleHandle() override;

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The module id a drag description stands for, or -1 when it holds no integer.
    static int moduleFromDescription (const juce::var& description) noexcept;

    int moduleIndex = 0;
    bool dragHover = false;
    std::function<void (int draggedModule, int targetModule)> onDrop;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleHandle)
};
