/*
 * Collects benchmark results while they run and prints them at the end as aligned tables in one
 * report. The free functions file row names and labels in function-local lists, which the reporter
 * reads when it finishes, so they have to be called before Finalize. ReportRuns sorts the runs by
 * their counters and names into processing rows, instance lines, other lines and skipped messages.
 * Finalize orders the rows by group, prints them, then joins them by name for the comparisons and
 * for printPeers. Registered names must therefore equal the cleaned-up row name, not the
 * benchmark's original one; a name with no match counts as not timed.
 */
#include "ReportTable.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace benchtable
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double budgetNs = 1.0e9 / sampleRate; // real time: one stereo frame every 20.8 us

// faster and slower are row names as they stand after readableName and the removal of a trailing
// call size. Finalize drops the comparison without a message when either row is absent.
struct Comparison
{
    std::string label, faster, slower;
};

// A static inside a function is built on first use, so a call made during static initialisation in
// another source file still finds a constructed list. The other lists below work the same way.
std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> list;
    return list;
}

// ours, framework, oursLv2 and peerRows are names of timed rows. peerJob is a key of a different
// kind: it is what a PeerSum lists in jobs, and it is matched against no row.
struct PeerJob
{
    std::string label, ours, framework, peerJob;
    std::vector<std::string> peerRows;
    std::string oursLv2;
};

std::vector<PeerJob>& peerJobs()
{
    static std::vector<PeerJob> list;
    return list;
}

// row names a timed row, while jobs holds peerJob keys, each resolved to that job's fastest peer
// when the table is printed.
struct PeerSum
{
    std::string row;
    std::vector<std::string> jobs;
};

std::vector<PeerSum>& peerSums()
{
    static std::vector<PeerSum> list;
    return list;
}

// The first name is the row timed in this process, the second the one timed through LV2. While the
// first is empty, printPeers leaves the whole section out.
std::pair<std::string, std::string>& floors()
{
    static std::pair<std::string, std::string> rows;
    return rows;
}

std::vector<std::string>& missingPeers()
{
    static std::vector<std::string> list;
    return list;
}

// The pattern must consume exactly one double. snprintf cuts the result at 63 characters, so long
// text belongs outside the pattern.
std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

// Text already as wide as the column comes back whole, so an overlong name pushes the later
// columns right instead of losing letters.
std::string padRight (std::string text, size_t width)
{
    if (text.size() < width)
        text.append (width - text.size(), ' ');
    return text;
}

std::string padLeft (const std::string& text, size_t width)
{
    return text.size() < width ? std::string (width - text.size(), ' ') + text : text;
}

// "BM_ReverbHall" reads "Reverb Hall"; names with a path ("Distortion/Tube") stay as they are.
std::string readableName (std::string name)
{
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a prefix test.
    if (name.rfind ("BM_", 0) == 0)
        name = name.substr (3);
    if (name.find ('/') != std::string::npos)
        return name;

    std::string spaced;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == '_')
        {
            spaced += ' ';
            continue;
        }
        const bool upper = std::isupper (static_cast<unsigned char> (c)) != 0;
        // A space goes in where a capital follows something that is not a capital, so "ReverbHall"
        // splits but "EQBand" stays whole. The test on the last character keeps "Reverb_Hall" from
        // getting two spaces. back() is valid here because every earlier character has added
        // something to the string.
        if (i > 0 && upper && spaced.back() != ' '
            && ! std::isupper (static_cast<unsigned char> (name[i - 1])))
            spaced += ' ';
        spaced += c;
    }
    return spaced;
}

// Rows sort by their first word or path element, so a module's modes and the framework class behind it
// stand together, in the order the groups first ran.
std::string groupOf (const std::string& name)
{
    // With no separator, end is npos and substr returns the whole name. "Reverb Hall" and
    // "Reverb/Plate" both give "Reverb".
    const auto end = name.find_first_of ("/ ");
    return name.substr (0, end);
}

// Picks the largest unit in which the value is at least 1: 0.0025 s prints as "2.50 ms".
std::string timeText (double seconds)
{
    if (seconds >= 1.0)
        return format ("%.2f s", seconds);
    if (seconds >= 1.0e-3)
        return format ("%.2f ms", seconds * 1.0e3);
    if (seconds >= 1.0e-6)
        return format ("%.2f us", seconds * 1.0e6);
    return format ("%.1f ns", seconds * 1.0e9);
}

