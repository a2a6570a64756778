#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace dvx::clap
{
// The component placed into the host's window: it holds the processor's editor, follows the editor's
// size (and scale), and resizes the editor when the host resizes the window.
class EditorWindow : public juce::Component
{
public:
    EditorWindow (juce::AudioProcessor& processor, std::function<void (int, int)> editorResized);
    ~EditorWindow() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    void setEditorScale (float scale);

private:
    juce::Rectangle<int> sizeToContainEditor() const;
    void paint (juce::Graphics& g) override;
    void childBoundsChanged (juce::Component*) override;
    void resized() override;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (int, int)> onEditorResized;
    bool resizingEditor = false;
    bool followingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};
} // namespace dvx::clap
