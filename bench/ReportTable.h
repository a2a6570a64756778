#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// One table for the whole benchmark run, printed when every benchmark has run. Benchmarks that report the
// counter "ns_per_frame" (seconds per stereo frame: kIsRate | kInvert over frames) form the processing
// table, one row per benchmark with a column pair (ns per frame, x real time at 48 kHz on one core) per
// call size; the call size is the benchmark's argument ("Chorus/Module/32"), else a number ending its name
// ("BM_ReverbConvolution32"), else 512.
// Benchmarks that report "bytes_per_instance" or whose name starts with "Instance/" form the instance
// table; everything else is listed with its time per iteration. Progress goes to standard error while the
// run lasts; the table goes to standard output.
namespace benchtable
{
// Adds a line to the table's comparisons: how many times faster the row `faster` runs than the row
// `slower` (rows as the table names them, "Convolution/Partitioned"), at every call size both have.
void compare (const std::string& label, const std::string& faster, const std::string& slower);

// Adds a job to the table of peers: our row `ours` over the fastest of the rows `peerRows` (another
// maker's plug-ins doing the same job, which the table knows by `peerJob`) beside our row over the bare
// framework class's row `framework` ("" for none), and our whole plug-in doing the job through the same
// LV2 host, the row `oursLv2` ("" for none), over the same peer, at every call size.
void besidePeers (const std::string& label, const std::string& ours, const std::string& framework,
                  const std::string& peerJob, const std::vector<std::string>& peerRows,
                  const std::string& oursLv2);

// Names the rows of the processor with every module off, in this process and through LV2 ("" for none):
// the fixed work per frame that every figure of the whole plug-in includes.
void floorRows (const std::string& inProcess, const std::string& throughLv2);

// Adds a line: the processor row `row` over the sum of the fastest peers of the jobs it runs.
void againstPeerSum (const std::string& row, const std::vector<std::string>& peerJobs);

// Notes a peer that could not be timed because its package is not installed.
void notInstalled (const std::string& row, const std::string& uri);

class TableReporter : public benchmark::BenchmarkReporter
{
public:
    TableReporter();

    bool ReportContext (const Context& context) override;
    void ReportRuns (const std::vector<Run>& report) override;
    void Finalize() override;

    struct Row
    {
        std::string name;                                    // without the call size
        std::map<int, double, std::greater<int>> nsPerFrame; // by call size, largest first
        std::map<int, std::string> notes;                    // other counters, by call size
    };

private:
    benchmark::ConsoleReporter progress;
    std::string machine;
    std::vector<Row> processing;
    std::vector<std::string> instances, others;
    std::vector<std::string> skipped; // benchmarks that ended with an error, and why

    void printPeers (std::ostream& out, const std::vector<Row>& rows, const std::vector<int>& calls) const;
};
} // namespace benchtable
