#include "AudioFiles.h"

#include "ConsoleCalls.h"
#include "FileSystemCalls.h"
#include "ToolError.h"
#include "compat/AudioFormatWriters.h"

#include "core/ChainFiles.h"

#include <csignal>

namespace render
{
namespace
{
extern "C" void removeTemporaryAndExit (int signalNumber)
{
    os::removeRemembered();
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

// The reader returned has at least one channel, a positive sample rate and at least one sample, so
// callers need not test for these.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, const juce::String& role)
{
    const auto name = role + " " + quoted (file);
    if (file.isDirectory())
        throw processingError ("cannot read " + name + ": it is a folder");
    if (! file.existsAsFile())
        throw processingError ("cannot read " + name + ": no such file");
    // Opening a pipe waits for a writer, and a device may never end.
    if (! dvx::isOrdinaryFile (file))
        throw processingError ("cannot read " + name + ": it is not a regular file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        throw processingError ("cannot read " + name + ": " + stream->getStatus().getErrorMessage());

    // The manager takes ownership of the formats registered with it.
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    // The content decides, not the file name's extension.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        throw processingError ("cannot read " + name + ": not a WAV, AIFF or FLAC file");
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
        throw processingError ("cannot read " + name + ": the file declares no channels or no sample rate");
    if (reader->lengthInSamples <= 0)
        throw processingError ("cannot read " + name + ": it holds no samples");
    return reader;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = os::identityOf (a);
    const auto second = os::identityOf (b);
    return first.has_value() && second.has_value() && *first == *second;
}

OutputFile::OutputFile (const juce::File& targetFile, double sampleRate, int numChannels, int bits)
    : target (targetFile)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        throw processingError ("cannot write output " + quoted (target) + ": the folder " + quoted (folder)
                               + " does not exist");
    if (target.isDirectory())
        throw processingError ("cannot write output " + quoted (target) + ": it is a folder");

    // Hidden, beside the target (so the final rename stays on one file system), unique per process.
    const auto stem = "." + target.getFileName() + ".part-" + juce::String (os::processId());
    temporary = folder.getChildFile (stem);
    for (int i = 1; temporary.exists(); ++i)
        temporary = folder.getChildFile (stem + "-" + juce::String (i));

    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
        throw processingError ("cannot write output " + quoted (target) + ": "
                               + stream->getStatus().getErrorMessage());
    os::rememberForRemoval (temporary);

    auto* const opened = stream.get();
    juce::WavAudioFormat wav;
    writer = dvx::compat::createWriterFor (wav, std::move (stream), sampleRate, numChannels, bits);
    if (writer == nullptr)
    {
        discard();
        throw processingError ("cannot write output " + quoted (target) + ": no WAV writer for "
                               + juce::String (bits) + "-bit audio at " + juce::String (sampleRate) + " Hz");
    }
    fileStream = opened; // the writer owns the stream now
}

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
}

void OutputFile::write (const float* const* channels, int numSamples)
{
    if (numSamples <= 0)
        return;
    if (writer == nullptr
        || ! writer->writeFromFloatArrays (channels, static_cast<int> (writer->getNumChannels()), numSamples))
        throw processingError ("cannot write output " + quoted (target) + ": " + errnoText());
}

void OutputFile::commit()
{
    if (writer == nullptr)
        throw processingError ("cannot write output " + quoted (target));

    // The header is complete once the writer flushes; the bytes must reach the file before the rename.
    bool written = writer->flush();
    const auto expectedSize = fileStream->getPosition();
    fileStream->flush();
    written = written && fileStream->getStatus().wasOk();
    const auto status = fileStream->getStatus();
    writer.reset();
    fileStream = nullptr;

    // The stream does not report every short write (a full disk, a size limit): count what arrived.
    written = written && temporary.getSize() >= expectedSize;
    if (! written)
        throw processingError ("cannot write output " + quoted (target) + ": "
                               + (status.failed() ? status.getErrorMessage() : errnoText()));

    const auto failure = os::replaceFile (temporary, target);
    if (failure.isNotEmpty())
        throw processingError ("cannot write output " + quoted (target) + ": " + failure);

    committed = true;
    os::forgetRemoval();
}

void OutputFile::discard()
{
    writer.reset();
    fileStream = nullptr;
    if (temporary != juce::File())
        temporary.deleteFile();
    os::forgetRemoval();
}

void installInterruptCleanup()
{
    for (int signalNumber : os::endingSignals())
        std::signal (signalNumber, removeTemporaryAndExit);
}
} // namespace render
