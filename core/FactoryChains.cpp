#include "FactoryChains.h"

#include "ChainFiles.h"
#include "DravixFxProcessor.h"
#include "ParamCatalogue.h"

namespace dvx
{
namespace
{
// Module ids for the order texts: 0 Distortion, 1 Frequency Shifter, 2 Chorus, 3 Phaser, 4 Delay, 5 Reverb,
// 6 EQ, 7 Compressor, 8 Utility. Each chain's "output" is set by measurement: the built-in demo loop comes
// out within 0.9 dB of its own loudness (RMS over the loop) and peaks at -0.8 dBFS or below, clear of the
// output clip. The factory chain tests hold it within 2 dB and at -0.3 dBFS.
// clang-format off
std::vector<FactoryChain> buildFactoryChains()
{
    return {
        { "Vocal Plate",
          "Bright plate and a short stereo slap for a lead vocal",
          "8,6,0,7,4,5,1,2,3",
          {
              { "fxM_util_on", 1.0f }, { "fxM_util_hp", 80.0f },
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Tube" }, { "fxM_dist_drive", 0.15f },
                { "fxM_dist_mix", 0.3f },
              { "fxM_eq_on", 1.0f }, { "fxM_eq_mid", -2.0f }, { "fxM_eq_midf", 400.0f },
                { "fxM_eq_high", 3.0f },
              { "fxM_comp_on", 1.0f }, { "fxM_comp_thresh", -18.0f }, { "fxM_comp_ratio", 3.0f },
                { "fxM_comp_atk", 0.3f }, { "fxM_comp_rel", 100.0f }, { "fxM_comp_gain", 4.0f },
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Stereo" }, { "fxM_dly_time", "1/8" },
                { "fxM_dly_fb", 0.2f }, { "fxM_dly_tone", 0.6f }, { "fxM_dly_mix", 0.15f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Plate" }, { "fxM_rev_size", 0.5f },
                { "fxM_rev_damp", 0.3f }, { "fxM_rev_mix", 0.3f },
              { "output", 6.9f },
          } },
        { "Drum Bus Pump",
          "Glue compression and a pump on every beat for a drum bus",
          "",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Tube" }, { "fxM_dist_drive", 0.2f },
                { "fxM_dist_mix", 0.3f },
              { "fxM_comp_on", 1.0f }, { "fxM_comp_thresh", -18.0f }, { "fxM_comp_ratio", 4.0f },
                { "fxM_comp_atk", 10.0f }, { "fxM_comp_rel", 120.0f }, { "fxM_comp_gain", 3.0f },
              { "duck_on", 1.0f }, { "duck_src", "Every beat" }, { "duck_amt", 0.5f }, { "duck_rel", 0.18f },
              { "output", 5.15f },
          } },
        { "Sidechain Duck",
          "Chorused pad in a hall that dips when the kick routed to the sidechain hits",
          "",
          {
              { "fxM_chor_on", 1.0f }, { "fxM_chor_rate", 0.4f }, { "fxM_chor_depth", 0.5f },
                { "fxM_chor_mix", 0.4f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Hall" }, { "fxM_rev_size", 0.7f },
                { "fxM_rev_mix", 0.4f },
              { "duck_on", 1.0f }, { "duck_src", "Sidechain input" }, { "duck_amt", 0.75f },
                { "duck_rel", 0.25f },
              { "output", 1.0f },
          } },
        { "Tape Echo",
          "Warm dotted-eighth tape echoes that wobble and darken as they repeat",
          "4,0,1,2,3,5,6,7,8",
          {
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Tape" }, { "fxM_dly_time", "3/8" },
                { "fxM_dly_fb", 0.5f }, { "fxM_dly_tone", 0.35f }, { "fxM_dly_mix", 0.35f },
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Tube" }, { "fxM_dist_drive", 0.15f },
                { "fxM_dist_tone", 0.6f }, { "fxM_dist_mix", 0.5f },
              { "output", -1.9f },
          } },
        { "Lo-Fi Crush",
          "Eight-bit grit, dark and narrow, for drums or keys",
          "6,0,1,2,3,4,5,7,8",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Bitcrush" }, { "fxM_dist_drive", 0.6f },
                { "fxM_dist_tone", 0.55f }, { "fxM_dist_mix", 0.8f },
              { "fxM_eq_on", 1.0f }, { "fxM_eq_mid", 3.0f }, { "fxM_eq_midf", 1200.0f },
              { "fxM_util_on", 1.0f }, { "fxM_util_lp", 7000.0f }, { "fxM_util_width", 0.6f },
          } },
        { "Wide Chorus Keys",
          "Lush chorus spread wide in a small room, for keys and pads",
          "",
          {
              { "fxM_chor_on", 1.0f }, { "fxM_chor_rate", 0.7f }, { "fxM_chor_depth", 0.55f },
                { "fxM_chor_mix", 0.8f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Room" }, { "fxM_rev_size", 0.5f },
                { "fxM_rev_damp", 0.5f }, { "fxM_rev_mix", 0.2f },
              { "fxM_util_on", 1.0f }, { "fxM_util_width", 1.5f }, { "fxM_util_mono", 120.0f },
              { "output", 2.85f },
          } },
        { "Bode Stereo Widener",
          "Left shifted down, right shifted up by a few hertz: a slow swirl that widens anything",
          "",
          {
              { "fxM_shift_on", 1.0f }, { "fxM_shift_mode", "Bode Stereo" }, { "fxM_shift_amt", 0.035f },
                { "fxM_shift_mix", 0.35f },
              { "fxM_util_on", 1.0f }, { "fxM_util_mono", 120.0f },
              { "output", 2.65f },
          } },
        { "Mono Bass Master",
          "Mono low end below 150 Hz, gentle glue and a little air for the mix bus",
          "6,7,8,0,1,2,3,4,5",
          {
              { "fxM_eq_on", 1.0f }, { "fxM_eq_low", 1.0f }, { "fxM_eq_high", 1.5f },
              { "fxM_comp_on", 1.0f }, { "fxM_comp_thresh", -14.0f }, { "fxM_comp_ratio", 2.0f },
                { "fxM_comp_atk", 3.0f }, { "fxM_comp_rel", 200.0f }, { "fxM_comp_gain", 1.5f },
              { "fxM_util_on", 1.0f }, { "fxM_util_mono", 150.0f },
              { "output", 1.75f },
          } },
        { "Ambient Wash",
          "A vast, slowly breathing wash of echoes for pads and guitars",
          "8,1,4,5,0,2,3,6,7",
          {
              { "fxM_util_on", 1.0f }, { "fxM_util_hp", 150.0f },
              { "fxM_shift_on", 1.0f }, { "fxM_shift_mode", "Shift Down" }, { "fxM_shift_amt", 0.02f },
                { "fxM_shift_mix", 0.2f },
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Ping-Pong" }, { "fxM_dly_time", "1/4" },
                { "fxM_dly_fb", 0.55f }, { "fxM_dly_tone", 0.4f }, { "fxM_dly_mix", 0.3f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Vast" }, { "fxM_rev_size", 0.8f },
                { "fxM_rev_damp", 0.5f }, { "fxM_rev_mix", 0.6f },
              { "mod_src", "LFO (in time)" }, { "mod_rate", "2 bars" }, { "mod_depth", 0.25f },
                { "mod_target", "Reverb mix" },
              { "output", 3.3f },
          } },
        { "Telephone Band",
          "A narrow, mono, slightly overdriven phone line",
          "8,0,6,1,2,3,4,5,7",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Overdrive" }, { "fxM_dist_drive", 0.35f },
                { "fxM_dist_tone", 0.6f }, { "fxM_dist_mix", 0.7f },
              { "fxM_eq_on", 1.0f }, { "fxM_eq_mid", 6.0f }, { "fxM_eq_midf", 1500.0f },
              { "fxM_util_on", 1.0f }, { "fxM_util_ms", "Mid Only" }, { "fxM_util_hp", 400.0f },
                { "fxM_util_lp", 3000.0f }, { "fxM_util_gain", 6.0f },
              { "output", -0.5f },
          } },
        { "Volume Stutter",
          "A sixteenth-note gate on the volume, in time with the song",
          "",
          {
              { "fxM_comp_on", 1.0f }, { "fxM_comp_thresh", -24.0f }, { "fxM_comp_ratio", 6.0f },
                { "fxM_comp_atk", 1.0f }, { "fxM_comp_rel", 60.0f }, { "fxM_comp_gain", 6.0f },
              { "mod_src", "LFO (in time)" }, { "mod_rate", "1/16" }, { "mod_depth", -1.0f },
                { "mod_target", "Volume" },
              { "output", 5.1f },
          } },
        { "Dub Chord Echoes",
          "Dark three-sixteenth ping-pong echoes into a hall, for dub chords",
          "",
          {
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Ping-Pong" }, { "fxM_dly_time", "3/16" },
                { "fxM_dly_fb", 0.6f }, { "fxM_dly_tone", 0.3f }, { "fxM_dly_mix", 0.4f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Hall" }, { "fxM_rev_size", 0.7f },
                { "fxM_rev_damp", 0.6f }, { "fxM_rev_mix", 0.3f },
              { "fxM_eq_on", 1.0f }, { "fxM_eq_low", -4.0f },
              { "mod_src", "LFO (in time)" }, { "mod_rate", "4 bars" }, { "mod_depth", 0.2f },
                { "mod_target", "Delay feedback" },
              { "output", 2.9f },
          } },
        { "Jet Phaser",
          "A deep, resonant phaser sweep, like a jet passing over",
          "",
          {
              { "fxM_phas_on", 1.0f }, { "fxM_phas_rate", 0.15f }, { "fxM_phas_depth", 0.9f },
                { "fxM_phas_fb", 0.75f }, { "fxM_phas_mix", 0.7f },
              { "fxM_util_on", 1.0f }, { "fxM_util_width", 1.2f },
              { "output", 0.85f },
          } },
        { "OTT Squash",
          "Lows, mids and highs squashed up and down for a loud, in-your-face sound",
          "",
          {
              { "fxM_comp_on", 1.0f }, { "fxM_comp_mode", "Multiband (OTT)" }, { "fxM_comp_thresh", -30.0f },
                { "fxM_comp_ratio", 6.0f }, { "fxM_comp_amt", 0.6f }, { "fxM_comp_atk", 2.0f },
                { "fxM_comp_rel", 80.0f }, { "fxM_comp_gain", 0.0f },
              { "output", 7.85f },
          } },
        { "Concert Hall",
          "The built-in convolution hall: a real-sounding concert space",
          "6,5,0,1,2,3,4,7,8",
          {
              { "fxM_eq_on", 1.0f }, { "fxM_eq_low", -2.0f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Convolution" }, { "fxM_rev_mix", 0.35f },
              { "output", 3.15f },
          } },
        { "Touch Wah",
          "A low-pass that opens with every hit, played by the input's level",
          "",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Overdrive" }, { "fxM_dist_drive", 0.25f },
                { "fxM_dist_mix", 0.5f },
              { "fxM_util_on", 1.0f }, { "fxM_util_lp", 700.0f },
              { "mod_src", "Envelope (input level)" }, { "mod_depth", 0.8f }, { "mod_target", "Low-pass" },
              { "output", -3.15f },
          } },
        { "Kick-Keyed Filter",
          "Phased echoes that darken each time the kick routed to the sidechain hits",
          "",
          {
              { "fxM_phas_on", 1.0f }, { "fxM_phas_rate", 0.5f }, { "fxM_phas_depth", 0.5f },
                { "fxM_phas_fb", 0.3f }, { "fxM_phas_mix", 0.4f },
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Stereo" }, { "fxM_dly_time", "1/4" },
                { "fxM_dly_fb", 0.3f }, { "fxM_dly_mix", 0.2f },
              { "mod_src", "Sidechain level" }, { "mod_depth", -0.7f }, { "mod_target", "Low-pass" },
              { "output", -0.2f },
          } },
        { "Wavefold Lead",
          "Metallic folded harmonics with a short echo, for leads and basses",
          "",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Wavefold" }, { "fxM_dist_drive", 0.3f },
                { "fxM_dist_tone", 0.5f }, { "fxM_dist_mix", 0.5f },
              { "fxM_dly_on", 1.0f }, { "fxM_dly_mode", "Stereo" }, { "fxM_dly_time", "1/8" },
                { "fxM_dly_fb", 0.3f }, { "fxM_dly_mix", 0.2f },
              { "output", -3.45f },
          } },
        { "Octave Fuzz",
          "Rectified fuzz an octave up, for guitars and synths",
          "",
          {
              { "fxM_dist_on", 1.0f }, { "fxM_dist_mode", "Rectify" }, { "fxM_dist_drive", 0.25f },
                { "fxM_dist_tone", 0.4f }, { "fxM_dist_mix", 0.4f },
              { "fxM_util_on", 1.0f }, { "fxM_util_hp", 40.0f },
              { "output", 1.7f },
          } },
        { "Metallic Space",
          "Every partial shifted off its key into a hall: inharmonic, bell-like",
          "",
          {
              { "fxM_shift_on", 1.0f }, { "fxM_shift_mode", "Shift Up" }, { "fxM_shift_amt", 0.3f },
                { "fxM_shift_mix", 0.35f },
              { "fxM_rev_on", 1.0f }, { "fxM_rev_type", "Hall" }, { "fxM_rev_size", 0.5f },
                { "fxM_rev_mix", 0.4f },
              { "output", 2.2f },
          } },
    };
}
// clang-format on

// The value a parameter keeps of a plain value once it has been set from it and read back: the range's
// conversions to and from 0..1, repeated until they give the same number. Stored so, a value survives a
// load and the next save unchanged.
float settledPlainValue (const juce::NormalisableRange<float>& range, float value)
{
    auto settle = [&range] (float plain)
    {
        const auto normalised =
            juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (plain)));
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    };

