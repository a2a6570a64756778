#pragma once

// Repainting that reaches the screen whatever the system's display does. The framework's Windows window
// (JUCE 7.0.5) only notes a repaint and hands it to the system at the display's next vertical blank, which
// a thread of its own waits for with DXGI's IDXGIOutput::WaitForVBlank; where that wait never succeeds (as
// under Wine) the blank never comes and nothing noted is ever drawn. Asking the window to paint what is
// pending at once does not wait for it, on any system.

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvx::compat
{
// Repaints the area of the component (in its own coordinates) and draws it at once when the component is
// on the screen. Message thread only.
inline void repaintNow (juce::Component& component, juce::Rectangle<int> area)
{
    component.repaint (area);
    if (component.isShowing())
        if (auto* peer = component.getPeer())
            peer->performAnyPendingRepaintsNow();
}

inline void repaintNow (juce::Component& component) { repaintNow (component, component.getLocalBounds()); }
} // namespace dvx::compat
