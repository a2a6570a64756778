// The audio thread's contract, checked over everything the plug-in can be set to: no heap allocation and
// no lock in processBlock for any module, mode, MOTION or DUCK setting, under automation, with the editor
// open and busy; and many instances side by side, each opening and closing its window, with the link file
// keeping every one of them.

#include "ConformanceKit.h"
#include "compat/LinuxMessageLoop.h"
#include "link/BraskLink.h"
#include "support/AllocationGuard.h"
#include "support/ComponentSnapshot.h"
#include "support/HeapUsage.h"
#include "support/HostedEditor.h"
#include "support/LockCounter.h"
#include "ui/DravixFxEditor.h"

#include <atomic>
#include <thread>

using namespace conformance;

namespace
{
// Handles everything already posted to the message queue.
void drainMessages()
{
    for (int i = 0; i < 10000 && dvx::compat::dispatchNextMessage (true); ++i)
    {
    }
}

struct AudioThreadCounts
{
    long allocations = 0, locks = 0;
};

// One block under both counters.
AudioThreadCounts processCounted (DravixFxProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const ScopedLockCount locks;
    const rt::ScopedAudioThread audio;
    p.processBlock (buffer, midi);
    return { audio.allocations(), locks.locks() };
}

} // namespace

TEST (ConformanceRealTime, TheLockCounterSeesALock)
{
    if (! ScopedLockCount::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";
    std::mutex mutex;
    juce::CriticalSection section;
    const ScopedLockCount count;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const juce::ScopedLock sl (section);
    }
    EXPECT_EQ (count.locks(), 2);
}

