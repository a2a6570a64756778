#pragma once

#include "support/WindowSystemErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Real mouse gestures for editor tests: the component goes on the desktop (an X window under Xvfb) and the
// events enter through its window peer, as the windowing system delivers them, so the framework's own
// hit-testing, drag-and-drop and button logic all take part.
namespace editor_testing
{
// Windowing errors that would end the process are ignored, as hosts do.
inline void ignoreXErrors() { testing_support::ignoreWindowSystemErrors(); }

class OnDesktop
{
public:
    explicit OnDesktop (juce::Component& windowToShow)
        : window (windowToShow)
    {
        ignoreXErrors();
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~OnDesktop() { window.removeFromDesktop(); }

    bool isReady() const { return window.getPeer() != nullptr; }

    OnDesktop (const OnDesktop&) = delete;
    OnDesktop& operator= (const OnDesktop&) = delete;

private:
    juce::Component& window;
};

class Mouse
{
public:
    explicit Mouse (juce::Component& window)
        : top (window)
    {
    }

    // Positions are in the coordinates of `relativeTo` (the window itself when null).
    void down (juce::Point<int> p, juce::Component* relativeTo = nullptr) { send (p, relativeTo, true); }
    void moveWithButton (juce::Point<int> p, juce::Component* relativeTo = nullptr)
    {
        send (p, relativeTo, true);
    }
    void up (juce::Point<int> p, juce::Component* relativeTo = nullptr) { send (p, relativeTo, false); }

    // Press at `from`, move there in a few steps with the button held, release at `to`.
    void drag (juce::Point<int> from, juce::Point<int> to, juce::Component* relativeTo = nullptr,
               int steps = 6)
    {
        down (from, relativeTo);
        for (int i = 1; i <= steps; ++i)
            moveWithButton (from + (to - from) * i / steps, relativeTo);
        up (to, relativeTo);
    }

    void click (juce::Component& target)
    {
        const auto centre = target.getLocalBounds().getCentre();
        down (centre, &target);
        up (centre, &target);
    }

private:
    void send (juce::Point<int> p, juce::Component* relativeTo, bool buttonDown)
    {
        auto* peer = top.getPeer();
        if (peer == nullptr)
            return;

        const auto inWindow = relativeTo != nullptr ? top.getLocalPoint (relativeTo, p) : p;
        time += 20;
        peer->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, inWindow.toFloat(),
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace editor_testing