std::string bytesText (double bytes)
{
    if (bytes >= 1024.0 * 1024.0)
        return format ("%.2f MiB", bytes / (1024.0 * 1024.0));
    if (bytes >= 1024.0)
        return format ("%.1f KiB", bytes / 1024.0);
    return format ("%.0f B", bytes);
}

// The accumulated time covers all iterations of the run, hence the division. A run with zero
// iterations returns the total as it is, avoiding a division by zero.
double secondsPerIteration (const benchmark::BenchmarkReporter::Run& run)
{
    return run.iterations > 0 ? run.real_accumulated_time / static_cast<double> (run.iterations)
                              : run.real_accumulated_time;
}

// Joins the remaining counters as "key value" pairs two spaces apart. The skipped key is the one
// the caller already shows in its own column. Whole numbers and magnitudes from 100 up print
// without decimals, the rest with three significant digits: 1234.6 gives "1235", 0.12345 gives
// "0.123".
std::string otherCounters (const benchmark::BenchmarkReporter::Run& run, const std::string& skip)
{
    std::string text;
    for (const auto& [key, counter] : run.counters)
    {
        if (key == skip)
            continue;
        if (! text.empty())
            text += "  ";
        const double v = counter.value;
        text += key + " "
                + (std::abs (v) >= 100.0 || v == std::floor (v) ? format ("%.0f", v) : format ("%.3g", v));
    }
    return text;
}
} // namespace

// Stores names alone; the rows are looked up in Finalize, so this may run before either benchmark
// has been timed.
void compare (const std::string& label, const std::string& faster, const std::string& slower)
{
    comparisons().push_back ({ label, faster, slower });
}

void besidePeers (const std::string& label, const std::string& ours, const std::string& framework,
                  const std::string& peerJob, const std::vector<std::string>& peerRows,
                  const std::string& oursLv2)
{
    peerJobs().push_back ({ label, ours, framework, peerJob, peerRows, oursLv2 });
}

// Replaces the previous pair, unlike the other registration functions, which append.
void floorRows (const std::string& inProcess, const std::string& throughLv2)
{
    floors() = { inProcess, throughLv2 };
}

void againstPeerSum (const std::string& row, const std::vector<std::string>& jobs)
{
    peerSums().push_back ({ row, jobs });
}

void notInstalled (const std::string& row, const std::string& uri)
{
    missingPeers().push_back (row + " (" + uri + ")");
}

// Live progress goes to the error stream, which keeps it out of the final tables on standard
// output.
TableReporter::TableReporter()
    : progress (benchmark::ConsoleReporter::OO_None)
{
    progress.SetOutputStream (&std::cerr);
    progress.SetErrorStream (&std::cerr);
}

bool TableReporter::ReportContext (const Context& context)
{
    machine = juce::SystemStats::getCpuModel().trim().toStdString();
    if (machine.empty())
        machine = "an unnamed CPU";
    machine += " (" + std::to_string (juce::SystemStats::getNumCpus()) + " cores)";
    if (context.cpu_info.scaling == benchmark::CPUInfo::ENABLED)
        machine += ", frequency scaling on";
    // The library stops before running benchmarks if this returns false, so the wrapped reporter's
    // answer is passed on.
    return progress.ReportContext (context);
}

