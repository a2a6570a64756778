#include "ConformanceKit.h"

#include "core/Motion.h"

namespace conformance
{
namespace
{
const char* const enableIds[] = { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                                  "fxM_rev_on",  "fxM_eq_on",    "fxM_comp_on", "fxM_util_on" };

std::vector<ModuleCase> buildCases()
{
    using namespace dvx::motion;
    std::vector<ModuleCase> cases;

    const char* distModes[] = { "Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify" };
    for (int mode = 0; mode < 5; ++mode)
        cases.push_back ({ std::string ("Distortion") + distModes[mode],
                           { { "fxM_dist_on", 1 },
                             { "fxM_dist_mode", (float) mode },
                             { "fxM_dist_drive", 1 },
                             { "fxM_dist_tone", 1 },
                             { "fxM_dist_mix", 1 } },
                           distortionDrive,
                           mode != 4,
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

    cases.push_back ({ "PhaserPositiveFeedback",
                       { { "fxM_phas_on", 1 },
                         { "fxM_phas_rate", 5 },
                         { "fxM_phas_depth", 1 },
                         { "fxM_phas_fb", 0.95f },
                         { "fxM_phas_mix", 1 } },
                       phaserMix,
                       true,
                       { { "fxM_phas_on", 1 } } });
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

    // Everything at once, Rectify excepted, so silence in must still give silence out.
    Settings all;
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
    cases.push_back (
        { "EveryModule",
          all,
          volume,
          true,
          { { "fxM_eq_on", 1 }, { "fxM_chor_on", 1 }, { "fxM_comp_on", 1 }, { "fxM_util_on", 1 } } });
    return cases;
}
} // namespace

const std::vector<ModuleCase>& moduleCases()
{
    static const auto cases = buildCases();
    return cases;
}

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
    return "?";
}

bool needsSidechain (Modulation m) { return m == Modulation::sidechainBoth; }

void applySettings (DravixFxProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        ASSERT_NE (p.parameters.getParameter (id), nullptr) << id;
        p.setParameterPlain (id, value);
    }
}

void applyCase (DravixFxProcessor& p, const ModuleCase& c, Modulation m)
{
    for (auto* id : enableIds)
        p.setParameterPlain (id, 0.0f);
    applySettings (p, c.settings);

    using namespace dvx::motion;
    const float target = (float) c.motionTarget;
    switch (m)
    {
        case Modulation::none:
            applySettings (p, { { "mod_src", off }, { "duck_on", 0 } });
            break;
        case Modulation::motionLfo:
            applySettings (p, { { "mod_src", lfo },
                                { "mod_rate", 7 },
                                { "mod_depth", 1 },
                                { "mod_target", target },
                                { "duck_on", 0 } });
            break;
        case Modulation::envelopeAndEveryBeat:
            applySettings (p, { { "mod_src", envelope },
                                { "mod_depth", 1 },
                                { "mod_target", target },
                                { "duck_on", 1 },
                                { "duck_src", 1 },
                                { "duck_amt", 0.9f },
                                { "duck_rel", 0.03f } });
            break;
        case Modulation::sidechainBoth:
            applySettings (p, { { "mod_src", sidechain },
                                { "mod_depth", -1 },
                                { "mod_target", target },
                                { "duck_on", 1 },
                                { "duck_src", 0 },
                                { "duck_amt", 0.9f },
                                { "duck_rel", 1 } });
            break;
    }
}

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
    p.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    p.prepareToPlay (sampleRate, maximumBlockSize);
}
} // namespace conformance
