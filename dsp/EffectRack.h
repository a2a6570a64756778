#pragma once

#include "ChorusModule.h"
#include "CompressorModule.h"
#include "DelayModule.h"
#include "DistortionModule.h"
#include "EqModule.h"
#include "FrequencyShifterModule.h"
#include "PhaserModule.h"
#include "RackParams.h"
#include "ReverbModule.h"
#include "UtilityModule.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ModuleId
{
enum : unsigned
{
    distortion = 0,
    frequencyShifter = 1,
    chorus = 2,
    phaser = 3,
    delay = 4,
    reverb = 5,
    eq = 6,
    compressor = 7,
    utility = 8
};

constexpr int count = 9;
} // namespace ModuleId

// Module titles as the editor shows them, by module id.
const char* moduleTitle (unsigned moduleId) noexcept;

using ModuleOrder = std::array<int, ModuleId::count>;

// The nine effect modules and the order they run in. The order is one 64-bit word, four bits per slot
// (slot 0 in the lowest bits), so a writer on the message thread can replace it whole while audio runs.
class EffectRack
{
public:
    static constexpr std::uint64_t standardOrderWord = 0x876543210ull;

    EffectRack() = default;
    EffectRack (const EffectRack&) = delete;
    EffectRack& operator= (const EffectRack&) = delete;

    void prepare (double sampleRate, juce::uint32 maxBlockSize);
    void reset();

    // Audio thread: runs one module in place. Ids above 8 do nothing.
    void processModule (unsigned moduleId, float* left, float* right, int numSamples,
                        const RackParams& params, double bpm) noexcept;

    // Module order, any thread. Writers always exchange a whole word.
    ModuleOrder getOrder() const noexcept;
    std::uint64_t getOrderWord() const noexcept { return moduleOrder.load (std::memory_order_acquire); }
    void setOrder (const ModuleOrder& ids) noexcept; // clamps each id into 0..8
    void resetOrder() noexcept;
    void moveModule (int dragged, int target);

    static unsigned moduleInSlot (std::uint64_t orderWord, int slot) noexcept
    {
        return static_cast<unsigned> ((orderWord >> (4 * slot)) & 0xF);
    }

    // Message thread, or the thread a host restores state on: impulse responses for the convolution reverb.
    void buildBuiltInHall();
    // False, with the response and irName kept, when the file cannot be read as audio.
    bool loadUserImpulseResponse (const juce::String& path);
    // Any thread but the audio thread: a copy of the response's name, taken under the name's lock, so a
    // load on another thread never frees the text while it is read.
    juce::String getIrName() const;

    double getSampleRate() const noexcept { return sampleRate; }
    juce::uint32 getMaxBlockSize() const noexcept { return maxBlockSize; }

    // Direct access for tests and benchmarks of a single module.
    DistortionModule distortion;
    FrequencyShifterModule frequencyShifter;
    ChorusModule chorus;
    PhaserModule phaser;
    DelayModule delay;
    ReverbModule reverb;
    EqModule eq;
    CompressorModule compressor;
    UtilityModule utility;

private:
    void setIrName (const juce::String& name);

    juce::String irName { "Built-in Hall" }; // written by the loading thread, read through getIrName
    mutable juce::SpinLock irNameLock;       // held only to copy or swap irName
    std::atomic<std::uint64_t> moduleOrder { standardOrderWord };
    double sampleRate = 48000.0;
    juce::uint32 maxBlockSize = 512;
};
