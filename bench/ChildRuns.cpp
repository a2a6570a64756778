/*
 * Runs one job per process: runIfChild matches the first argument against the job names and
 * returns the job's exit code, which main passes on before the benchmark library sees the
 * arguments. Results go to standard output, where a parent process can read them.
 */
#include "ChildRuns.h"

#include "core/DravixFxProcessor.h"
#include "dsp/BuiltInHall.h"
#include "dsp/ReverbConvolver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchchild
{
namespace
{
constexpr double sampleRate = 48000.0;

int firstInstance()
{
    const auto start = std::chrono::steady_clock::now();
    {
        DravixFxProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
        // Taken inside the scope, so destroying the processor is not part of the figure.
        const auto prepared = std::chrono::steady_clock::now();
        std::printf ("%.6f\n", std::chrono::duration<double> (prepared - start).count());
    }
    return 0;
}

int convolution (int call, double seconds)
{
    // atoi and atof give 0 for text that is no number, so such arguments end here too, before the
    // division by call below.
    if (call < 1 || seconds <= 0.0)
        return 2;
    ReverbConvolver convolver;
    convolver.loadResponse (dvx::synthesiseBuiltInHall (sampleRate), sampleRate);
    convolver.prepare ({ sampleRate, 512, 2 });

    juce::AudioBuffer<float> buffer (2, call);
    juce::Random random (3);
    // Whole calls only: one second in calls of 512 gives 48000 / 512 = 93, and the last 384
    // samples are dropped.
    const auto calls = static_cast<long> (seconds * sampleRate) / call;
    for (long k = 0; k < calls; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < call; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        convolver.process (juce::dsp::AudioBlock<float> (buffer));
    }
    std::printf ("%ld calls of %d samples\n", calls, call);
    return 0;
}
} // namespace

int runIfChild (int argc, char** argv)
{
    if (argc < 2 || std::string (argv[1]).rfind ("--child=", 0) != 0)
        return -1;
    const std::string job = argv[1] + 8;
    if (job == "first-instance")
        return firstInstance();
    if (job == "convolution" && argc >= 4)
        return convolution (std::atoi (argv[2]), std::atof (argv[3]));
    std::fprintf (stderr, "unknown child job: %s\n", job.c_str());
    return 2;
}
} // namespace benchchild
