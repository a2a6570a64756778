#pragma once

// What every fuzz target shares: the framework initialised once with a private home folder (the processor
// announces itself in the link file under the application-data folder, and nothing a run does may reach
// the real one), a scratch folder, and a check that stops the run with the sanitizer's report.

#include "core/DravixFxProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_support
{
inline juce::File& scratchFolder()
{
    static juce::File folder;
    return folder;
}

// Call once from LLVMFuzzerInitialize.
inline void initialise()
{
    const char* tmp = std::getenv ("TMPDIR");
    auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/ostrel-fuzz-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    setenv ("HOME", pattern.c_str(), 1);
    scratchFolder() = juce::File (juce::String (pattern));

    // Kept for the whole run; libFuzzer ends the process without unwinding.
    new juce::ScopedJuceInitialiser_GUI();
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

inline juce::MemoryBlock saveState (DravixFxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// What must hold after any restore, however damaged the input: the order is a permutation of the nine
// modules, every parameter sits inside its range, the audio stays finite and within full scale, and
// saving, restoring and saving again gives the same bytes.
inline void checkProcessor (DravixFxProcessor& p)
{
    const auto word = p.rack.getOrderWord();
    unsigned seen = 0;
    for (int slot = 0; slot < ModuleId::count; ++slot)
        seen |= 1u << EffectRack::moduleInSlot (word, slot);
    require ((word >> 36) == 0 && seen == 0x1ffu, "the order is a permutation");

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        require (v >= 0.0f && v <= 1.0f, "every parameter within its range");
    }

    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, (i % 7) / 7.0f - 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            const float x = buffer.getSample (ch, i);
            require (std::isfinite (x) && std::abs (x) <= 1.0f, "the audio is finite and within full scale");
        }

    const auto first = saveState (p);
    require (first.getSize() > 9, "the state saves");
    p.setStateInformation (first.getData(), (int) first.getSize());
    require (saveState (p) == first, "save, restore and save give the same bytes");
}

// One processor for the whole run, prepared as a host prepares it.
inline DravixFxProcessor& sharedProcessor()
{
    static DravixFxProcessor* p = []
    {
        auto* created = new DravixFxProcessor();
        created->setRateAndBufferSizeDetails (48000.0, 64);
        created->prepareToPlay (48000.0, 64);
        return created;
    }();
    return *p;
}

inline juce::File writeScratch (const char* name, const uint8_t* data, size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    juce::FileOutputStream out (file);
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
    }
    return file;
}
} // namespace fuzz_support
