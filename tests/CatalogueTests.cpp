/*
 * Holds the plug-in's 61 parameters to a literal table, so that a changed id, range, default or
 * position fails a test. The table is compared entry by entry with fxCatalogue(), and that
 * catalogue is then the yardstick for the parameters a fresh processor gives the host. Other tests
 * cover the curves behind normalised values, lookup by id, and the builder's rules on a small
 * catalogue of its own. One count is taken during static initialisation and judged when its test
 * runs.
 */
#include "core/DravixFxProcessor.h"
#include "core/ParamCatalogue.h"

#include <gtest/gtest.h>

namespace
{
struct Row
{
    // Four times the row's index throughout: "input", row 51, stands at 204.
    int offset;
    const char* id;
    const char* name;
    const char* label;
    ParamKind kind;
    float min, max, def;
    float skew; // 1 = linear
    // 0 for floats and switches. For a choice, max is this count less one: the 14 motion rates run
    // from 0 to 13.
    int numChoices;
};

constexpr auto F = ParamKind::Float;
constexpr auto B = ParamKind::Bool;
constexpr auto C = ParamKind::Choice;

// The whole catalogue in host order.
const Row table[] = {
    { 0, "fxM_dist_on", "Distortion On", "DIST", B, 0, 1, 0, 1, 0 },
    { 4, "fxM_dist_mode", "Distortion Mode", "MODE", C, 0, 4, 0, 1, 5 },
    { 8, "fxM_dist_drive", "Distortion Drive", "DRIVE", F, 0, 1, 0.4f, 1, 0 },
    { 12, "fxM_dist_tone", "Distortion Tone", "TONE", F, 0, 1, 0.7f, 1, 0 },
    { 16, "fxM_dist_mix", "Distortion Mix", "MIX", F, 0, 1, 1, 1, 0 },
    { 20, "fxM_shift_on", "Freq Shifter On", "SHIFT", B, 0, 1, 0, 1, 0 },
    { 24, "fxM_shift_mode", "Freq Shifter Mode", "MODE", C, 0, 2, 0, 1, 3 },
    { 28, "fxM_shift_amt", "Freq Shift Amount", "AMOUNT", F, 0, 1, 0.1f, 0.4307f, 0 },
    { 32, "fxM_shift_mix", "Freq Shifter Mix", "MIX", F, 0, 1, 0.5f, 1, 0 },
    { 36, "fxM_chor_on", "Chorus On", "CHORUS", B, 0, 1, 0, 1, 0 },
    { 40, "fxM_chor_rate", "Chorus Rate", "RATE", F, 0.05f, 5, 0.6f, 0.3673f, 0 },
    { 44, "fxM_chor_depth", "Chorus Depth", "DEPTH", F, 0, 1, 0.4f, 1, 0 },
    { 48, "fxM_chor_mix", "Chorus Mix", "MIX", F, 0, 1, 0.5f, 1, 0 },
    { 52, "fxM_phas_on", "Phaser On", "PHASER", B, 0, 1, 0, 1, 0 },
    { 56, "fxM_phas_rate", "Phaser Rate", "RATE", F, 0.02f, 5, 0.3f, 0.2963f, 0 },
    { 60, "fxM_phas_depth", "Phaser Depth", "DEPTH", F, 0, 1, 0.6f, 1, 0 },
    { 64, "fxM_phas_fb", "Phaser Feedback", "FDBK", F, -0.95f, 0.95f, 0.5f, 1, 0 },
    { 68, "fxM_phas_mix", "Phaser Mix", "MIX", F, 0, 1, 0.5f, 1, 0 },
    { 72, "fxM_dly_on", "Delay On", "DELAY", B, 0, 1, 0, 1, 0 },
    { 76, "fxM_dly_mode", "Delay Mode", "MODE", C, 0, 2, 1, 1, 3 },
    { 80, "fxM_dly_time", "Delay Time", "TIME", C, 0, 6, 2, 1, 7 },
    { 84, "fxM_dly_fb", "Delay Feedback", "FDBK", F, 0, 0.98f, 0.45f, 1, 0 },
    { 88, "fxM_dly_tone", "Delay Tone", "TONE", F, 0, 1, 0.55f, 1, 0 },
    { 92, "fxM_dly_mix", "Delay Mix", "MIX", F, 0, 1, 0.25f, 1, 0 },
    { 96, "fxM_rev_on", "Reverb On", "REVERB", B, 0, 1, 0, 1, 0 },
    { 100, "fxM_rev_type", "Reverb Type", "TYPE", C, 0, 4, 2, 1, 5 },
    { 104, "fxM_rev_size", "Reverb Size", "SIZE", F, 0, 1, 0.6f, 1, 0 },
    { 108, "fxM_rev_damp", "Reverb Damping", "DAMP", F, 0, 1, 0.4f, 1, 0 },
    { 112, "fxM_rev_width", "Reverb Width", "WIDTH", F, 0, 1, 1, 1, 0 },
    { 116, "fxM_rev_mix", "Reverb Mix", "MIX", F, 0, 1, 0.25f, 1, 0 },
    { 120, "fxM_eq_on", "EQ On", "EQ", B, 0, 1, 0, 1, 0 },
    { 124, "fxM_eq_low", "EQ Low", "LOW", F, -18, 18, 0, 0.9238f, 0 },
    { 128, "fxM_eq_mid", "EQ Mid", "MID", F, -18, 18, 0, 0.9238f, 0 },
    { 132, "fxM_eq_midf", "EQ Mid Freq", "MID HZ", F, 200, 8000, 1000, 0.3044f, 0 },
    { 136, "fxM_eq_high", "EQ High", "HIGH", F, -18, 18, 0, 0.9238f, 0 },
    { 140, "fxM_comp_on", "Compressor On", "COMP", B, 0, 1, 0, 1, 0 },
    { 144, "fxM_comp_mode", "Compressor Mode", "MODE", C, 0, 1, 0, 1, 2 },
    { 148, "fxM_comp_thresh", "Comp Threshold", "THRESH", F, -48, 0, -18, 32.9233f, 0 },
    { 152, "fxM_comp_ratio", "Comp Ratio", "RATIO", F, 1, 20, 4, 0.3755f, 0 },
    { 156, "fxM_comp_amt", "Comp Amount", "AMOUNT", F, 0, 1, 1, 1, 0 },
    { 160, "fxM_comp_atk", "Comp Attack", "ATTACK", F, 0.1f, 100, 10, 0.2999f, 0 },
    { 164, "fxM_comp_rel", "Comp Release", "RELEASE", F, 10, 1000, 120, 0.3544f, 0 },
    { 168, "fxM_comp_gain", "Comp Makeup", "GAIN", F, 0, 24, 3, 1, 0 },
    { 172, "fxM_util_on", "Utility On", "UTILITY", B, 0, 1, 0, 1, 0 },
    { 176, "fxM_util_gain", "Utility Gain", "GAIN", F, -24, 12, 0, 1.5471f, 0 },
    { 180, "fxM_util_pan", "Utility Pan", "PAN", F, -1, 1, 0, 1, 0 },
    { 184, "fxM_util_width", "Utility Width", "WIDTH", F, 0, 2, 1, 1, 0 },
    { 188, "fxM_util_mono", "Mono Bass", "MONO LO", F, 0, 400, 0, 0.5757f, 0 },
    { 192, "fxM_util_hp", "Utility High-Pass", "HP", F, 20, 2000, 20, 0.2545f, 0 },
    { 196, "fxM_util_lp", "Utility Low-Pass", "LP", F, 500, 20000, 20000, 0.4727f, 0 },
    { 200, "fxM_util_ms", "Mid/Side Mode", "M/S", C, 0, 3, 0, 1, 4 },
    { 204, "input", "Input", "INPUT", F, -24, 24, 0, 0.9422f, 0 },
    { 208, "output", "Output", "OUTPUT", F, -24, 24, 0, 0.9422f, 0 },
    { 212, "mod_src", "Motion Source", "MOTION", C, 0, 3, 0, 1, 4 },
    { 216, "mod_rate", "Motion Rate", "RATE", C, 0, 13, 3, 1, 14 },
    { 220, "mod_depth", "Motion Depth", "DEPTH", F, -1, 1, 0.5f, 1, 0 },
    { 224, "mod_target", "Motion Target", "TARGET", C, 0, 11, 6, 1, 12 },
    { 228, "duck_on", "Duck", "DUCK", B, 0, 1, 0, 1, 0 },
    { 232, "duck_src", "Duck Source", "SOURCE", C, 0, 1, 1, 1, 2 },
    { 236, "duck_amt", "Duck Amount", "AMOUNT", F, 0, 1, 0.6f, 1, 0 },
    { 240, "duck_rel", "Duck Release", "RELEASE", F, 0.03f, 1, 0.25f, 1, 0 },
};
} // namespace

