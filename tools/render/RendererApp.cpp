#include "RendererApp.h"

#include "AudioFiles.h"
#include "DemoLoop.h"
#include "ParameterText.h"
#include "ProgressBar.h"
#include "RenderLoop.h"
#include "RenderOptions.h"
#include "ResponseWait.h"

#include "core/ChainFiles.h"
#include "core/DravixFxProcessor.h"
#include "core/FactoryChains.h"

namespace render
{
namespace
{
constexpr const char* programName = "ostrel-fx-render";

// An option that was not given becomes an empty File, which later code tests for with
// juce::File(). Joining an empty path to the working directory would make it look as if something
// had been given. An absolute path is kept as it is.
juce::File resolve (const juce::String& path)
{
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

// Shows two decimals: 96000 samples at 48000 Hz become "2.00 s".
juce::String seconds (juce::int64 samples, double sampleRate)
{
    return juce::String (static_cast<double> (samples) / sampleRate, 2) + " s";
}

// Everything the command reads, checked before any audio is rendered or any file written.
struct Job
{
    RenderOptions options;
    std::vector<ParameterSetting> settings;
    juce::File input, output, chain, saveChain, impulseResponse, sidechainFile;
    const dvx::FactoryChain* factoryChain = nullptr; // --chain named one and no file of that name exists
    // Owned here and only borrowed by the render loop. A null source means that no audio is to be
    // rendered; a null sidechain means that none was given.
    std::unique_ptr<SignalSource> source, sidechain;
};

// An empty other is skipped, so callers can pass options that were not given. Equal paths are
// caught first, and isSameFile is asked when the paths differ.
void checkNotOverwritten (const juce::File& output, const juce::File& other, const juce::String& what)
{
    if (other != juce::File() && (output == other || isSameFile (output, other)))
        throw usageError ("OUTPUT " + quoted (output) + " is the " + what + "; it is never overwritten");
}

// The reader is used at once without a null check, so openAudioFile has to throw when it fails.
// More than two channels are refused because SignalSource::read fills only left and right. The
// role names the file in error messages.
std::unique_ptr<SignalSource> openSource (const juce::File& file, const juce::String& role)
{
    auto reader = openAudioFile (file, role);
    if (reader->numChannels > 2)
        throw processingError ("cannot use " + role + " " + quoted (file) + ": it has "
                               + juce::String (reader->numChannels)
                               + " channels; only mono and stereo files are accepted");
    return std::make_unique<ReaderSource> (std::move (reader), role);
}

// A chain file is read as the plug-in reads one (dvx::loadChain): an ordinary file within the size limit,
// through the guarded reader, with the root exactly "PARAMS". The framework's own reader is never given
// the file: it hangs or crashes on some damaged files.
void checkChainFile (const juce::File& file)
{
    const auto name = "chain file " + quoted (file);
    switch (dvx::chainFileKind (file))
    {
        case dvx::ChainFileKind::folder:
            throw processingError ("cannot read " + name + ": it is a folder");
        case dvx::ChainFileKind::missing:
            throw processingError ("cannot read " + name
                                   + ": no such file, nor a factory chain of that name (see --list-chains)");
        case dvx::ChainFileKind::notOrdinary:
            throw processingError ("cannot read " + name + ": it is not a regular file");
        case dvx::ChainFileKind::tooLarge:
            throw processingError ("cannot read " + name + ": it is larger than "
                                   + juce::String (dvx::maxChainFileBytes >> 20) + " MB");
        case dvx::ChainFileKind::ordinary:
            break;
    }
    if (! file.hasReadAccess())
        throw processingError ("cannot read " + name + ": permission denied");

    const auto xml = dvx::readChainXml (file);
    if (xml == nullptr)
        throw processingError (name + " is not an FX chain: it is not XML the plug-in reads");
    if (! dvx::isChainRoot (*xml))
        throw processingError (name + " is not an FX chain: its root element is <" + xml->getTagName()
                               + ">, not <PARAMS>");
}

Job prepareJob (const RenderOptions& options, std::ostream& err)
{
    Job job;
    job.options = options;

    // The command line first, so that a typo is reported before any file is touched.
    for (const auto& text : options.settings)
        job.settings.push_back (parseSetting (fxCatalogue(), text));

    job.input = resolve (options.input);
    job.output = resolve (options.output);
    job.chain = resolve (options.chainFile);
    // A factory chain's name is taken only where no file of that name exists: a file always wins.
    if (job.chain != juce::File() && dvx::chainFileKind (job.chain) == dvx::ChainFileKind::missing)
    {
        job.factoryChain = dvx::findFactoryChain (options.chainFile);
        if (job.factoryChain != nullptr)
            job.chain = juce::File();
    }
    job.saveChain = resolve (options.saveChainFile);
    job.impulseResponse = resolve (options.irFile);
    job.sidechainFile = resolve (options.sidechainFile);

    if (options.rendersAudio())
    {
        if (! job.output.hasFileExtension ("wav"))
            throw usageError ("OUTPUT " + quoted (job.output)
                              + " must end in .wav (the renderer writes WAV)");
        checkNotOverwritten (job.output, job.input, "input");
        checkNotOverwritten (job.output, job.sidechainFile, "sidechain");
        checkNotOverwritten (job.output, job.chain, "chain file");
        checkNotOverwritten (job.output, job.impulseResponse, "impulse response");
        if (job.saveChain != juce::File())
            checkNotOverwritten (job.output, dvx::chainFileFor (job.saveChain), "chain to save");
    }
    if (job.saveChain != juce::File())
    {
        const auto target = dvx::chainFileFor (job.saveChain);
        if (isSameFile (target, job.input) || isSameFile (target, job.impulseResponse)
            || isSameFile (target, job.sidechainFile))
            throw usageError ("--save-chain " + quoted (target) + " would overwrite an input file");
    }

    if (job.chain != juce::File())
        checkChainFile (job.chain);
    if (job.impulseResponse != juce::File())
        openAudioFile (job.impulseResponse, "impulse response");

    if (options.demo)
        job.source = std::make_unique<BufferSource> (synthesiseDemoLoop(), 48000.0);
    else if (options.rendersAudio())
        job.source = openSource (job.input, "input");

    if (job.sidechainFile != juce::File())
    {
        job.sidechain = openSource (job.sidechainFile, "sidechain");
        if (job.sidechain->getSampleRate() != job.source->getSampleRate())
            throw processingError ("cannot use sidechain " + quoted (job.sidechainFile)
                                   + ": its sample rate (" + juce::String (job.sidechain->getSampleRate())
                                   + " Hz) differs from the input's ("
                                   + juce::String (job.source->getSampleRate()) + " Hz)");
        if (job.sidechain->getLength() < job.source->getLength() && ! options.quiet)
            err << programName << ": note: the sidechain ("
                << seconds (job.sidechain->getLength(), job.source->getSampleRate())
                << ") is shorter than the input ("
                << seconds (job.source->getLength(), job.source->getSampleRate())
                << "); it is padded with silence\n";
    }
    return job;
}

// An unknown id reads as 0, which the caller takes as switched off.
float currentValue (DravixFxProcessor& processor, const juce::String& id)
{
    auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// The rack as the command asks for it: the chain, then each --set in order and --quality, then the impulse
// response.
void configure (DravixFxProcessor& processor, const Job& job, std::ostream& err)
{
    const bool notes = ! job.options.quiet;

    if (job.factoryChain != nullptr)
        dvx::applyFactoryChain (processor, *job.factoryChain);

    if (job.chain != juce::File())
    {
        if (! dvx::loadChain (processor, job.chain))
            throw processingError ("cannot apply chain file " + quoted (job.chain));

        const auto chainIr = processor.irPath;
        if (chainIr.isNotEmpty() && job.impulseResponse == juce::File())
        {
            const juce::File stored (chainIr);
            if (! juce::File::isAbsolutePath (chainIr) || ! stored.existsAsFile())
            {
                if (notes)
                    err << programName << ": note: the chain's impulse response '" << chainIr
                        << "' is missing; the Convolution type plays the built-in hall\n";
            }
            else
            {
                openAudioFile (stored,
                               "chain's impulse response"); // a response that cannot be read is an error
            }
        }
    }

    for (const auto& setting : job.settings)
        processor.setParameterPlain (setting.spec->id, setting.plainValue);
    if (job.options.highQuality)
        processor.setHighQuality (*job.options.highQuality);

    if (job.impulseResponse != juce::File())
    {
        if (! dvx::loadImpulseResponse (processor, job.impulseResponse))
            throw processingError ("cannot load impulse response " + quoted (job.impulseResponse));

        const int convolution = fxCatalogue().find ("fxM_rev_type")->choices.indexOf ("Convolution");
        const bool heard = currentValue (processor, "fxM_rev_on") > 0.5f
                           && static_cast<int> (currentValue (processor, "fxM_rev_type")) == convolution;
        if (! heard && notes)
            err << programName
                << ": note: the impulse response is heard only with fxM_rev_on=on and "
                   "fxM_rev_type=Convolution\n";
    }
}

// Needs a non-null source, which run checks before calling.
void render (DravixFxProcessor& processor, Job& job, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const double sampleRate = job.source->getSampleRate();
    // Two channels, to match what SampleSink delivers. An exception from the render skips commit
    // below, so an incomplete result is not put in place as OUTPUT.
    OutputFile file (job.output, sampleRate, 2, job.options.bits);

    RenderSettings settings;
    settings.bpm = job.options.bpm;
    settings.blockSize = job.options.blockSize;
    settings.tailSeconds = job.options.tailSeconds;

    ProgressBar bar (err, errIsTerminal && ! job.options.quiet);
    // The callbacks hold references to locals, which is fine because they are needed only until
    // renderThrough returns. The last one runs once the processor is prepared and before playback,
    // so the first block does not start on an earlier impulse response.
    const auto result = renderThrough (
        processor, *job.source, job.sidechain.get(), settings,
        [&file] (const float* const* channels, int numSamples) { file.write (channels, numSamples); },
        [&bar] (double fraction) { bar.update (fraction); },
        [&processor] { waitForImpulseResponse (processor); });
    bar.finish();

    file.commit();

    if (! job.options.quiet)
    {
        // The floor gives silence a finite figure: a peak of 0 prints as -144.0, while 0.5 prints
        // as -6.0.
        const auto peakDb = juce::Decibels::gainToDecibels (result.peak, -144.0f);
        out << "wrote " << job.output.getFullPathName() << ": "
            << seconds (result.inputSamples + result.tailSamples, sampleRate) << " ("
            << seconds (result.tailSamples, sampleRate) << " tail), " << juce::String (sampleRate, 0)
            << " Hz, "
            << (job.options.bits == 32 ? juce::String ("32-bit float")
                                       : juce::String (job.options.bits) + "-bit")
            << ", peak " << juce::String (peakDb, 1) << " dBFS\n";
    }
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const auto options = parseArguments (args);

    if (options.help)
    {
        out << helpText();
        return exitOk;
    }
    if (options.version)
    {
        out << programName << " " << OSTREL_VERSION << " (Ostrel FX by Quenvale, "
            << juce::SystemStats::getJUCEVersion() << ")\n";
        return exitOk;
    }
    if (options.listParams)
        out << parameterListing (fxCatalogue());
    if (options.listChains)
        for (const auto& chain : dvx::factoryChains())
            out << chain.name << "\n";
    if (! options.rendersAudio() && options.saveChainFile.isEmpty())
        return exitOk;

    auto job = prepareJob (options, err);

    DravixFxProcessor processor;
    configure (processor, job, err);

    if (job.source != nullptr)
        render (processor, job, out, err, errIsTerminal);

    if (job.saveChain != juce::File())
    {
        const auto target = dvx::chainFileFor (job.saveChain);
        if (! dvx::saveChain (processor, job.saveChain))
            throw processingError ("cannot write chain file " + quoted (target));
        if (! options.quiet)
            out << "saved chain " << target.getFullPathName() << "\n";
    }
    return exitOk;
}
} // namespace

int runRenderer (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    // ToolError does not derive from std::exception, so it needs its own handler, and that one
    // carries its exit code. Any standard exception, such as a failed allocation, is reported as a
    // processing error with code 1.
    try
    {
        return run (args, out, err, errIsTerminal);
    }
    catch (const ToolError& e)
    {
        err << programName << ": error: " << e.message << "\n";
        return e.exitCode;
    }
    catch (const std::exception& e)
    {
        err << programName << ": error: " << e.what() << "\n";
        return exitProcessingError;
    }
}
} // namespace render
