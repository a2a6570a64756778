#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// Opens a WAV, AIFF or FLAC file for reading. `role` names the file in messages ("input", "sidechain").
// Throws a processing ToolError naming the problem: missing, a folder, unreadable, not audio, empty.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, const juce::String& role);

// True when both names lead to the same file on disk (also through links); false when either is missing.
bool isSameFile (const juce::File& a, const juce::File& b);

// A WAV file that appears under its name only when complete: samples go to a temporary file beside the
// target, which commit() moves into place in one step. Destroying it uncommitted removes the
// temporary file, and so does an interrupt (after installInterruptCleanup).
class OutputFile
{
public:
    // bits: 16 or 24 (integer PCM) or 32 (floating point). Throws a processing ToolError when the
    // target's folder is missing or the temporary file cannot be created.
    OutputFile (const juce::File& target, double sampleRate, int numChannels, int bits);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    void write (const float* const* channels, int numSamples);
    void commit();

    const juce::File& getTarget() const noexcept { return target; }

private:
    void discard();

    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by writer
    bool committed = false;
};

// Removes a pending temporary output file when the program is interrupted (SIGINT, SIGTERM, SIGHUP).
void installInterruptCleanup();
} // namespace render
