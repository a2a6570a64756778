#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

// The first instance in a fresh process, as a host scanning plug-ins, a first insert and each renderer run
// meet it: the binary starts itself (`--child=first-instance`) several times and each child constructs and
// prepares one processor. The median of the runs stands for it; the children inherit this process's core.
namespace
{
constexpr int runs = 9;

void firstInstance (benchmark::State& state)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    for (auto _ : state)
    {
        std::vector<double> seconds;
        for (int r = 0; r < runs; ++r)
        {
            juce::ChildProcess child;
            if (! child.start (juce::StringArray { self, "--child=first-instance" },
                               juce::ChildProcess::wantStdOut))
                break;
            const auto output = child.readAllProcessOutput();
            if (child.getExitCode() == 0 && output.trim().isNotEmpty())
                seconds.push_back (output.trim().getDoubleValue());
        }
        if (seconds.size() < runs)
        {
            state.SkipWithError ("a child run failed");
            return;
        }
        std::sort (seconds.begin(), seconds.end());
        state.SetIterationTime (seconds[runs / 2]);
        state.counters["min_ms"] = 1.0e3 * seconds.front();
        state.counters["max_ms"] = 1.0e3 * seconds.back();
        state.counters["runs"] = runs;
    }
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("Instance/FirstInFreshProcess", firstInstance)
        ->Iterations (1)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
