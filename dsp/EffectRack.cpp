/*
 * Passes preparation, resetting and audio on to nine effect modules, and keeps the order they are
 * meant to run in and the name of the reverb's impulse response. Audio goes through one module per
 * call, chosen by id; that call never looks at the order, so the order takes effect only through a
 * caller that reads the word and walks its slots. Order changes build a complete new word and swap
 * it in atomically. The name has a lock of its own and changes only after the reverb has been
 * given the matching response.
 */
#include "EffectRack.h"

#include <algorithm>
#include <utility>
#include <vector>

// The titles are listed in id order, so a new id needs its title at the same index. An id past the
// end, including a negative number converted to unsigned, gives an empty string.
const char* moduleTitle (unsigned moduleId) noexcept
{
    static const char* const titles[] = {
        "Distortion", "Frequency Shifter", "Chorus", "Phaser", "Delay", "Reverb",
        "EQ",         "Compressor",        "Utility"
    };
    return moduleId < static_cast<unsigned> (ModuleId::count) ? titles[moduleId] : "";
}

void EffectRack::prepare (double newSampleRate, juce::uint32 newMaxBlockSize)
{
    // A host that reports no rate gets the fixed fall-back; the filters and the convolution's resampling
    // need a real one.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlockSize = newMaxBlockSize;

    const juce::dsp::ProcessSpec spec { sampleRate, maxBlockSize, 2 };
    distortion.prepare (spec);
    frequencyShifter.prepare (spec);
    chorus.prepare (spec);
    phaser.prepare (spec);
    delay.prepare (spec);
    reverb.prepare (spec);
    eq.prepare (spec);
    compressor.prepare (spec);
    utility.prepare (spec);

    // Has to follow the prepare calls: the delay's prepare, for one, keeps its glide time in
    // samples of the old rate, and only its reset unsets it.
    reset();
}

void EffectRack::reset()
{
    distortion.reset();
    frequencyShifter.reset();
    chorus.reset();
    phaser.reset();
    delay.reset();
    reverb.reset();
    eq.reset();
    compressor.reset();
    utility.reset();
}

void EffectRack::processModule (unsigned moduleId, float* left, float* right, int numSamples,
                                const RackParams& params, double bpm) noexcept
{
    switch (moduleId)
    {
        case ModuleId::distortion:
            distortion.process (left, right, numSamples, params);
            break;
        case ModuleId::frequencyShifter:
            frequencyShifter.process (left, right, numSamples, params);
            break;
        case ModuleId::chorus:
            chorus.process (left, right, numSamples, params);
            break;
        case ModuleId::phaser:
            phaser.process (left, right, numSamples, params);
            break;
        case ModuleId::delay:
            delay.process (left, right, numSamples, params, bpm);
            break;
        case ModuleId::reverb:
            reverb.process (left, right, numSamples, params);
            break;
        case ModuleId::eq:
            eq.process (left, right, numSamples, params);
            break;
        case ModuleId::compressor:
            compressor.process (left, right, numSamples, params);
            break;
        case ModuleId::utility:
            utility.process (left, right, numSamples, params);
            break;
        // Four bits can hold 9 to 15 as well; such an id leaves the buffers as they are.
        default:
            break;
    }
}

ModuleOrder EffectRack::getOrder() const noexcept
{
    // Loaded once, so that all slots come from the same order even if a writer swaps the word
    // during the loop.
    const auto word = getOrderWord();
    ModuleOrder ids {};
    for (int slot = 0; slot < ModuleId::count; ++slot)
        ids[static_cast<size_t> (slot)] = static_cast<int> (moduleInSlot (word, slot));
    return ids;
}

void EffectRack::setOrder (const ModuleOrder& ids) noexcept
{
    std::uint64_t word = 0;
    for (int slot = 0; slot < ModuleId::count; ++slot)
    {
        // The clamp also keeps each id within its four bits, so it cannot spill into the next
        // slots. Id 3 in slot 2 adds 0x300.
        const auto id = static_cast<std::uint64_t> (juce::jlimit (0, 8, ids[static_cast<size_t> (slot)]));
        word |= id << (4 * slot);
    }
    moduleOrder.exchange (word, std::memory_order_acq_rel);
}

void EffectRack::resetOrder() noexcept
{
    moduleOrder.exchange (standardOrderWord, std::memory_order_acq_rel);
}

void EffectRack::moveModule (int dragged, int target)
{
    const auto current = getOrder();
    const auto targetIt = std::find (current.begin(), current.end(), target);
    const auto draggedIt = std::find (current.begin(), current.end(), dragged);
    if (targetIt == current.end() || draggedIt == current.end())
        return;

    // The dragged module takes the target's slot: remove it, then insert it at the target's old index.
    const auto targetIndex = static_cast<size_t> (std::distance (current.begin(), targetIt));
    std::vector<int> ids (current.begin(), current.end());
    ids.erase (ids.begin() + std::distance (current.begin(), draggedIt));
    // From the standard order, dragging 1 onto 4 gives 0 2 3 4 1 5, after the target; dragging 4
    // onto 1 gives 0 4 1 2 3 5, before it. An old index of 8 is still valid after the erase, as
    // the end of the eight ids left.
    ids.insert (ids.begin() + static_cast<std::ptrdiff_t> (targetIndex), dragged);

    ModuleOrder next {};
    std::copy (ids.begin(), ids.end(), next.begin());
    setOrder (next);
}

void EffectRack::buildBuiltInHall()
{
    // Uses the rate stored by prepare, or the 48 kHz default before that.
    reverb.buildBuiltInHall (sampleRate);
    setIrName ("Built-in Hall");
}

bool EffectRack::loadUserImpulseResponse (const juce::String& path)
{
    if (! reverb.loadUserImpulseResponse (juce::File (path)))
        return false;
    setIrName (ReverbModule::impulseResponseName (path));
    return true;
}

juce::String EffectRack::getIrName() const
{
    const juce::SpinLock::ScopedLockType guard (irNameLock);
    return irName;
}

void EffectRack::setIrName (const juce::String& name)
{
    // Declared outside the inner block to outlive the guard: freeing text under a spin lock would
    // keep readers of the name spinning.
    juce::String previous;
    {
        const juce::SpinLock::ScopedLockType guard (irNameLock);
        previous = std::exchange (irName, name);
    }
    // The old text is released here, outside the lock.
}
