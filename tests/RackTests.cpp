/*
 * Tests how the rack stores its parameters and its module order, and that a rack with everything
 * off leaves audio alone. The order is packed into one word with four bits per slot, slot 0
 * lowest, and audio passes through the modules by reading that word slot by slot.
 */
#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/EffectRack.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
ModuleOrder standardOrder() { return { 0, 1, 2, 3, 4, 5, 6, 7, 8 }; }

// Clears just the delay and reverb switches, so the all-off test relies on the other modules being
// off in the default block.
RackParams defaultFrame (bool everyModuleOff)
{
    auto block = defaultParamBlock();
    if (everyModuleOff)
        block.rack.dlyOn = block.rack.revOn = 0.0f;
    return block.rack;
}
} // namespace

TEST (Rack, ParamBlockOffsetsMatchTheCatalogue)
{
    // Every catalogue entry's offset names the same field the modules read by name.
    const auto& c = fxCatalogue();
    EXPECT_EQ (c.find ("fxM_dly_time")->blockOffset, (int) offsetof (ParamBlock, rack.dlyTime));
    EXPECT_EQ (c.find ("fxM_comp_gain")->blockOffset, (int) offsetof (ParamBlock, rack.compGain));
    EXPECT_EQ (c.find ("fxM_util_on")->blockOffset, (int) offsetof (ParamBlock, rack.utilOn));
    EXPECT_EQ (c.find ("mod_target")->blockOffset, (int) offsetof (ParamBlock, modTarget));
    EXPECT_EQ (c.find ("duck_src")->blockOffset, (int) offsetof (ParamBlock, duckSrc));
    // The catalogue's order is the block's order, four bytes per entry: entry 3 sits at byte 12. A
    // new parameter must go into both at the same place.
    for (int i = 0; i < c.size(); ++i)
        EXPECT_EQ (c[i].blockOffset, 4 * i) << c[i].id;
}

TEST (Rack, StandardOrderAndTitles)
{
    EffectRack rack;
    EXPECT_EQ (rack.getOrderWord(), 0x876543210ull);
    EXPECT_EQ (rack.getOrder(), standardOrder());
    EXPECT_EQ (rack.getIrName(), "Built-in Hall");
    EXPECT_STREQ (moduleTitle (1), "Frequency Shifter");
    EXPECT_STREQ (moduleTitle (8), "Utility");
}

TEST (Rack, MoveModuleTakesTheTargetsSlot)
{
    struct Case
    {
        // The dragged module takes the index the target had, and those between shift by one: 0
        // onto 3 lands in slot 3, 3 onto 0 in slot 0.
        int dragged, target;
        ModuleOrder expected;
    } cases[] = {
        { 0, 3, { 1, 2, 3, 0, 4, 5, 6, 7, 8 } }, { 3, 0, { 3, 0, 1, 2, 4, 5, 6, 7, 8 } },
        { 5, 5, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } }, { 8, 0, { 8, 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 0, 8, { 1, 2, 3, 4, 5, 6, 7, 8, 0 } },
    };
    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.moveModule (c.dragged, c.target);
        EXPECT_EQ (rack.getOrder(), c.expected) << c.dragged << " onto " << c.target;
    }
}

TEST (Rack, SetOrderClampsAndResetRestores)
{
    EffectRack rack;
    // Each entry is clamped by itself, 9 and 12 to 8 and -1 to 0, so duplicates can result and are
    // kept.
    rack.setOrder ({ 9, 12, -1, 3, 4, 5, 6, 7, 8 });
    EXPECT_EQ (rack.getOrder(), (ModuleOrder { 8, 8, 0, 3, 4, 5, 6, 7, 8 }));
    // Nine slots of four bits use 36 bits; the rest must stay clear.
    EXPECT_EQ (rack.getOrderWord() >> 36, 0u);

    rack.resetOrder();
    EXPECT_EQ (rack.getOrder(), standardOrder());
}

TEST (Rack, EveryModuleOffReturnsTheInputBitForBit)
{
    EffectRack rack;
    rack.prepare (48000.0, 512);
    const auto frame = defaultFrame (true);

    auto buffer = testing_support::makeNoise (2, 512, 1.0f, 7);
    const auto original = buffer;
    for (int slot = 0; slot < ModuleId::count; ++slot)
        rack.processModule (EffectRack::moduleInSlot (rack.getOrderWord(), slot), buffer.getWritePointer (0),
                            buffer.getWritePointer (1), 512, frame, 128.0);
    // 12 is no module, and the call must leave the buffer untouched.
    rack.processModule (12, buffer.getWritePointer (0), buffer.getWritePointer (1), 512, frame, 128.0);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (
            std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), 512 * sizeof (float)), 0);
}
