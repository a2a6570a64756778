#include "link/BraskLink.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One exchange with the membership file as the message thread pays for it, with the given number of live
// members, in a folder of the temporary directory (never the user's own file). The figure depends on the
// file system: the rename over the old file costs most of it on a journalling disk.
namespace
{
void linkExchange (benchmark::State& state)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("ostrel-link-bench-" + juce::String::toHexString (juce::Random().nextInt64()));
    const auto file = folder.getChildFile ("Quenvale").getChildFile ("Link.xml");
    {
        std::vector<std::unique_ptr<dvx::BraskLink>> members;
        for (int i = 0; i < state.range (0); ++i)
        {
            members.push_back (std::make_unique<dvx::BraskLink> (
                "Ostrel FX", dvx::BraskLink::Place { file, [] { return juce::Time::currentTimeMillis(); } }));
            members.back()->syncWithLinkFile (false);
        }

        size_t next = 0;
        for (auto _ : state)
        {
            members[next]->syncWithLinkFile (false);
            next = (next + 1) % members.size();
        }
        state.counters["fileBytes"] = static_cast<double> (file.getSize());
    }
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (linkExchange)->Arg (1)->Arg (8)->Arg (64)->Unit (benchmark::kMicrosecond);
