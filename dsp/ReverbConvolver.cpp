#include "ReverbConvolver.h"

void ReverbConvolver::loadResponse (juce::AudioBuffer<float>&& response, double responseSampleRate)
{
    using C = juce::dsp::Convolution;
    convolution.loadImpulseResponse (std::move (response), responseSampleRate, C::Stereo::yes, C::Trim::no,
                                     C::Normalise::yes);
}

bool ReverbConvolver::loadFile (const juce::File& file)
{
    // The loader itself turns an unreadable file into an empty response that passes the input through at
    // full level; only the header is read here, the samples are still read on the loader's thread.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->sampleRate <= 0.0)
        return false;

    using C = juce::dsp::Convolution;
    convolution.loadImpulseResponse (file, C::Stereo::yes, C::Trim::yes, 0, C::Normalise::yes);
    return true;
}

void ReverbConvolver::prepare (const juce::dsp::ProcessSpec& spec)
{
    convolution.prepare (spec);
    active = true;
}

void ReverbConvolver::reset() noexcept { convolution.reset(); }

void ReverbConvolver::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! active)
        return;

    juce::dsp::ProcessContextReplacing<float> context (block);
    convolution.process (context);
}
