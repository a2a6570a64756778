/*
 * Runs single modules through a rack, one mode at a time, and checks rules that hold whatever the
 * mode sounds like. One list of settings feeds every test, and each case carries member pointers
 * to its own switch and mix, so a test can turn these without knowing which module it has. Racks
 * are built anew for each case, so no state passes from one case to the next.
 */
#include "ModuleSignalKit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using namespace module_kit;

// Properties every mode of the distortion, shifter, chorus, phaser and delay must keep.
namespace
{
struct ModeCase
{
    std::string name;
    unsigned id;
    RackParams on;             // the module on, at full mix
    float RackParams::*enable; // its switch
    float RackParams::*mix;    // its mix
};

// Thirteen cases: five distortion modes, three shifter modes, the chorus, the phaser and three
// delay modes. Each starts from a copy of the quiet frame, so only its own module is on. A mode
// added to a module is covered only once the loop bound here is raised.
std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    const auto base = quietFrame();

    for (int mode = 0; mode < 5; ++mode)
    {
        auto p = base;
        p.distOn = 1.0f;
        p.distMode = (float) mode;
        p.distDrive = 0.6f;
        p.distMix = 1.0f;
        cases.push_back ({ "distortion mode " + std::to_string (mode), ModuleId::distortion, p,
                           &RackParams::distOn, &RackParams::distMix });
    }
    for (int mode = 0; mode < 3; ++mode)
    {
        auto p = base;
        p.shiftOn = 1.0f;
        p.shiftMode = (float) mode;
        p.shiftAmt = 0.4f;
        p.shiftMix = 1.0f;
        cases.push_back ({ "shifter mode " + std::to_string (mode), ModuleId::frequencyShifter, p,
                           &RackParams::shiftOn, &RackParams::shiftMix });
    }
    {
        auto p = base;
        p.chorOn = 1.0f;
        p.chorDepth = 0.7f;
        p.chorMix = 1.0f;
        cases.push_back ({ "chorus", ModuleId::chorus, p, &RackParams::chorOn, &RackParams::chorMix });
    }
    {
        auto p = base;
        p.phasOn = 1.0f;
        p.phasFb = -0.8f;
        p.phasMix = 1.0f;
        cases.push_back ({ "phaser", ModuleId::phaser, p, &RackParams::phasOn, &RackParams::phasMix });
    }
    for (int mode = 0; mode < 3; ++mode)
    {
        auto p = base;
        p.dlyOn = 1.0f;
        p.dlyMode = (float) mode;
        p.dlyTime = 0.0f; // 1/16: 6000 samples at 120 BPM, so the tests hear echoes
        p.dlyFb = 0.7f;
        p.dlyMix = 1.0f;
        cases.push_back ({ "delay mode " + std::to_string (mode), ModuleId::delay, p, &RackParams::dlyOn,
                           &RackParams::dlyMix });
    }
    return cases;
}

bool allFinite (const Stereo& s)
{
    for (size_t n = 0; n < s.left.size(); ++n)
        if (! std::isfinite (s.left[n]) || ! std::isfinite (s.right[n]))
            return false;
    return true;
}
} // namespace

TEST (ModulesI, MixZeroReturnsTheInputBitForBit)
{
    for (const auto& c : modeCases())
    {
        auto p = c.on;
        p.*(c.mix) = 0.0f;
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        auto s = noise (20000, 0.9f);
        const auto dry = s;
        // Calls of 333 samples do not divide 20000 evenly and leave a last one of 20, so a short
        // call is covered too.
        run (rack, c.id, s, p, 120.0, 333);
        EXPECT_EQ (s.left, dry.left) << c.name;
        EXPECT_EQ (s.right, dry.right) << c.name;
    }
}

// A switched-off module leaves the buffers alone and does not move on: switched on again, it carries on
// exactly where it stopped, as if the pause had never been.
TEST (ModulesI, OffThenOnResumesWhereItStopped)
{
    // 9000 is not a multiple of 512: the paused rack gets a call of 296 samples before the pause
    // and starts a new one at 9000, while the straight rack has a call running from 8704 to 9216.
    // Exact equality thus also requires that the output does not depend on how the signal is cut
    // into calls.
    constexpr int part = 9000;
    for (const auto& c : modeCases())
    {
        SCOPED_TRACE (c.name);
        auto off = c.on;
        off.*(c.enable) = 0.0f;
        const auto input = noise (2 * part, 0.8f);

        EffectRack straight;
        straight.prepare (sampleRate, blockSize);
        auto reference = input;
        run (straight, c.id, reference, c.on);

        EffectRack paused;
        paused.prepare (sampleRate, blockSize);
        auto s = input;
        run (paused, c.id, s, c.on, 120.0, blockSize, 0, part);
        auto pause = noise (7000, 0.5f, 99);
        const auto untouched = pause;
        run (paused, c.id, pause, off);
        EXPECT_EQ (pause.left, untouched.left);
        EXPECT_EQ (pause.right, untouched.right);
        run (paused, c.id, s, c.on, 120.0, blockSize, part);

        EXPECT_EQ (s.left, reference.left);
        EXPECT_EQ (s.right, reference.right);
    }
}

TEST (ModulesI, AnyRateAndCallLengthRunsWithoutAllocatingAndStaysFinite)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : modeCases())
        {
            EffectRack rack;
            rack.prepare (rate, blockSize);
            // One rack serves all lengths in turn, so its state carries on: 8776 samples have
            // passed when the 2048-sample calls begin.
            for (int length : { 1, 7, 64, 512, 513, 2048 }) // the last two exceed the prepared block
            {
                SCOPED_TRACE (testing::Message()
                              << c.name << " at " << rate << " Hz, " << length << " samples");
                auto s = noise (length * 8, 1.0f, length);
                {
                    // The noise and the trace message allocate, so they are made before this scope
                    // opens. It closes again before the samples are checked.
                    rt::ScopedAudioThread audio;
                    run (rack, c.id, s, c.on, 120.0, length);
                    EXPECT_EQ (audio.allocations(), 0);
                }
                EXPECT_TRUE (allFinite (s));
            }
        }
}

TEST (ModulesI, SilenceInGivesSilenceOutInEveryMode)
{
    // Every mode keeps silence silent from a fresh prepare.
    for (const auto& c : modeCases())
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        // 8192 samples reach past the delay's 6000, so a first echo of anything but silence would
        // be caught.
        Stereo s (8192);
        run (rack, c.id, s, c.on);
        EXPECT_EQ (s.left, std::vector<float> (8192, 0.0f)) << c.name;
        EXPECT_EQ (s.right, std::vector<float> (8192, 0.0f)) << c.name;
    }
}
