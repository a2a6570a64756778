/*
 * Makes one component both ends of a reorder drag. The source handle packs its moduleIndex into
 * the drag description, the handle under the pointer decodes it to accept or refuse, and the drop
 * passes both ids to onDrop. The owner must set moduleIndex and onDrop; with no onDrop a drop only
 * clears the highlight.
 */
#include "ModuleHandle.h"

#include "Palette.h"

namespace
{
const juce::String
    handleTooltip ("Drag onto another module to change the order the sound goes through them.");
} // namespace

ModuleHandle::ModuleHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip (handleTooltip);
}

ModuleHandle::~ModuleHandle() = default;

void ModuleHandle::mouseDrag (const juce::MouseEvent& e)
{
    // getDistanceFromDragStart() is the distance rounded to whole pixels.
    if (e.getDistanceFromDragStart() <= dragThresholdPx)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // mouseDrag runs again for each further movement, so a drag already under way must not be
    // started twice.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    container->startDragging (juce::var (moduleIndex), this, juce::ScaledImage(), false);
}

void ModuleHandle::paint (juce::Graphics& g)
{
    if (dragHover)
    {
        g.setColour (dvx::ui::palette::accent.withAlpha (static_cast<juce::uint8> (89)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    // The grip: two rows of three dots near the right end.
    g.setColour (dvx::ui::palette::labelGrey);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            g.fillEllipse (w - 22.0f + 5.0f * static_cast<float> (j),
                           h * 0.5f - 4.0f + 5.0f * static_cast<float> (i), 2.5f, 2.5f);
}

int ModuleHandle::moduleFromDescription (const juce::var& description) noexcept
{
    // The type is tested first because juce::var converts other types too: an empty var would
    // become 0, a valid module id.
    if (description.isInt() || description.isInt64())
        return static_cast<int> (description);
    return -1;
}

bool ModuleHandle::isInterestedInDragSource (const SourceDetails& details)
{
    const auto dragged = moduleFromDescription (details.description);
    return dragged >= 0 && dragged != moduleIndex;
}

void ModuleHandle::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void ModuleHandle::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void ModuleHandle::itemDropped (const SourceDetails& details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight is cleared here, before onDrop
    // rearranges anything.
    dragHover = false;
    repaint();
    if (onDrop)
        onDrop (moduleFromDescription (details.description), moduleIndex);
}