void TableReporter::ReportRuns (const std::vector<Run>& report)
{
    progress.ReportRuns (report);

    for (const auto& run : report)
    {
        // With repetitions, the median stands for the benchmark; otherwise its single run.
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        // Repetitions of a failing benchmark would report the same message again, so each distinct
        // name and message is kept once. Aggregates are left out because the single runs already
        // carry the error.
        if (run.error_occurred && ! aggregate)
        {
            const auto what = run.run_name.function_name + ": " + run.error_message;
            if (std::find (skipped.begin(), skipped.end(), what) == skipped.end())
                skipped.push_back (what);
        }
        // Drops failed runs, aggregates other than the median, and the single runs behind a
        // median, so repetitions do not overwrite the median's figures.
        if (run.error_occurred || (aggregate && run.aggregate_name != "median")
            || (! aggregate && run.repetitions > 1))
            continue;

        auto name = readableName (run.run_name.function_name);
        const auto& args = run.run_name.args;

        if (auto frame = run.counters.find ("ns_per_frame"); frame != run.counters.end())
        {
            // The call size comes from the first argument, since atoi stops at the slash before a
            // second one. Without arguments it comes from digits ending the name: "Reverb Hall32"
            // becomes row "Reverb Hall" with call 32. A name with neither counts as 512.
            int call = 512;
            if (! args.empty())
                call = std::atoi (args.c_str());
            else if (const auto digits = name.find_last_not_of ("0123456789"); digits + 1 < name.size())
            {
                call = std::atoi (name.c_str() + digits + 1);
                name = name.substr (0, digits + 1);
            }
            // Runs that differ in call size alone share one row, so "Processor/Default" at 512 and
            // at 32 fills two columns of the same line.
            auto row = std::find_if (processing.begin(), processing.end(),
                                     [&] (const Row& r) { return r.name == name; });
            if (row == processing.end())
            {
                processing.push_back ({ name, {}, {} });
                // push_back may move the vector's storage, so the iterator has to be taken again.
                row = processing.end() - 1;
            }
            // The counter is an inverted rate, that is, seconds per frame. 1000 iterations of 512
            // frames in 0.0256 s give 5e-8, stored as 50 ns. A later run with the same name and
            // call size replaces the value.
            row->nsPerFrame[call] = frame->second.value * 1.0e9;
            // Written together with nsPerFrame under the same key; Finalize relies on both maps
            // having the same call sizes.
            row->notes[call] = otherCounters (run, "ns_per_frame");
            continue;
        }

        const auto fullName = args.empty() ? name : name + "/" + args;
        // A memory run is listed by its bytes and leaves the loop here, so its duration, which
        // includes a deliberate sleep, is not printed.
        if (auto bytes = run.counters.find ("bytes_per_instance"); bytes != run.counters.end())
        {
            instances.push_back (padRight (fullName, 44) + bytesText (bytes->second.value) + " per instance");
            continue;
        }
        const auto line = padRight (fullName, 44) + padLeft (timeText (secondsPerIteration (run)), 10)
                          + (fullName.rfind ("Instance/", 0) == 0 ? " per instance" : " per iteration");
        const auto notes = otherCounters (run, "");
        (fullName.rfind ("Instance/", 0) == 0 ? instances : others)
            .push_back (notes.empty() ? line : line + "   " + notes);
    }
}