TEST (Catalogue, EveryEntryMatchesTheTable)
{
    const auto& catalogue = fxCatalogue();
    // Both sizes are asserted before the loop, which indexes the two sequences up to 60 without
    // further checks.
    ASSERT_EQ (catalogue.size(), 61);
    ASSERT_EQ (std::size (table), 61u);

    for (int i = 0; i < 61; ++i)
    {
        const auto& row = table[i];
        const auto& spec = catalogue[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (spec.id, row.id);
        EXPECT_EQ (spec.name, row.name);
        EXPECT_EQ (spec.label, row.label);
        EXPECT_TRUE (spec.section.isEmpty());
        EXPECT_FALSE (spec.tooltip.isEmpty());
        EXPECT_EQ (spec.kind, row.kind);
        EXPECT_EQ (spec.blockOffset, row.offset);
        EXPECT_FLOAT_EQ (spec.range.start, row.min);
        EXPECT_FLOAT_EQ (spec.range.end, row.max);
        // Interval 0 leaves a float continuous; switches and choices snap to whole numbers.
        EXPECT_FLOAT_EQ (spec.range.interval, row.kind == F ? 0.0f : 1.0f);
        EXPECT_FALSE (spec.range.symmetricSkew);
        EXPECT_NEAR (spec.range.skew, row.skew, 1e-4f);
        EXPECT_FLOAT_EQ (spec.defaultValue, row.def);
        EXPECT_EQ (spec.choices.size(), row.numChoices);
        // Lookup gives the newest entry for an id, so an id used twice would fail here at its
        // earlier row.
        EXPECT_EQ (catalogue.indexOf (row.id), i);
    }
}

// A normalised p maps to start + (end - start) * p^(1/skew). Hosts automate the normalised value,
// so a changed skew would make existing automation reach other settings even with the same limits.
TEST (Catalogue, SkewsFixHowNormalisedValuesMap)
{
    const auto& c = fxCatalogue();
    const auto& thresh = *c.find ("fxM_comp_thresh");
    // 0.5^(1/32.9233) is about 0.97917, and -48 + 48 * 0.97917 gives -1: the lower half of the
    // travel covers -48 to -1.
    EXPECT_NEAR (thresh.range.convertFrom0to1 (0.5f), -1.0f, 1e-4f);
    // The way back is (30/48)^32.9233, about 1.9e-7. The default of -18 therefore sits almost at
    // the bottom of the travel, and a wider tolerance could not tell it from zero.
    EXPECT_NEAR (thresh.range.convertTo0to1 (-18.0f), 2e-7f, 1e-7f);

    const auto& input = *c.find ("input");
    // 0.5^(1/0.9422) is about 0.479, which puts -1 rather than 0 in the middle. The value 0 lies
    // at half the span, hence 0.5^0.9422 = 0.5205 on the way back.
    EXPECT_NEAR (input.range.convertFrom0to1 (0.5f), -1.0f, 1e-4f);
    EXPECT_NEAR (input.range.convertTo0to1 (0.0f), 0.5205f, 1e-4f);

    // A centre equal to the minimum leaves the range linear.
    const auto& depth = *c.find ("mod_depth");
    EXPECT_FLOAT_EQ (depth.range.skew, 1.0f);
    EXPECT_NEAR (depth.range.convertFrom0to1 (0.25f), -0.5f, 1e-6f);
}

TEST (Catalogue, ChoiceListsAndLookup)
{
    const auto& c = fxCatalogue();
    // Lookup wants the whole id, prefix included; an unknown id gives -1 here and null from find.
    EXPECT_EQ (c.indexOf ("dist_on"), -1);
    EXPECT_EQ (c.indexOf ("fxM_dist_on"), 0);
    EXPECT_EQ (c.indexOf ("input"), 51);
    EXPECT_EQ (c.indexOf ("duck_rel"), 60);
    EXPECT_EQ (c.find ("nope"), nullptr);

    EXPECT_EQ (c.find ("fxM_dly_time")->choices.joinIntoString ("|"), "1/16|1/8|3/16|1/4|3/8|1/2|1 bar");
    // Index 3 is the default in the table, so an item inserted before it would change what a new
    // instance starts with.
    EXPECT_EQ (c.find ("mod_rate")->choices[3], "1 bar");
    EXPECT_EQ (c.find ("mod_src")->choices[1], "LFO (in time)");
    EXPECT_EQ (c.find ("fxM_comp_mode")->choices[1], "Multiband (OTT)");
    EXPECT_EQ (
        c.find ("fxM_dist_mode")->tooltip,
        "Tube = warm, Overdrive = gritty amp, Wavefold = metallic, Bitcrush = lo-fi digital, Rectify = buzzy.");
}

TEST (Catalogue, BuilderRulesForSectionsRepeatsAndSingleChoices)
{
    ParamCatalogue catalogue;
    CatalogueBuilder b (catalogue);
    b.setIdPrefix ("oA_");
    b.setSection ("Osc A");
    b.setBaseOffset (100);
    b.addChoice (4, "mode", "Mode", "MODE", juce::StringArray { "Only" }, 0, "tip");
    // The repeated id does not replace the first entry: both stay in the list, and lookup alone
    // has to choose between them.
    b.addFloat (8, "mode", "Again", "AGAIN", 0.0f, 10.0f, 5.0f, "tip", 2.5f);

    ASSERT_EQ (catalogue.size(), 2);
    EXPECT_EQ (catalogue[0].name, "Osc A Mode");
    EXPECT_EQ (catalogue[0].id, "oA_mode");
    EXPECT_EQ (catalogue[0].blockOffset, 104);
    // By the count-less-one rule a single item would give the range 0..0, and normalising divides
    // by the range's length.
    EXPECT_FLOAT_EQ (catalogue[0].range.end, 1.0f); // a single item still spans 0..1
    EXPECT_EQ (catalogue.indexOf ("oA_mode"), 1);   // the newer entry wins
    // A middle value of 2.5 in 0..10 gives the skew log 0.5 / log 0.25 = 0.5, and 10 * 0.5^2 is
    // 2.5 again.
    EXPECT_NEAR (catalogue[1].range.convertFrom0to1 (0.5f), 2.5f, 1e-4f);
}

TEST (Catalogue, HostSeesTheParametersInCatalogueOrder)
{
    DravixFxProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 61);

    const auto& c = fxCatalogue();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), c[i].id);
        EXPECT_EQ (withId->getName (100), c[i].name);
        EXPECT_EQ (withId->getVersionHint(), 1);
        // In JUCE a parameter's label is the unit shown with its value, not the catalogue's short
        // caption such as "DRIVE", so it stays empty.
        EXPECT_TRUE (withId->getLabel().isEmpty());
    }

    auto* rate = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("mod_rate"));
    ASSERT_NE (rate, nullptr);
    EXPECT_EQ (rate->getIndex(), 3);
    EXPECT_EQ (rate->getCurrentChoiceName(), "1 bar");
}

namespace
{
// Built while this file's statics initialise, possibly before the catalogue's own file.
const int rateChoicesAtStaticInit = fxCatalogue().find ("mod_rate")->choices.size();
} // namespace

// C++ leaves open the order in which the globals of different files are initialised, so choice
// lists kept as plain globals elsewhere could still be empty when the catalogue is first asked
// for. The count compared is the one taken at that early moment, since one taken now would not
// show the difference.
TEST (Catalogue, ChoiceListsAreFilledEvenWhenBuiltDuringStaticInitialisation)
{
    EXPECT_EQ (rateChoicesAtStaticInit, 14);
}
