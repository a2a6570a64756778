#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
// Closes an editor the way a host's format layer does: the processor is told first (editorBeingDeleted),
// so it stops handing the editor out as its active one, and then the editor is deleted. An editor
// deleted without telling leaves the processor pointing at it, and the next createEditorIfNeeded returns
// that stale pointer or nothing.
struct EditorCloser
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        if (editor == nullptr)
            return;
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

template <typename EditorType = juce::AudioProcessorEditor>
using HostedEditor = std::unique_ptr<EditorType, EditorCloser>;

// The processor's editor as a host opens it, closed as a host closes it; empty when the processor has
// no editor of that type.
template <typename EditorType = juce::AudioProcessorEditor>
HostedEditor<EditorType> openEditor (juce::AudioProcessor& processor)
{
    auto* editor = processor.createEditorIfNeeded();
    auto* typed = dynamic_cast<EditorType*> (editor);
    if (typed == nullptr)
        EditorCloser {}(editor);
    return HostedEditor<EditorType> (typed);
}
} // namespace testing_support