// Host automation arrives on the audio thread as a call to every parameter listener; the history's is ours
// and asks which thread it is on without the framework's locked check.
TEST (ConformanceRealTime, TheHistoryTakesNoLockForAChangeOnTheAudioThread)
{
    if (! ScopedLockCount::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";
    DravixFxProcessor p;
    long locks = -1;
    std::thread audioThread (
        [&]
        {
            const ScopedLockCount count;
            const rt::ScopedAudioThread audio;
            p.history.parameterValueChanged (0, 0.5f);
            p.history.parameterGestureChanged (0, true);
            locks = count.locks();
        });
    audioThread.join();
    EXPECT_EQ (locks, 0);
}

// Every module and mode, alone and with each MOTION/DUCK variant, in blocks shorter than, equal to and
// longer than prepared; and each setting switched to while audio runs, not only prepared with.
TEST (ConformanceRealTime, NoModuleModeOrModulationAllocatesOrLocks)
{
    for (bool sidechain : { false, true })
    {
        DravixFxProcessor p;
        testing_support::FakePlayHead head;
        p.setPlayHead (&head);
        setSidechain (p, sidechain);
        prepare (p, 48000.0, 512);
        const int channels = sidechain ? 4 : 2;

        double ppq = 0.0;
        for (const auto& c : moduleCases())
            for (auto m : modulations())
            {
                if (needsSidechain (m) != sidechain)
                    continue;
                applyCase (p, c, m);
                for (int length : { 512, 7, 1, 4096, 513, 64 })
                {
                    auto buffer = testing_support::makeNoise (channels, length, 0.9f, length);
                    head.set (128.0, ppq, true);
                    const auto counts = processCounted (p, buffer);
                    EXPECT_EQ (counts.allocations, 0)
                        << c.name << ", " << modulationName (m) << ", " << length;
                    EXPECT_EQ (counts.locks, 0) << c.name << ", " << modulationName (m) << ", " << length;
                    ppq += length * 128.0 / 60.0 / 48000.0;
                }
            }
    }
}

// Host automation of every parameter at once, order changes, transport jumps: thousands of blocks, none
// of which allocates or locks.
TEST (ConformanceRealTime, AutomationBetweenBlocksNeverAllocatesOrLocks)
{
    DravixFxProcessor p;
    testing_support::FakePlayHead head;
    p.setPlayHead (&head);
    prepare (p, 44100.0, 256);
    juce::Random random (21);
    auto& params = p.getParameters();

    long allocations = 0, locks = 0;
    for (int block = 0; block < 3000; ++block)
    {
        for (auto* param : params)
            if (random.nextInt (4) == 0)
                param->setValueNotifyingHost (random.nextFloat());
        if (random.nextInt (10) == 0)
            p.rack.moveModule (random.nextInt (9), random.nextInt (9));
        head.set (60.0 + random.nextInt (200), random.nextDouble() * 64.0, random.nextBool());

        auto buffer = testing_support::makeNoise (2, 1 + random.nextInt (512), 0.7f, block);
        const auto counts = processCounted (p, buffer);
        allocations += counts.allocations;
        locks += counts.locks;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// The window open, resized, repainted, its modules dragged and its controls moved on the message thread,
// while a host thread runs the audio: the audio thread still neither allocates nor locks.
TEST (ConformanceRealTime, TheEditorAtWorkAddsNothingToTheAudioThread)
{
    DravixFxProcessor p;
    prepare (p, 48000.0, 256);
    p.setParameterPlain ("mod_src", 1.0f);
    p.setParameterPlain ("duck_on", 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, allocations { 0 }, locks { 0 };
    std::thread audio (
        [&]
        {
            juce::Random random (2);
            auto buffer = testing_support::makeNoise (2, 256, 0.5f);
            while (! stop.load() || blocks.load() < 50)
            {
                const auto counts = processCounted (p, buffer);
                allocations += counts.allocations;
                locks += counts.locks;
                ++blocks;
            }
        });

    juce::Random random (6);
    for (int round = 0; round < 6; ++round)
    {
        auto editor = testing_support::openEditor (p);
        auto& window = dynamic_cast<DravixFxEditor&> (*editor);
        for (int step = 0; step < 20; ++step)
        {
            window.setSize (800 + random.nextInt (1200), 600 + random.nextInt (900));
            window.moveModule (random.nextInt (9), random.nextInt (9));
            auto* param = p.getParameters()[random.nextInt (p.getParameters().size())];
            param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            param->endChangeGesture();
            window.timerCallback();
            window.getHistoryBar().timerCallback();
            p.history.timerCallback();
            if (step % 10 == 0)
                testing_support::renderComponent (window, 0.25f);
            drainMessages();
        }
        editor.reset();
        drainMessages();
    }
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}

// Thirty-two instances in one process, as in a large session: each prepared, playing, its window opened
// and closed; the link file lists all of them while they live and none once they are gone. What one
// instance costs on the heap goes into the test's record (and the closing note).
TEST (ConformanceRealTime, ThirtyTwoInstancesWithTheirWindowsKeepTheLinkFileWhole)
{
    constexpr int count = 32;
    const auto linkFile = dvx::BraskLink::defaultLinkFile();
    drainMessages();

    // One instance first, so the framework's process-wide caches are not charged to the thirty-two.
    {
        DravixFxProcessor warmUp;
        prepare (warmUp, 48000.0, 512);
        auto editor = testing_support::openEditor (warmUp);
        testing_support::renderComponent (*editor, 0.25f);
    }
    drainMessages();

    const auto before = testing_support::heapBytesInUse();
    std::vector<std::unique_ptr<DravixFxProcessor>> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back (std::make_unique<DravixFxProcessor>());
        prepare (*instances.back(), 48000.0, 512);
    }
    const auto constructed = testing_support::heapBytesInUse();

    long long editorCost = 0;
    juce::StringArray ids;
    for (auto& p : instances)
    {
        auto buffer = testing_support::makeNoise (2, 512, 0.5f);
        const auto counts = processCounted (*p, buffer);
        EXPECT_EQ (counts.allocations, 0);

        const auto withoutEditor = testing_support::heapBytesInUse();
        {
            auto editor = testing_support::openEditor (*p);
            dynamic_cast<DravixFxEditor&> (*editor).timerCallback();
            editorCost = juce::jmax (editorCost, testing_support::heapBytesInUse() - withoutEditor);
        }
        drainMessages();
        EXPECT_EQ (p->getActiveEditor(), nullptr);

        p->link.syncWithLinkFile (false);
        ids.add (p->link.memberId());
    }

    const auto perInstance = (constructed - before) / count;
    RecordProperty ("heapBytesPerInstance", std::to_string (perInstance));
    RecordProperty ("heapBytesPerOpenEditor", std::to_string (editorCost));
    std::cout << "heap per prepared instance: " << perInstance / 1024
              << " KiB; per open editor: " << editorCost / 1024 << " KiB\n";

    // Every instance is in the file once, and each sees the thirty-one others.
    auto root = juce::parseXML (linkFile);
    ASSERT_NE (root, nullptr) << linkFile.getFullPathName();
    for (const auto& id : ids)
    {
        int found = 0;
        for (auto* member : root->getChildWithTagNameIterator ("Member"))
            found += member->getStringAttribute ("id") == id ? 1 : 0;
        EXPECT_EQ (found, 1) << id;
    }
    instances.front()->link.syncWithLinkFile (false);
    EXPECT_EQ (instances.front()->link.otherMembers().size(), count - 1);

    instances.clear();
    drainMessages();
    root = juce::parseXML (linkFile);
    ASSERT_NE (root, nullptr);
    for (auto* member : root->getChildWithTagNameIterator ("Member"))
        EXPECT_FALSE (ids.contains (member->getStringAttribute ("id")))
            << "a member that was destroyed stayed";

    if (before > 0)
    {
        const auto leftOver = testing_support::heapBytesInUse() - before;
        EXPECT_LT (leftOver, perInstance) << "thirty-two instances left " << leftOver << " bytes behind";
    }
}
