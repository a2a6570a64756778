#include "SpectrumProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

// ostrel-fx-probe FILE FUNDAMENTAL_HZ [SKIP_SECONDS]: the folded tones of a rendered tone, for measuring a
// shaper. Prints the strongest component (dB re full scale), the largest component that is no harmonic
// (dB re the strongest) and where it lies, and harmonics 1 to 5 (dB re full scale), of the left channel,
// from SKIP_SECONDS (default 1) on.
// ostrel-fx-probe --sine FREQUENCY_HZ RATE SECONDS AMPLITUDE FILE: writes the stimulus, a stereo sine as a
// 32-bit floating-point WAV.
namespace
{
int writeSine (char** argv)
{
    const double frequency = juce::String (argv[2]).getDoubleValue();
    const double rate = juce::String (argv[3]).getDoubleValue();
    const int length = static_cast<int> (juce::String (argv[4]).getDoubleValue() * rate);
    const float amplitude = juce::String (argv[5]).getFloatValue();
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[6]);
    if (frequency <= 0.0 || rate < 8000.0 || length <= 0)
        return 2;

    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto v =
            amplitude
            * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, length))
        return 1;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 7 && juce::String (argv[1]) == "--sine")
        return writeSine (argv);
    if (argc < 3)
    {
        std::cerr << "usage: ostrel-fx-probe FILE FUNDAMENTAL_HZ [SKIP_SECONDS]\n"
                     "       ostrel-fx-probe --sine FREQUENCY_HZ RATE SECONDS AMPLITUDE FILE\n";
        return 2;
    }
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const double fundamental = juce::String (argv[2]).getDoubleValue();
    const double skipSeconds = argc > 3 ? juce::String (argv[3]).getDoubleValue() : 1.0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || fundamental <= 0.0)
    {
        std::cerr << "ostrel-fx-probe: cannot read " << argv[1] << "\n";
        return 1;
    }

    const auto skip = static_cast<juce::int64> (skipSeconds * reader->sampleRate);
    const int length = static_cast<int> (juce::jmin<juce::int64> (reader->lengthInSamples - skip, 1 << 20));
    if (length < 4096)
    {
        std::cerr << "ostrel-fx-probe: too short\n";
        return 1;
    }
    juce::AudioBuffer<float> buffer (1, length);
    reader->read (&buffer, 0, length, skip, true, false);

    const auto report =
        probe::analyseTone (buffer.getReadPointer (0), length, reader->sampleRate, fundamental);
    std::printf ("strongest %.1f dB  largest non-harmonic %.1f dB at %.0f Hz  harmonics 1-5:",
                 report.strongestDb, report.largestOtherDb, report.largestOtherHz);
    for (size_t h = 0; h < 5 && h < report.harmonicsDb.size(); ++h)
        std::printf (" %.2f", report.harmonicsDb[h]);
    std::printf ("\n");
    return 0;
}
