#include "ClapGui.h"

#include "ClapEventLoop.h"
#include "ClapPlugin.h"
#include "ClapWindowApi.h"

namespace dvx::clap
{
EditorWindow::EditorWindow (juce::AudioProcessor& processor, std::function<void (int, int)> editorResized)
    : onEditorResized (std::move (editorResized))
{
    setOpaque (true);
    // The window owns the editor from here on. If the processor gives none, the window stays empty
    // and makeEditorWindow discards it.
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);

    // setSize calls resized at once; the flag stops that call from writing the size just taken
    // from the editor back to it.
    const juce::ScopedValueSetter<bool> following (followingEditor, true);
    setSize (sizeToContainEditor().getWidth(), sizeToContainEditor().getHeight());
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
    {
        // Menus the editor opened must go before it does. The processor then has to forget the
        // editor while it still exists, since the unique_ptr deletes it only after this body has
        // run.
        juce::PopupMenu::dismissAllActiveMenus();
        editor->processor.editorBeingDeleted (editor.get());
    }
}

// The area includes the editor's scale: an editor of 400 by 300 at scale 2 needs a window of 800
// by 600.
juce::Rectangle<int> EditorWindow::sizeToContainEditor() const
{
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}

void EditorWindow::setEditorScale (float scale)
{
    if (editor == nullptr)
        return;

    // Measured before the scale changes, so the editor keeps its size in its own units and the
    // window gives way: going from scale 1 to 2, an editor of 400 by 300 stays so while the window
    // grows to 800 by 600.
    const auto editorArea = editor->getLocalArea (this, getLocalBounds());
    {
        // Both calls can report bounds that are only half updated. childBoundsChanged ignores them
        // while the flag is set, and the call after this block settles the size once.
        const juce::ScopedValueSetter<bool> resizing (resizingEditor, true);
        editor->setScaleFactor (scale);
        editor->setBounds (editorArea.withPosition (0, 0));
    }
    childBoundsChanged (editor.get());
}

void EditorWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void EditorWindow::childBoundsChanged (juce::Component*)
{
    if (resizingEditor || editor == nullptr)
        return;

    const auto wanted = sizeToContainEditor();
    // Moving the editor without resizing it ends here, so the host gets no needless request.
    if (wanted.getWidth() == getWidth() && wanted.getHeight() == getHeight())
        return;

    {
        const juce::ScopedValueSetter<bool> following (followingEditor, true);
        setSize (wanted.getWidth(), wanted.getHeight());
    }
    if (onEditorResized)
        onEditorResized (wanted.getWidth(), wanted.getHeight());
}

void EditorWindow::resized()
{
    if (followingEditor || editor == nullptr)
        return;

    // The reverse of sizeToContainEditor: a window of 800 by 600 at scale 2 makes the editor 400
    // by 300. The flag keeps this change from returning to the host as a resize request.
    const juce::ScopedValueSetter<bool> resizing (resizingEditor, true);
    editor->setBounds (editor->getLocalArea (this, getLocalBounds()).withPosition (0, 0));
}

//==============================================================================
namespace
{
// Sizes the host sees are physical pixels: the window's size times the framework's desktop scale.
float desktopScale() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }
uint32_t toHost (int logical)
{
    return static_cast<uint32_t> (juce::jmax (0, juce::roundToInt (logical * desktopScale())));
}
int fromHost (uint32_t physical) { return juce::roundToInt (static_cast<float> (physical) / desktopScale()); }
} // namespace

bool ClapPlugin::guiIsApiSupported (const char* api, bool isFloating) const
{
    return isNativeWindowApi (api) && ! isFloating && processor != nullptr && processor->hasEditor();
}

bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    // One window at a time: a second create is refused until guiDestroy has run.
    if (! guiIsApiSupported (api, isFloating) || editorWindow != nullptr)
        return false;

    // A host that lends its event loop drives the editor from now on at the latest; otherwise the
    // editor lives on our own message thread, which also polls the framework's window connection.
    eventLoop->attach();
    return onMessageThread ([this] { return makeEditorWindow(); });
}

bool ClapPlugin::makeEditorWindow()
{
    editorWindow =
        std::make_unique<EditorWindow> (*processor, [this] (int w, int h) { editorWantsSize (w, h); });
    // Dropping a window without an editor lets the other methods use getEditor without a null
    // check whenever editorWindow is set.
    if (editorWindow->getEditor() == nullptr)
    {
        editorWindow.reset();
        return false;
    }

    if (editorScale != 1.0f)
        editorWindow->setEditorScale (editorScale);
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (editorWindow == nullptr)
        return;

    // The native window is taken out of the host's window before the component and its editor are
    // destroyed.
    editorWindow->removeFromDesktop();
    editorWindow.reset();
}

bool ClapPlugin::guiSetScale (double scale)
{
    // The negated comparison also refuses NaN, which a test for scale <= 0 would let through.
    if (! (scale > 0.0))
        return false;

    // Remembered even when no window exists yet, because makeEditorWindow applies it later and
    // guiAdjustSize divides by it.
    editorScale = static_cast<float> (scale);
    if (editorWindow != nullptr)
        editorWindow->setEditorScale (editorScale);
    return true;
}

bool ClapPlugin::guiGetSize (uint32_t& width, uint32_t& height) const
{
    if (editorWindow == nullptr)
        return false;

    width = toHost (editorWindow->getWidth());
    height = toHost (editorWindow->getHeight());
    return true;
}

