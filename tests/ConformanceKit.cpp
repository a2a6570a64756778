/*
 * Builds a fixed list of module settings, combines them with MOTION/DUCK variants and runs a
 * generated signal through a processing callback while measuring the output. The cases are built
 * once and shared; caseSettings turns one of them into a flat list in which later entries override
 * earlier ones, so it must be applied in order. applyCase writes that list to a directly driven
 * processor, while other hosts can apply it in their own way. For a direct processor the sidechain
 * layout comes first, then prepare, then drive. drive knows nothing of the plug-in: it fills a
 * block, hands it to the callback and checks what the callback left there.
 */
#include "ConformanceKit.h"

#include "core/Motion.h"

namespace conformance
{
namespace
{
// caseSettings clears each of these switches before a case sets its own. A module missing from
// this list would stay on from one case to the next.
const char* const enableIds[] = { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                                  "fxM_rev_on",  "fxM_eq_on",    "fxM_comp_on", "fxM_util_on" };

// Each entry holds a name, the harsh settings, the MOTION target, whether silence in must give
// silence out, and a second, milder list of settings. The optional flag at the end is set for the
// convolution reverb alone.
std::vector<ModuleCase> buildCases()
{
    using namespace dvx::motion;
    std::vector<ModuleCase> cases;

    const char* distModes[] = { "Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify" };
    // The loop index is both the mode value and the index of its name, so the names must stand in
    // the order of the parameter's choices. The same holds for the other mode loops below.
    for (int mode = 0; mode < 5; ++mode)
        cases.push_back ({ std::string ("Distortion") + distModes[mode],
                           { { "fxM_dist_on", 1 },
                             { "fxM_dist_mode", (float) mode },
                             { "fxM_dist_drive", 1 },
                             { "fxM_dist_tone", 1 },
                             { "fxM_dist_mix", 1 } },
                           distortionDrive,
                           true,
                           { { "fxM_dist_on", 1 }, { "fxM_dist_mode", (float) mode } } });

    const char* shiftModes[] = { "ShiftUp", "ShiftDown", "BodeStereo" };
    for (int mode = 0; mode < 3; ++mode)
        cases.push_back ({ std::string ("Shifter") + shiftModes[mode],
                           { { "fxM_shift_on", 1 },
                             { "fxM_shift_mode", (float) mode },
                             { "fxM_shift_amt", 1 },
                             { "fxM_shift_mix", 1 } },
                           shifterAmount,
                           true,
                           { { "fxM_shift_on", 1 }, { "fxM_shift_mode", (float) mode } } });

    cases.push_back (
        { "Chorus",
          { { "fxM_chor_on", 1 }, { "fxM_chor_rate", 5 }, { "fxM_chor_depth", 1 }, { "fxM_chor_mix", 1 } },
          chorusMix,
          true,
          { { "fxM_chor_on", 1 } } });

    // Feedback of 0.95 can raise a resonance up to 1 / (1 - 0.95) = 20 times if nothing else in
    // the loop lowers it, which makes this a test of the bounds.
    cases.push_back ({ "PhaserPositiveFeedback",
                       { { "fxM_phas_on", 1 },
                         { "fxM_phas_rate", 5 },
                         { "fxM_phas_depth", 1 },
                         { "fxM_phas_fb", 0.95f },
                         { "fxM_phas_mix", 1 } },
                       phaserMix,
                       true,
                       { { "fxM_phas_on", 1 } } });
    // With the sign reversed the loop resonates at other frequencies, so this is not a repeat of
    // the case above. The rate is also slow, 0.02 against 5.
    cases.push_back ({ "PhaserNegativeFeedback",
                       { { "fxM_phas_on", 1 },
                         { "fxM_phas_rate", 0.02f },
                         { "fxM_phas_depth", 1 },
                         { "fxM_phas_fb", -0.95f },
                         { "fxM_phas_mix", 1 } },
                       phaserMix,
                       true,
                       { { "fxM_phas_on", 1 }, { "fxM_phas_fb", -0.5f } } });

    const char* delayModes[] = { "Stereo", "PingPong", "Tape" };
    // A time setting of 0 with feedback 0.98 fits as many repeats as possible into a short run. A
    // steady input could build up to 1 / (1 - 0.98) = 50 times its level in a loop that has no
    // limit of its own.
    for (int mode = 0; mode < 3; ++mode)
        cases.push_back ({ std::string ("Delay") + delayModes[mode],
                           { { "fxM_dly_on", 1 },
                             { "fxM_dly_mode", (float) mode },
                             { "fxM_dly_time", 0 },
                             { "fxM_dly_fb", 0.98f },
                             { "fxM_dly_tone", 1 },
                             { "fxM_dly_mix", 1 } },
                           delayFeedback,
                           true,
                           { { "fxM_dly_on", 1 }, { "fxM_dly_mode", (float) mode } } });

    const char* reverbTypes[] = { "Room", "Plate", "Hall", "Vast", "Convolution" };
    for (int type = 0; type < 5; ++type)
        cases.push_back ({ std::string ("Reverb") + reverbTypes[type],
                           { { "fxM_rev_on", 1 },
                             { "fxM_rev_type", (float) type },
                             { "fxM_rev_size", 1 },
                             { "fxM_rev_damp", 0 },
                             { "fxM_rev_width", 1 },
                             { "fxM_rev_mix", 1 } },
                           reverbSize,
                           true,
                           { { "fxM_rev_on", 1 }, { "fxM_rev_type", (float) type } },
                           type == 4 });

    // All three bands boost together here, while the milder list pairs a boost with a cut, so both
    // directions of gain are present.
    cases.push_back ({ "EqFullBoost",
                       { { "fxM_eq_on", 1 },
                         { "fxM_eq_low", 18 },
                         { "fxM_eq_mid", 18 },
                         { "fxM_eq_midf", 8000 },
                         { "fxM_eq_high", 18 } },
                       eqHigh,
                       true,
                       { { "fxM_eq_on", 1 }, { "fxM_eq_low", 6 }, { "fxM_eq_high", -6 } } });

    const char* compModes[] = { "SingleBand", "Multiband" };
    for (int mode = 0; mode < 2; ++mode)
        cases.push_back ({ std::string ("Compressor") + compModes[mode],
                           { { "fxM_comp_on", 1 },
                             { "fxM_comp_mode", (float) mode },
                             { "fxM_comp_thresh", -48 },
                             { "fxM_comp_ratio", 20 },
                             { "fxM_comp_amt", 1 },
                             { "fxM_comp_atk", 0.1f },
                             { "fxM_comp_rel", 10 },
                             { "fxM_comp_gain", 24 } },
                           volume,
                           true,
                           { { "fxM_comp_on", 1 }, { "fxM_comp_mode", (float) mode } } });

    const char* msModes[] = { "Stereo", "MidOnly", "SideOnly", "Swap" };
    // MidOnly pans fully to one side and the other modes to the opposite one, so both ends are
    // reached. The high-pass at 2000 lies above the low-pass at 500, so no frequency gets through
    // both untouched.
    for (int mode = 0; mode < 4; ++mode)
        cases.push_back ({ std::string ("Utility") + msModes[mode],
                           { { "fxM_util_on", 1 },
                             { "fxM_util_gain", 12 },
                             { "fxM_util_pan", mode == 1 ? -1.0f : 1.0f },
                             { "fxM_util_width", 2 },
                             { "fxM_util_mono", 400 },
                             { "fxM_util_hp", 2000 },
                             { "fxM_util_lp", 500 },
                             { "fxM_util_ms", (float) mode } },
                           mode == 3 ? lowPass : stereoWidth,
                           true,
                           { { "fxM_util_on", 1 }, { "fxM_util_ms", (float) mode } } });

    // Everything at once: silence in must still give silence out.
    Settings all;
    // Joins the settings of the cases so far, repeats included; the last value of an id wins, so
    // the phaser ends with the slow rate 0.02 and feedback -0.95. Mode and type ids are skipped,
    // which leaves the modes as the processor has them. Cases whose name begins with Utility are
    // left out, and a few of that module's settings are added by hand below, without its filters.
    for (const auto& c : cases)
        if (c.silentFromSilence && c.name.rfind ("Utility", 0) != 0)
            for (const auto& s : c.settings)
                if (s.first.find ("_mode") == std::string::npos
                    && s.first.find ("_type") == std::string::npos)
                    all.push_back (s);
    all.push_back ({ "fxM_rev_type", 2 }); // Hall: the convolution has its own, shorter runs
    all.push_back ({ "fxM_util_on", 1 });
    all.push_back ({ "fxM_util_width", 2 });
    all.push_back ({ "fxM_util_gain", 12 });
    // Added only after the loop has finished, since growing the vector while iterating over it
    // would invalidate the references. It is the last of 27 cases.
    cases.push_back (
        { "EveryModule",
          all,
          volume,
          true,
          { { "fxM_eq_on", 1 }, { "fxM_chor_on", 1 }, { "fxM_comp_on", 1 }, { "fxM_util_on", 1 } } });
    return cases;
}
} // namespace

// The list is built on the first call and kept until the program ends, so references and indices
// into it stay valid. The hosted tests also use the index as the seed for drive.
const std::vector<ModuleCase>& moduleCases()
{
    static const auto cases = buildCases();
    return cases;
}

// The sidechain variant must stay last: the hosted tests leave it out of their rotation by taking
// the remainder by size() - 1.
const std::vector<Modulation>& modulations()
{
    static const std::vector<Modulation> all { Modulation::none, Modulation::motionLfo,
                                               Modulation::envelopeAndEveryBeat, Modulation::sidechainBoth };
    return all;
}

const char* modulationName (Modulation m)
{
    switch (m)
    {
        case Modulation::none:
            return "no modulation";
        case Modulation::motionLfo:
            return "MOTION LFO";
        case Modulation::envelopeAndEveryBeat:
            return "MOTION envelope + DUCK every beat";
        case Modulation::sidechainBoth:
            return "MOTION and DUCK from the sidechain";
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new variant has no name yet.
    return "?";
}

bool needsSidechain (Modulation m) { return m == Modulation::sidechainBoth; }

// Applies the entries in order, so a repeated id ends with its last value. An unknown id fails the
// test and returns at once, with the earlier entries already set.
void applySettings (DravixFxProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        ASSERT_NE (p.parameters.getParameter (id), nullptr) << id;
        p.setParameterPlain (id, value);
    }
}

// Three layers in a fixed order: every module off, the case, the modulation. Chorus without
// modulation gives 9 + 4 + 2 = 15 entries, with fxM_chor_on first 0 and later 1; putting the
// switches last would turn the module off again.
Settings caseSettings (const ModuleCase& c, Modulation m)
{
    Settings all;
    for (auto* id : enableIds)
        all.push_back ({ id, 0.0f });
    all.insert (all.end(), c.settings.begin(), c.settings.end());

    using namespace dvx::motion;
    const float target = (float) c.motionTarget;
    Settings modulation;
    switch (m)
    {
        case Modulation::none:
            // Only the two sources are switched off; depth, target and the other DUCK settings
            // keep the values they had.
            modulation = { { "mod_src", off }, { "duck_on", 0 } };
            break;
        case Modulation::motionLfo:
            modulation = { { "mod_src", lfo },
                           { "mod_rate", 7 },
                           { "mod_depth", 1 },
                           { "mod_target", target },
                           { "duck_on", 0 } };
            break;
        case Modulation::envelopeAndEveryBeat:
            modulation = { { "mod_src", envelope }, { "mod_depth", 1 }, { "mod_target", target },
                           { "duck_on", 1 },        { "duck_src", 1 },  { "duck_amt", 0.9f },
                           { "duck_rel", 0.03f } };
            break;
        case Modulation::sidechainBoth:
            // Here duck_src is 0 and the depth is negative, the opposite direction to the other
            // variants. Both effects listen to the sidechain, so the signal needs channels 2 and 3
            // to set them off.
            modulation = { { "mod_src", sidechain }, { "mod_depth", -0.5f }, { "mod_target", target },
                           { "duck_on", 1 },         { "duck_src", 0 },      { "duck_amt", 0.9f },
                           { "duck_rel", 1 } };
            break;
    }
    all.insert (all.end(), modulation.begin(), modulation.end());
    return all;
}

void applyCase (DravixFxProcessor& p, const ModuleCase& c, Modulation m)
{
    applySettings (p, caseSettings (c, m));
}

// The second input bus is listed even when it is disabled, so the layout has two input buses
// either way. Call this before prepare, since a bus layout is not meant to change on a prepared
// processor.
void setSidechain (DravixFxProcessor& p, bool enabled)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (enabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
}

void prepare (DravixFxProcessor& p, double sampleRate, int maximumBlockSize)
{
    // prepareToPlay does not store the rate and block size in the JUCE base class; a host sets
    // them first, so that getSampleRate and getBlockSize are right during preparation.
    p.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    p.prepareToPlay (sampleRate, maximumBlockSize);
}
// Gives, for example, "48000 Hz, blocks of 1..1024", or "48000 Hz, blocks of 64 prepared for 512"
// when the two lengths differ.
std::string describe (double rate, const BlockPlan& plan)
{
    std::string s = std::to_string ((int) rate) + " Hz, ";
    if (plan.block == 0)
        return s + "blocks of 1.." + std::to_string (plan.prepared);
    s += "blocks of " + std::to_string (plan.block);
    if (plan.block != plan.prepared)
        s += " prepared for " + std::to_string (plan.prepared);
    return s;
}

// The main input is full-scale noise up to noiseEnd, a full-scale square wave up to squareEnd,
// then silence up to total, where tails can ring out. The callback must replace channels 0 and 1
// with its output before it returns. The same seed and plan give the same samples and lengths.
OutputCheck drive (double rate, const BlockPlan& plan, bool sidechain, const Signal& signal, juce::int64 seed,
                   const std::function<void (juce::AudioBuffer<float>&, double ppq)>& process)
{
    const int channels = sidechain ? 4 : 2;
    // A plan may use blocks longer than it prepared for, so the storage takes the larger of the
    // two.
    const int longest = juce::jmax (plan.prepared, plan.block);
    juce::AudioBuffer<float> storage (channels, longest);
    juce::Random random (seed);
    // At 48000 Hz this gives 218 samples, so a full cycle is 436 samples or about 110 Hz. The
    // minimum of 1 keeps the division below from being by zero.
    const int squareHalfPeriod = juce::jmax (1, (int) (rate / 220.0));
    const int burstPeriod = (int) (rate / 8.0);

    OutputCheck check;
    double ppq = 0.0;
    for (int pos = 0; pos < signal.total;)
    {
        const int wanted = plan.block > 0 ? plan.block : 1 + random.nextInt (plan.prepared);
        // The last block is cut to what remains: 4410 samples in blocks of 4096 run as 4096 and
        // then 314.
        const int n = juce::jmin (wanted, signal.total - pos);
        // A view of the first n samples of the storage, without an allocation per block. The loop
        // below overwrites all of its channels, so the last output is not fed back in.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);

        for (int i = 0; i < n; ++i)
        {
            // Counting from the start of the run keeps the square wave and the bursts continuous
            // across block borders, whatever the block length.
            const int t = pos + i;
            float l = 0.0f, r = 0.0f;
            if (t < signal.noiseEnd)
            {
                l = 2.0f * random.nextFloat() - 1.0f;
                r = 2.0f * random.nextFloat() - 1.0f;
            }
            else if (t < signal.squareEnd)
                l = r = (t / squareHalfPeriod) % 2 == 0 ? 1.0f : -1.0f;
            block.setSample (0, i, l);
            block.setSample (1, i, r);
            if (sidechain)
            {
                // Eight bursts a second, each a tenth of its period: 600 of every 6000 samples at
                // 48000 Hz. They go on while the main input is silent, so the sidechain keeps
                // working on the tails.
                const float burst =
                    t % burstPeriod < burstPeriod / 10 ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                block.setSample (2, i, burst);
                // The two sides are opposite, so they add up to zero; a detector that summed them
                // would hear nothing.
                block.setSample (3, i, -burst);
            }
        }

        process (block, ppq);
        check.addMainBus (block);
        // Advanced after the call, so the callback gets the position of the block's first sample.
        // At a tempo of 120, for example, 24000 samples at 48000 Hz would add 1.0.
        ppq += n * driveTempo / 60.0 / rate;
        pos += n;
    }
    return check;
}
} // namespace conformance
