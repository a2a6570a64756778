#pragma once

// Shared pieces of the host-conformance suite: the module settings a strict host sweep runs through, the
// MOTION/DUCK variants around them, a processor set up the way a host sets one up, and a checker for what
// may leave the plug-in.

#include "core/DravixFxProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace conformance
{
using Settings = std::vector<std::pair<std::string, float>>; // host id, plain value

// One module (or mode) switched on alone, at settings that push it hard.
struct ModuleCase
{
    std::string name;          // a gtest-friendly name
    Settings settings;         // applied after every module was switched off
    int motionTarget;          // the MOTION target that moves this module (Volume when none does)
    bool silentFromSilence;    // silence in gives silence out
    Settings tailSettings;     // the module at its ordinary settings, for the tail check
    bool costsPerCall = false; // the zero-latency convolution: two FFTs per call, however short the call
};

const std::vector<ModuleCase>& moduleCases();

// MOTION and DUCK around the rack.
enum class Modulation
{
    none,
    motionLfo,            // MOTION from the LFO at 1/16, full depth, onto the module's own target
    envelopeAndEveryBeat, // MOTION from the input level, DUCK on every beat, 90 % deep
    sidechainBoth         // a stereo sidechain drives MOTION (depth -0.5, so Volume keeps half) and DUCK
};

const std::vector<Modulation>& modulations();
const char* modulationName (Modulation m);
bool needsSidechain (Modulation m);

// Every module off, then the case, then the modulation: as a list, and applied to a processor.
Settings caseSettings (const ModuleCase& c, Modulation m);
void applyCase (DravixFxProcessor& p, const ModuleCase& c, Modulation m);
void applySettings (DravixFxProcessor& p, const Settings& settings);

// Main bus stereo; the sidechain enabled (stereo) or disabled.
void setSidechain (DravixFxProcessor& p, bool enabled);

// Prepared the way a host prepares: rate and block size reported first, then prepareToPlay.
void prepare (DravixFxProcessor& p, double sampleRate, int maximumBlockSize);

// What came out of the plug-in: counts of samples that no host may receive.
struct OutputCheck
{
    long samples = 0;
    long nonFinite = 0;
    long outOfRange = 0; // beyond -1..1
    long subnormal = 0;
    float peak = 0.0f;

    void add (const float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            if (! std::isfinite (x))
            {
                ++nonFinite;
                continue;
            }
            if (std::abs (x) > 1.0f)
                ++outOfRange;
            if (std::fpclassify (x) == FP_SUBNORMAL)
                ++subnormal;
            peak = std::max (peak, std::abs (x));
        }
        samples += n;
    }

    void addMainBus (const juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            add (buffer.getReadPointer (ch), buffer.getNumSamples());
    }

    bool clean() const noexcept { return nonFinite == 0 && outOfRange == 0 && subnormal == 0; }
};

inline std::ostream& operator<< (std::ostream& os, const OutputCheck& c)
{
    return os << c.samples << " samples: " << c.nonFinite << " not finite, " << c.outOfRange
              << " beyond full scale, " << c.subnormal << " subnormal, peak " << c.peak;
}

// How a host cuts the audio into blocks: the size it prepares for and the size it sends (0: any size from
// 1 to the prepared size, changing every block).
struct BlockPlan
{
    int prepared;
    int block;
};

std::string describe (double rate, const BlockPlan& plan);

// The test signal, in samples: full-scale noise until noiseEnd, full-scale squares until squareEnd, then
// silence until total.
struct Signal
{
    int noiseEnd, squareEnd, total;
};

constexpr double driveTempo = 120.0;

// Cuts the signal into blocks as planned and hands each to `process` with its position in quarter notes
// at driveTempo: the main bus in channels 0 and 1 and, with a sidechain, bursts four times a beat in
// channels 2 and 3. What `process` leaves in channels 0 and 1 is checked.
OutputCheck drive (double rate, const BlockPlan& plan, bool sidechain, const Signal& signal, juce::int64 seed,
                   const std::function<void (juce::AudioBuffer<float>&, double ppq)>& process);

inline float dBFS (float peak) { return peak > 0.0f ? 20.0f * std::log10 (peak) : -999.0f; }

// -120 dBFS
constexpr float silenceFloor = 1.0e-6f;
} // namespace conformance
