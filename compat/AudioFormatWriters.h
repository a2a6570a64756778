#pragma once

// Making an audio file writer. JUCE 8.0.9 takes the settings as AudioFormatWriterOptions and the stream as
// an owning pointer, and marks the older call, the only one Debian's JUCE 7.0.5 has, deprecated.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#define OSTREL_JUCE_HAS_WRITER_OPTIONS (JUCE_VERSION >= 0x080009)

namespace dvx::compat
{
// A writer of the format onto the stream, without metadata and at the format's first quality option.
// The writer owns the stream from then on; when none can be made (nullptr), the stream is deleted.
// Writers of 32 bits per sample write floating point.
inline std::unique_ptr<juce::AudioFormatWriter> createWriterFor (juce::AudioFormat& format,
                                                                 std::unique_ptr<juce::OutputStream> stream,
                                                                 double sampleRate, int numChannels,
                                                                 int bitsPerSample)
{
#if OSTREL_JUCE_HAS_WRITER_OPTIONS
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer deletes it
    return writer;
#endif
}
} // namespace dvx::compat