void TableReporter::Finalize()
{
    progress.Finalize();
    auto& out = GetOutputStream();

    // Call sizes seen, largest first.
    std::vector<int> calls;
    for (const auto& row : processing)
        for (const auto& [call, ns] : row.nsPerFrame)
            if (std::find (calls.begin(), calls.end(), call) == calls.end())
                calls.push_back (call);
    std::sort (calls.begin(), calls.end(), std::greater<int>());

    // Groups are kept in the order they first ran, and a group's position here is its sort key.
    std::vector<std::string> groups;
    for (const auto& row : processing)
        if (std::find (groups.begin(), groups.end(), groupOf (row.name)) == groups.end())
            groups.push_back (groupOf (row.name));
    // Sorts a copy. Rows run as "Reverb Hall", "Delay", "Reverb/Plate" come out as "Reverb Hall",
    // "Reverb/Plate", "Delay": the stable sort keeps the running order inside a group. Every group
    // is in the list, so neither search can fail.
    auto rows = processing;
    std::stable_sort (rows.begin(), rows.end(),
                      [&] (const Row& a, const Row& b)
                      {
                          return std::find (groups.begin(), groups.end(), groupOf (a.name))
                                 < std::find (groups.begin(), groups.end(), groupOf (b.name));
                      });

    // At least 36 wide, and always two spaces wider than the longest name, so the first figure
    // never touches it.
    size_t nameWidth = 36;
    for (const auto& row : rows)
        nameWidth = std::max (nameWidth, row.name.size() + 2);

    out << "\nOstrel FX benchmarks: 48 kHz stereo, one core of " << machine << ", "
        << juce::SystemStats::getJUCEVersion() << "\n"
        << "ns/frame: nanoseconds per stereo frame. x RT: how many times faster than real time one core runs it\n"
        << "(real time allows " << format ("%.0f", budgetNs) << " ns per frame).\n\n";

    if (! rows.empty())
    {
        std::string header = padRight ("Processing", nameWidth), units = padRight ("", nameWidth);
        for (int call : calls)
        {
            // The 22 here equals the two 11-wide columns below it and in each row; these widths
            // have to change together.
            header += padLeft (std::to_string (call) + "-sample calls", 22);
            units += padLeft ("ns/frame", 11) + padLeft ("x RT", 11);
        }
        out << header << "\n" << units << "\n";

        std::string previousGroup;
        for (const auto& row : rows)
        {
            // One blank line separates groups. This depends on the sort above having made each
            // group contiguous.
            if (! previousGroup.empty() && groupOf (row.name) != previousGroup)
                out << "\n";
            previousGroup = groupOf (row.name);

            std::string line = padRight (row.name, nameWidth), notes;
            for (int call : calls)
            {
                const auto found = row.nsPerFrame.find (call);
                // A size this row was not run at still fills both columns, so later sizes stay
                // under their headings.
                if (found == row.nsPerFrame.end())
                {
                    line += padLeft ("-", 11) + padLeft ("-", 11);
                    continue;
                }
                const double ns = found->second;
                // The second figure is the time budget over the measured time: at 50 ns, 20833 /
                // 50 prints as "417", and at 500 ns as "41.7".
                line += padLeft (format (ns < 10.0 ? "%.2f" : "%.1f", ns), 11)
                        + padLeft (format (budgetNs / ns >= 100.0 ? "%.0f" : "%.1f", budgetNs / ns), 11);
                // at() would throw for a missing key, but ReportRuns writes a note, possibly
                // empty, for every timed call size.
                const auto& note = row.notes.at (call);
                if (! note.empty())
                    notes += (notes.empty() ? "" : "; ") + std::to_string (call) + ": " + note;
            }
            out << line << (notes.empty() ? "" : "   " + notes) << "\n";
        }
        out << "\n";
    }

    if (! comparisons().empty())
    {
        out << "Comparisons (one run)\n";
        for (const auto& c : comparisons())
        {
            const auto faster =
                std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.name == c.faster; });
            const auto slower =
                std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.name == c.slower; });
            if (faster == rows.end() || slower == rows.end())
                continue;
            for (int call : calls)
            {
                const auto f = faster->nsPerFrame.find (call);
                const auto s = slower->nsPerFrame.find (call);
                // The end checks come first because f may not be dereferenced before them, and the
                // last test keeps zero out of the division below.
                if (f == faster->nsPerFrame.end() || s == slower->nsPerFrame.end() || f->second <= 0.0)
                    continue;
                const auto what = c.label + ", " + std::to_string (call) + "-sample calls";
                // Slower over faster, so 120 ns against 40 ns prints "3.00x faster".
                out << padRight (what, std::max (nameWidth + 24, what.size() + 2))
                    << format ("%.2fx", s->second / f->second) << " faster\n";
            }
        }
        out << "\n";
    }

    printPeers (out, rows, calls);

    if (! instances.empty())
    {
        out << "Instances\n";
        for (const auto& line : instances)
            out << line << "\n";
        out << "\n";
    }

    if (! others.empty())
    {
        out << "Other\n";
        for (const auto& line : others)
            out << line << "\n";
        out << "\n";
    }
    if (! skipped.empty())
    {
        out << "Skipped\n";
        for (const auto& line : skipped)
            out << line << "\n";
        out << "\n";
    }
    out << std::flush;
}

