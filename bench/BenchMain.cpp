#include "ChildRuns.h"
#include "Lv2Peer.h"
#include "ReportTable.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Runs every benchmark and prints one table at the end (progress on standard error while it runs).
// --benchmark_out=FILE --benchmark_out_format=json keeps the raw numbers as well. --child=NAME runs one of
// the jobs in ChildRuns.h instead.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (const int child = benchchild::runIfChild (argc, argv); child >= 0)
        return child;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchtable::TableReporter table;
    benchmark::RunSpecifiedBenchmarks (&table);
    benchpeer::unloadAll();
    benchmark::Shutdown();
    return 0;
}