    auto point = settle (value);
    for (int i = 0; i < 8; ++i)
    {
        const auto next = settle (point);
        if (next == point)
            break;
        point = next;
    }
    return point;
}

juce::String standardOrderText() { return "0,1,2,3,4,5,6,7,8"; }
} // namespace

const std::vector<FactoryChain>& factoryChains()
{
    static const std::vector<FactoryChain> chains = buildFactoryChains();
    return chains;
}

const FactoryChain* findFactoryChain (const juce::String& name)
{
    for (const auto& chain : factoryChains())
        if (name.equalsIgnoreCase (chain.name))
            return &chain;
    return nullptr;
}

std::optional<float> plainValueOf (const FactorySetting& setting)
{
    const auto* spec = fxCatalogue().find (setting.id);
    if (spec == nullptr)
        return std::nullopt;
    if (setting.item == nullptr)
        return setting.value;

    const int index = spec->choices.indexOf (setting.item);
    if (spec->kind != ParamKind::Choice || index < 0)
        return std::nullopt;
    return static_cast<float> (index);
}

std::unique_ptr<juce::XmlElement> factoryChainXml (const FactoryChain& chain)
{
    const auto& catalogue = fxCatalogue();
    std::vector<float> values;
    for (const auto& spec : catalogue.entries())
        values.push_back (spec.defaultValue);

    for (const auto& setting : chain.settings)
    {
        const auto value = plainValueOf (setting);
        jassert (value.has_value()); // a misspelt id or item in the table
        if (value.has_value())
            values[static_cast<size_t> (catalogue.indexOf (setting.id))] = *value;
    }

    // The root carries what a saved chain's root carries (DravixFxProcessor::createStateXml); the factory
    // chain tests compare the two.
    juce::ValueTree state ("PARAMS");
    state.setProperty ("ir", juce::String(), nullptr);
    state.setProperty ("order", juce::String (chain.order).isEmpty() ? standardOrderText() : chain.order,
                       nullptr);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& spec = catalogue.entries()[i];
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", spec.id, nullptr);
        param.setProperty ("value", settledPlainValue (spec.range, values[i]), nullptr);
        state.appendChild (param, nullptr);
    }
    return state.createXml();
}

void applyFactoryChain (DravixFxProcessor& processor, const FactoryChain& chain)
{
    if (const auto xml = factoryChainXml (chain))
        processor.applyState (juce::ValueTree::fromXml (*xml));
}

juce::File factoryChainFolder()
{
    const auto folder = chainFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Factory");
}

int writeMissingFactoryChains (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.createDirectory())
        return 0;

    int written = 0;
    for (const auto& chain : factoryChains())
    {
        // Checked and written on the message thread, as every chain save in this process is: nothing of
        // ours can put a file there in between. A name that exists in any form (a file, a folder) is left.
        const auto target = chainFileFor (folder.getChildFile (chain.name));
        if (target.exists())
            continue;

        if (const auto xml = factoryChainXml (chain))
            if (replaceFileSafely (target, chainFileBytes (*xml)))
                ++written;
    }
    return written;
}

void offerFactoryChains (DravixFxProcessor& processor)
{
    if (processor.factoryChainsOffered)
        return;
    processor.factoryChainsOffered = true;
    writeMissingFactoryChains (factoryChainFolder());
}
} // namespace dvx