void TableReporter::printPeers (std::ostream& out, const std::vector<Row>& rows,
                                const std::vector<int>& calls) const
{
    // Without a registered job the floor rows, the peer sums and the list of missing peers are not
    // printed either.
    if (peerJobs().empty())
        return;

    // Returns 0.0 for an unknown row or an untimed call size. The code below treats zero as "not
    // timed" and tests for it before dividing or printing.
    const auto find = [&] (const std::string& name, int call) -> double
    {
        const auto row =
            std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.name == name; });
        if (row == rows.end())
            return 0.0;
        const auto found = row->nsPerFrame.find (call);
        return found == row->nsPerFrame.end() ? 0.0 : found->second;
    };
    struct Best
    {
        std::string row;
        double ns = 0.0;
    };
    // Untimed candidates are passed over, and on a tie the earlier one stays: times of 0, 80 and
    // 60 give 60. If none was timed, the result keeps an empty row name and 0 ns.
    const auto fastest = [&] (const std::vector<std::string>& candidates, int call)
    {
        Best best;
        for (const auto& candidate : candidates)
            if (const double ns = find (candidate, call); ns > 0.0 && (best.ns == 0.0 || ns < best.ns))
                best = { candidate, ns };
        return best;
    };
    // Below 1 the first time is the shorter one: 40 over 50 gives "0.80x". A dash stands in when
    // either side was not timed.
    const auto ratio = [] (double a, double b) { return a > 0.0 && b > 0.0 ? format ("%.2fx", a / b) : "-"; };

    out << "Beside the peers: our time over the fastest peer's (other makers' LV2 plug-ins doing the same job,\n"
        << "through lilv, each checked to change its input) and over the bare framework class's; then our whole\n"
        << "plug-in doing the job through the same host (one module on, set as its row here; checked against the\n"
        << "same processor run in this process) over the same peer\n";
    out << padRight ("job", 22) << padLeft ("call", 5) << padLeft ("ours", 8) << "   "
        << padRight ("fastest peer", 38) << padLeft ("ns", 8) << padLeft ("x peer", 8) << padLeft ("x fw", 7)
        << padLeft ("LV2", 8) << padLeft ("x peer", 8) << "\n";
    for (const auto& job : peerJobs())
        for (int call : calls)
        {
            const double ours = find (job.ours, call);
            const auto best = fastest (job.peerRows, call);
            const double lv2 = job.oursLv2.empty() ? 0.0 : find (job.oursLv2, call);
            // A line is printed as soon as one of the three was timed; the others then show
            // dashes.
            if (ours <= 0.0 && best.ns <= 0.0 && lv2 <= 0.0)
                continue;
            // The widths repeat those of the heading above, column by column, so a change to one
            // needs the other.
            out << padRight (job.label, 22) << padLeft (std::to_string (call), 5)
                << padLeft (ours > 0.0 ? format ("%.1f", ours) : "-", 8) << "   "
                << padRight (best.ns > 0.0 ? best.row : "(none timed)", 38)
                << padLeft (best.ns > 0.0 ? format ("%.1f", best.ns) : "-", 8)
                << padLeft (ratio (ours, best.ns), 8)
                << padLeft (job.framework.empty() ? "-" : ratio (ours, find (job.framework, call)), 7)
                << padLeft (lv2 > 0.0 ? format ("%.1f", lv2) : "-", 8) << padLeft (ratio (lv2, best.ns), 8)
                << "\n";
        }

    if (const auto& [inProcess, throughLv2] = floors(); ! inProcess.empty())
    {
        out << "Every module off: the processor's fixed work per frame (gains, clip, non-finite check, the\n"
            << "utility's filter tracking), which every LV2 figure above includes\n";
        for (int call : calls)
        {
            const double here = find (inProcess, call);
            const double lv2 = throughLv2.empty() ? 0.0 : find (throughLv2, call);
            if (here <= 0.0 && lv2 <= 0.0)
                continue;
            out << "  " << call << "-sample calls: " << inProcess << " "
                << (here > 0.0 ? format ("%.1f", here) : "-") << " ns/frame";
            if (! throughLv2.empty())
                out << "; through LV2, " << throughLv2 << " " << (lv2 > 0.0 ? format ("%.1f", lv2) : "-");
            out << "\n";
        }
    }

    for (const auto& sum : peerSums())
        for (int call : calls)
        {
            const double ours = find (sum.row, call);
            if (ours <= 0.0)
                continue;
            double total = 0.0;
            std::string parts, missing;
            for (const auto& name : sum.jobs)
            {
                const auto job = std::find_if (peerJobs().begin(), peerJobs().end(),
                                               [&] (const PeerJob& j) { return j.peerJob == name; });
                // An unknown key is handled like a job whose peers were not timed: both yield 0 ns
                // and end up in the missing list.
                const auto best = job != peerJobs().end() ? fastest (job->peerRows, call) : Best {};
                if (best.ns <= 0.0)
                {
                    missing += (missing.empty() ? "" : ", ") + name;
                    continue;
                }
                // The total covers just the jobs with a timed peer, while ours is still the whole
                // row. The missing names are printed beside the ratio so the reader can tell that
                // the sum is partial.
                total += best.ns;
                parts += (parts.empty() ? "" : " + ") + format ("%.1f", best.ns);
            }
            // With ours at 300 ns and peers at 120 and 80, this prints 69.4x RT, a sum of 200.0
            // and a ratio of "1.50x". If no peer was timed the total stays zero and the ratio is a
            // dash.
            out << sum.row << ", " << call << "-sample calls: " << format ("%.1f", ours) << " ns/frame ("
                << format ("%.1f", budgetNs / ours) << "x RT); the fastest peers add up to "
                << format ("%.1f", total) << " (" << parts << "): " << ratio (ours, total)
                << (missing.empty() ? "" : "; no peer timed for " + missing) << "\n";
        }

    if (! missingPeers().empty())
    {
        out << "Peers not installed (scripts/setup.sh bench installs them):";
        for (const auto& line : missingPeers())
            out << "\n  " << line;
        out << "\n";
    }
    out << "\n";
}
} // namespace benchtable