bool ClapPlugin::guiCanResize() const
{
    return editorWindow != nullptr && editorWindow->getEditor()->isResizable();
}

bool ClapPlugin::guiGetResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (editorWindow == nullptr)
        return false;

    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = guiCanResize();

    if (const auto* constrainer = editorWindow->getEditor()->getConstrainer())
    {
        const double ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            // The hint takes whole numbers, so the ratio is given in thousandths: 1.6 becomes 1600
            // to 1000.
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = static_cast<uint32_t> (juce::roundToInt (ratio * 1000.0));
            hints.aspect_ratio_height = 1000;
        }
    }
    return true;
}

bool ClapPlugin::guiAdjustSize (uint32_t& width, uint32_t& height) const
{
    if (! guiCanResize())
        return false;

    // In the editor's own units: the host's pixels without the desktop scale and the editor's scale.
    const double scale = editorScale;
    // The constrainer's limits are in the editor's units, hence both divisions. With a desktop
    // scale of 1 and an editor scale of 2, a proposal of 1000 by 500 becomes 500 by 250 here.
    double w = fromHost (width) / scale;
    double h = fromHost (height) / scale;

    if (const auto* constrainer = editorWindow->getEditor()->getConstrainer())
    {
        w = juce::jlimit<double> (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), w);
        h = juce::jlimit<double> (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), h);

        if (const double ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
        {
            // Width leads: at a ratio of 1.6, a width of 500 gives a height of 312.5, which
            // returns to the host as 1000 by 625. Only when that height breaks its limits does
            // height lead instead; with a maximum of 300, the result is 480 by 300, or 960 by 600
            // for the host.
            h = w / ratio;
            if (h < constrainer->getMinimumHeight() || h > constrainer->getMaximumHeight())
            {
                h = juce::jlimit<double> (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(),
                                          h);
                w = h * ratio;
            }
        }
    }

    width = toHost (juce::roundToInt (w * scale));
    height = toHost (juce::roundToInt (h * scale));
    return true;
}

bool ClapPlugin::guiSetSize (uint32_t width, uint32_t height)
{
    if (editorWindow == nullptr)
        return false;

    // An editor of fixed size accepts just the size it already has, so a host that repeats what
    // guiGetSize told it still succeeds.
    if (! guiCanResize())
        return width == toHost (editorWindow->getWidth()) && height == toHost (editorWindow->getHeight());

    // Adjusts the local copies, so the window takes the nearest size the editor allows even if the
    // host did not ask guiAdjustSize first. It cannot fail here, as guiCanResize has just held.
    guiAdjustSize (width, height);
    editorWindow->setSize (fromHost (width), fromHost (height));
    return true;
}

bool ClapPlugin::guiSetParent (const clap_window_t& window)
{
    if (editorWindow == nullptr || ! isNativeWindowApi (window.api))
        return false;

    editorWindow->addToDesktop (0, nativeParentWindow (window));
    editorWindow->setVisible (true);
    return editorWindow->isOnDesktop();
}

bool ClapPlugin::guiShow()
{
    if (editorWindow == nullptr)
        return false;
    editorWindow->setVisible (true);
    return true;
}

bool ClapPlugin::guiHide()
{
    if (editorWindow == nullptr)
        return false;
    editorWindow->setVisible (false);
    return true;
}

void ClapPlugin::editorWantsSize (int width, int height)
{
    // While the window is still being constructed editorWindow is null, and before guiSetParent it
    // is not on the desktop; in both cases the host can learn the size from guiGetSize instead.
    if (hostExt.gui != nullptr && editorWindow != nullptr && editorWindow->isOnDesktop())
        hostExt.gui->request_resize (&host, toHost (width), toHost (height));
}

// The editor's calls run on the framework's message thread (see guiCreate).
const clap_plugin_gui_t ClapPlugin::guiExtension {
    [] (const clap_plugin_t* p, const char* api, bool floating)
    { return from (p)->guiIsApiSupported (api, floating); },
    [] (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = nativeWindowApi;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating)
    { return from (p)->guiCreate (api, floating); },
    [] (const clap_plugin_t* p) { onMessageThread ([p] { from (p)->guiDestroy(); }); },
    [] (const clap_plugin_t* p, double scale)
    { return onMessageThread ([&] { return from (p)->guiSetScale (scale); }); },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        return w != nullptr && h != nullptr
               && onMessageThread ([&] { return from (p)->guiGetSize (*w, *h); });
    },
    [] (const clap_plugin_t* p) { return onMessageThread ([p] { return from (p)->guiCanResize(); }); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && onMessageThread ([&] { return from (p)->guiGetResizeHints (*hints); }); },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
    {
        return w != nullptr && h != nullptr
               && onMessageThread ([&] { return from (p)->guiAdjustSize (*w, *h); });
    },
    [] (const clap_plugin_t* p, uint32_t w, uint32_t h)
    { return onMessageThread ([&] { return from (p)->guiSetSize (w, h); }); },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    { return window != nullptr && onMessageThread ([&] { return from (p)->guiSetParent (*window); }); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; }, // floating windows are not offered
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return onMessageThread ([p] { return from (p)->guiShow(); }); },
    [] (const clap_plugin_t* p) { return onMessageThread ([p] { return from (p)->guiHide(); }); },
};
} // namespace dvx::clap
