/*
 * Builds the ordered table of rack and processor parameters: ids, texts, ranges, defaults and byte
 * offsets into ParamBlock. The first call of fxCatalogue() runs both section functions through a
 * CatalogueBuilder, whose add methods share addCommon and then fill in the kind, range and
 * default. The processor turns the finished table into its host parameters and binds their raw
 * values in table order, while defaultParamBlock uses the offsets. Ids, offsets and the order of
 * choice items are therefore contracts with other code and with saved sessions, not just
 * presentation.
 */
#include "ParamCatalogue.h"

#include <cmath>

namespace
{
// Choice lists, built on first use so that a catalogue built during another file's static
// initialisation still finds them filled.
const juce::StringArray& distortionModes()
{
    // A choice is held as its index, so the item order here, as in the lists below, is part of the
    // saved state. Adding an item also shifts normalised automation: "Wavefold" is 2/4 = 0.5 among
    // five items but would be 2/5 = 0.4 among six.
    static const juce::StringArray list { "Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify" };
    return list;
}

const juce::StringArray& shifterModes()
{
    static const juce::StringArray list { "Shift Up", "Shift Down", "Bode Stereo" };
    return list;
}

const juce::StringArray& delayModes()
{
    static const juce::StringArray list { "Stereo", "Ping-Pong", "Tape" };
    return list;
}

const juce::StringArray& delayTimes()
{
    static const juce::StringArray list { "1/16", "1/8", "3/16", "1/4", "3/8", "1/2", "1 bar" };
    return list;
}

const juce::StringArray& reverbTypes()
{
    static const juce::StringArray list { "Room", "Plate", "Hall", "Vast", "Convolution" };
    return list;
}

const juce::StringArray& compressorModes()
{
    static const juce::StringArray list { "Single Band", "Multiband (OTT)" };
    return list;
}

const juce::StringArray& midSideModes()
{
    static const juce::StringArray list { "Stereo", "Mid Only", "Side Only", "Swap L/R" };
    return list;
}

const juce::StringArray& motionSources()
{
    // The order must match motion::Source. "Off" has to stay first because Motion.cpp treats every
    // index up to motion::off as inactive.
    static const juce::StringArray list { "Off", "LFO (in time)", "Envelope (input level)",
                                          "Sidechain level" };
    return list;
}

const juce::StringArray& motionRates()
{
    // Each item is a position in the cycleLengths table of Motion.cpp, so both lists and
    // motion::numRates change together. Item 3, "1 bar", reads 4 quarter notes, and item 9, "1/4
    // T", reads 2/3.
    static const juce::StringArray list { "8 bars", "4 bars", "2 bars", "1 bar", "1/2",    "1/4",   "1/8",
                                          "1/16",   "1/32",   "1/4 T",  "1/8 T", "1/16 T", "1/4 D", "1/8 D" };
    return list;
}

const juce::StringArray& motionTargets()
{
    // The order must match motion::Target, since applyMotionTarget switches on the index: item 6,
    // "Reverb mix", has to be motion::reverbMix. A mismatch would still compile and move a
    // different value.
    static const juce::StringArray list { "Distortion drive", "Shifter amount", "Chorus mix", "Phaser mix",
                                          "Delay mix",        "Delay feedback", "Reverb mix", "Reverb size",
                                          "EQ high",          "Stereo width",   "Low-pass",   "Volume" };
    return list;
}

const juce::StringArray& duckSources()
{
    // duckSubBlock takes index 0 as the sidechain and any other index as every beat.
    static const juce::StringArray list { "Sidechain input", "Every beat" };
    return list;
}

// A centre strictly inside the range is placed at mid-travel. The rule is applied to -1 as well, the value
// passed by entries without a centre of their own: recorded automation depends on the resulting skews.
void applySkewRule (juce::NormalisableRange<float>& range, float min, float max, float skewCentre)
{
    // The strict comparison keeps the logarithms usable: a centre at min would need log (0), and
    // one at max would divide by log (1) = 0. For 0..1 with centre 0.2 the skew is log (0.5) / log
    // (0.2), about 0.43. For -18..18 with -1 passed, the fraction is 17/36 and the skew about
    // 0.92, so 0 dB sits at about 0.53 of the travel. Ranges starting at -1 or above stay linear
    // when -1 is passed.
    if (min < skewCentre && skewCentre < max)
        range.skew = std::log (0.5f) / std::log ((skewCentre - min) / (max - min));
}

void addProcessorSection (CatalogueBuilder& b)
{
    // These offsets are absolute positions in ParamBlock and continue after the 51 rack floats (51
    // x 4 = 204). The static assertions in ParamBlock.h check the struct, not these literals, so a
    // wrong number here would compile and write a default into another field.
    b.addFloat (204, "input", "Input", "INPUT", -24.0f, 24.0f, 0.0f, "Input level in dB.");
    b.addFloat (208, "output", "Output", "OUTPUT", -24.0f, 24.0f, 0.0f, "Output level in dB.");
    b.addChoice (
        212, "mod_src", "Motion Source", "MOTION", motionSources(), 0,
        "MOTION moves one knob for you. LFO = a sweep in time with the song. Envelope = follows how loud "
        "the input is. Sidechain = follows the track sent to the sidechain.");
    b.addChoice (216, "mod_rate", "Motion Rate", "RATE", motionRates(), 3,
                 "How long one LFO sweep takes, in musical time.");
    // The sign simply multiplies the modulation value. With the default depth of 0.5 the LFO moves
    // a reverb mix of 0.25 between 0, where it is clamped, and 0.75.
    b.addFloat (220, "mod_depth", "Motion Depth", "DEPTH", -1.0f, 1.0f, 0.5f,
                "How far the knob moves. Negative = the opposite way.");
    b.addChoice (224, "mod_target", "Motion Target", "TARGET", motionTargets(), 6,
                 "Which knob MOTION moves.");
    b.addBool (228, "duck_on", "Duck", "DUCK", false,
               "DUCK: turns the sound down on every kick, for pumping pads and clear low end.");
    b.addChoice (232, "duck_src", "Duck Source", "SOURCE", duckSources(), 1,
                 "Sidechain input = ducks when the track you route to the sidechain hits (usually the kick). "
                 "Every beat = a built-in pump on each beat.");
    // This is the share of the gain removed at full envelope: 0.6 leaves a gain of 0.4 at the
    // deepest point.
    b.addFloat (236, "duck_amt", "Duck Amount", "AMOUNT", 0.0f, 1.0f, 0.6f, "How far the sound dips.");
    // The lower bound equals the floor in duckReleaseCoefficient, so that floor only acts on
    // values outside this range.
    b.addFloat (240, "duck_rel", "Duck Release", "RELEASE", 0.03f, 1.0f, 0.25f,
                "How fast it comes back up, in seconds.");
}

ParamCatalogue buildFxCatalogue()
{
    ParamCatalogue catalogue;
    CatalogueBuilder builder (catalogue);
    // The rack frame is the first member of ParamBlock, so its offsets need no shift. The base
    // must still be 0 when the processor section is added, because its offsets already count from
    // the start of the block.
    builder.setBaseOffset (0);
    builder.setIdPrefix ("fxM_");
    builder.setSection ({});
    addRackSection (builder);

    // The prefix applies to rack ids only, giving "fxM_dly_on" beside a plain "mod_src". It has to
    // change after the rack section and before the processor section, since addCommon applies
    // whatever is set at that moment.
    builder.setIdPrefix ({});
    addProcessorSection (builder);
    return catalogue;
}
} // namespace

//==============================================================================
int ParamCatalogue::indexOf (const juce::String& id) const
{
    // An unknown id gives -1, which find turns into a null pointer.
    auto it = indexById.find (id);
    return it == indexById.end() ? -1 : it->second;
}

// The pointer refers into the catalogue's own vector, so it holds only while no entry is added.
// For the catalogue from fxCatalogue(), which is const once built, that means as long as the
// static object lives.
const ParamSpec* ParamCatalogue::find (const juce::String& id) const
{
    const int index = indexOf (id);
    return index < 0 ? nullptr : &specs[static_cast<size_t> (index)];
}

// Creates one host parameter per entry, in table order. Only the id, name, default and the range
// or choices go into the layout; label, tooltip, section and block offset stay in the catalogue
// for other readers.
juce::AudioProcessorValueTreeState::ParameterLayout ParamCatalogue::createParameterLayout() const
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : specs)
    {
        // The second value is JUCE's version hint, which helps keep the parameter order stable for
        // Audio Unit hosts when parameters are added later.
        const juce::ParameterID pid { spec.id, 1 };

        // There is no default case, so a new kind needs its own branch here. Without one its entry
        // would get no host parameter, and the processor would store a null raw-value pointer for
        // it.
        switch (spec.kind)
        {
            case ParamKind::Float:
                // This branch passes the catalogue's range on whole, so the skew set by
                // applySkewRule reaches the host and shapes its normalised values.
                layout.add (std::make_unique<juce::AudioParameterFloat> (pid, spec.name, spec.range,
                                                                         spec.defaultValue));
                break;
            case ParamKind::Int:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    pid, spec.name, static_cast<int> (spec.range.start), static_cast<int> (spec.range.end),
                    static_cast<int> (spec.defaultValue)));
                break;
            case ParamKind::Bool:
                layout.add (
                    std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue > 0.5f));
                break;
            case ParamKind::Choice:
                // The parameter derives its range from the choice list, so the default must be a
                // valid index into that list.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    pid, spec.name, spec.choices, static_cast<int> (spec.defaultValue)));
                break;
        }
    }

    return layout;
}

//==============================================================================
ParamSpec& CatalogueBuilder::addCommon (int offset, const juce::String& id, const juce::String& name,
                                        const juce::String& label, const juce::String& tooltip)
{
    // Fills the fields shared by every kind and returns the stored entry for the caller to
    // complete. The reference points into the vector and may dangle after the next add, so kind,
    // range and default must be set straight away.
    ParamSpec spec;
    spec.id = idPrefix + id;
    spec.name = sectionName.isEmpty() ? name : sectionName + " " + name;
    spec.label = label;
    spec.tooltip = tooltip;
    spec.section = sectionName;
    spec.blockOffset = offset + baseOffset;

    // A repeated id points the map at the newer entry.
    catalogue->indexById[spec.id] = catalogue->size();
    // The push comes after the map line because the size before it is the new entry's index, and
    // because the id must be read before the entry is moved away. With a repeated id the older
    // entry remains in the table, although a lookup no longer finds it.
    catalogue->specs.push_back (std::move (spec));
    return catalogue->specs.back();
}

void CatalogueBuilder::addFloat (int offset, const juce::String& id, const juce::String& name,
                                 const juce::String& label, float min, float max, float defaultValue,
                                 const juce::String& tooltip, float skewCentre, bool /*modulatable*/)
{
    auto& spec = addCommon (offset, id, name, label, tooltip);
    spec.kind = ParamKind::Float;
    // An interval of 0 makes the value continuous, and the skew of 1 is linear until the rule
    // below replaces it.
    spec.range = juce::NormalisableRange<float> (min, max, 0.0f, 1.0f);
    applySkewRule (spec.range, min, max, skewCentre);
    spec.defaultValue = defaultValue;
}

void CatalogueBuilder::addInt (int offset, const juce::String& id, const juce::String& name,
                               const juce::String& label, int min, int max, int defaultValue,
                               const juce::String& tooltip, bool /*modulatable*/)
{
    auto& spec = addCommon (offset, id, name, label, tooltip);
    spec.kind = ParamKind::Int;
    // The interval of 1 snaps values to whole numbers.
    spec.range =
        juce::NormalisableRange<float> (static_cast<float> (min), static_cast<float> (max), 1.0f, 1.0f);
    spec.defaultValue = static_cast<float> (defaultValue);
}

void CatalogueBuilder::addBool (int offset, const juce::String& id, const juce::String& name,
                                const juce::String& label, bool defaultOn, const juce::String& tooltip)
{
    auto& spec = addCommon (offset, id, name, label, tooltip);
    spec.kind = ParamKind::Bool;
    spec.range = juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f, 1.0f);
    spec.defaultValue = defaultOn ? 1.0f : 0.0f;
}

void CatalogueBuilder::addChoice (int offset, const juce::String& id, const juce::String& name,
                                  const juce::String& label, const juce::StringArray& choices,
                                  int defaultIndex, const juce::String& tooltip)
{
    auto& spec = addCommon (offset, id, name, label, tooltip);
    spec.kind = ParamKind::Choice;
    spec.choices = choices;
    // The lower limit of 1 prevents a zero-width range, which could not be normalised, when a list
    // has one item or none. Five items give 0..4.
    const int last = juce::jmax (choices.size() - 1, 1);
    spec.range = juce::NormalisableRange<float> (0.0f, static_cast<float> (last), 1.0f, 1.0f);
    spec.defaultValue = static_cast<float> (defaultIndex);
}

//==============================================================================
void addRackSection (CatalogueBuilder& b)
{
    // Offsets run in steps of 4 bytes, one float per entry, and must follow the field order of
    // RackParams. Switches and choices take a float slot too.
    b.addBool (0, "dist_on", "Distortion On", "DIST", false, "Turns the distortion module on.");
    b.addChoice (4, "dist_mode", "Distortion Mode", "MODE", distortionModes(), 0,
                 "Tube = warm, Overdrive = gritty amp, Wavefold = metallic, Bitcrush = lo-fi digital, "
                 "Rectify = buzzy.");
    b.addFloat (8, "dist_drive", "Distortion Drive", "DRIVE", 0.0f, 1.0f, 0.4f,
                "How hard the signal is pushed. More = dirtier.");
    b.addFloat (12, "dist_tone", "Distortion Tone", "TONE", 0.0f, 1.0f, 0.7f,
                "Darkens (left) or brightens (right) the distorted sound.");
    b.addFloat (16, "dist_mix", "Distortion Mix", "MIX", 0.0f, 1.0f, 1.0f,
                "Blend between clean and distorted.");

    b.addBool (20, "shift_on", "Freq Shifter On", "SHIFT", false, "Turns the frequency shifter on.");
    b.addChoice (24, "shift_mode", "Freq Shifter Mode", "MODE", shifterModes(), 0,
                 "Up/Down shift all frequencies; Bode Stereo shifts left up and right down for a swirling "
                 "stereo effect.");
    b.addFloat (28, "shift_amt", "Freq Shift Amount", "AMOUNT", 0.0f, 1.0f, 0.1f,
                "How far to shift (0 to 2 kHz). Tiny amounts = slow phasing, big = metallic, inharmonic.",
                0.2f);
    b.addFloat (32, "shift_mix", "Freq Shifter Mix", "MIX", 0.0f, 1.0f, 0.5f,
                "Blend between dry and shifted.");

    b.addBool (36, "chor_on", "Chorus On", "CHORUS", false, "Turns the chorus on.");
    b.addFloat (40, "chor_rate", "Chorus Rate", "RATE", 0.05f, 5.0f, 0.6f, "Speed of the chorus movement.",
                0.8f);
    b.addFloat (44, "chor_depth", "Chorus Depth", "DEPTH", 0.0f, 1.0f, 0.4f, "Intensity of the chorus.");
    b.addFloat (48, "chor_mix", "Chorus Mix", "MIX", 0.0f, 1.0f, 0.5f, "Blend between dry and chorus.");

    b.addBool (52, "phas_on", "Phaser On", "PHASER", false, "Turns the phaser on.");
    b.addFloat (56, "phas_rate", "Phaser Rate", "RATE", 0.02f, 5.0f, 0.3f, "Speed of the phaser sweep.",
                0.5f);
    b.addFloat (60, "phas_depth", "Phaser Depth", "DEPTH", 0.0f, 1.0f, 0.6f, "How far the phaser sweeps.");
    b.addFloat (64, "phas_fb", "Phaser Feedback", "FDBK", -0.95f, 0.95f, 0.5f,
                "Makes the phaser more resonant and whooshy.");
    b.addFloat (68, "phas_mix", "Phaser Mix", "MIX", 0.0f, 1.0f, 0.5f, "Blend between dry and phased.");

    // The host default is off, yet the processor's constructor switches this on under the id
    // "fxM_dly_on", and likewise the reverb. Renaming either id here alone would silently leave
    // that module off, because setParameterPlain ignores unknown ids.
    b.addBool (72, "dly_on", "Delay On", "DELAY", false, "Turns the tempo-synced delay on.");
    b.addChoice (
        76, "dly_mode", "Delay Mode", "MODE", delayModes(), 1,
        "Stereo = echoes both sides, Ping-Pong = bounces left/right, Tape = warm wobbly dub echoes.");
    b.addChoice (80, "dly_time", "Delay Time", "TIME", delayTimes(), 2,
                 "Echo length in musical time. 3/16 is the classic dub-techno delay.");
    // MOTION uses the same 0.98 both as its scale and as its upper clamp for this value, so the
    // two places must change together.
    b.addFloat (84, "dly_fb", "Delay Feedback", "FDBK", 0.0f, 0.98f, 0.45f,
                "How many echoes. High = long dub trails.");
    b.addFloat (88, "dly_tone", "Delay Tone", "TONE", 0.0f, 1.0f, 0.55f,
                "Darker (left) or brighter (right) echoes.");
    b.addFloat (92, "dly_mix", "Delay Mix", "MIX", 0.0f, 1.0f, 0.25f, "How loud the echoes are.");

    b.addBool (96, "rev_on", "Reverb On", "REVERB", false, "Turns the reverb on.");
    b.addChoice (100, "rev_type", "Reverb Type", "TYPE", reverbTypes(), 2,
                 "Room/Plate/Hall/Vast are algorithmic. Convolution uses a real space (load your own impulse "
                 "response with the LOAD IR... button).");
    b.addFloat (104, "rev_size", "Reverb Size", "SIZE", 0.0f, 1.0f, 0.6f, "Size of the space.");
    b.addFloat (108, "rev_damp", "Reverb Damping", "DAMP", 0.0f, 1.0f, 0.4f,
                "Absorbs highs: more damping = darker, softer tail.");
    b.addFloat (112, "rev_width", "Reverb Width", "WIDTH", 0.0f, 1.0f, 1.0f, "Stereo width of the reverb.");
    b.addFloat (116, "rev_mix", "Reverb Mix", "MIX", 0.0f, 1.0f, 0.25f, "How much reverb.");

    b.addBool (120, "eq_on", "EQ On", "EQ", false, "Turns the 3-band EQ on.");
    b.addFloat (124, "eq_low", "EQ Low", "LOW", -18.0f, 18.0f, 0.0f, "Boost or cut bass (around 120 Hz).");
    b.addFloat (128, "eq_mid", "EQ Mid", "MID", -18.0f, 18.0f, 0.0f, "Boost or cut the mids.");
    // The default equals the skew centre, so the control starts at exactly half its travel.
    b.addFloat (132, "eq_midf", "EQ Mid Freq", "MID HZ", 200.0f, 8000.0f, 1000.0f,
                "Which mid frequency to boost or cut.", 1000.0f);
    // MOTION's scale of 36 and its clamp at -18 and 18 are written for this range.
    b.addFloat (136, "eq_high", "EQ High", "HIGH", -18.0f, 18.0f, 0.0f,
                "Boost or cut treble (around 8 kHz).");

    b.addBool (140, "comp_on", "Compressor On", "COMP", false, "Turns the compressor on.");
    b.addChoice (
        144, "comp_mode", "Compressor Mode", "MODE", compressorModes(), 0,
        "Single Band = classic glue. Multiband (OTT) = squashes lows, mids and highs separately for a "
        "loud, in-your-face sound.");
    b.addFloat (148, "comp_thresh", "Comp Threshold", "THRESH", -48.0f, 0.0f, -18.0f,
                "Level above which compression starts.");
    b.addFloat (152, "comp_ratio", "Comp Ratio", "RATIO", 1.0f, 20.0f, 4.0f,
                "How strongly loud parts are turned down.", 4.0f);
    b.addFloat (156, "comp_amt", "Comp Amount", "AMOUNT", 0.0f, 1.0f, 1.0f,
                "Blend of compressed and dry signal (parallel compression).");
    b.addFloat (160, "comp_atk", "Comp Attack", "ATTACK", 0.1f, 100.0f, 10.0f,
                "How fast it reacts. Slow attack keeps punchy transients.", 10.0f);
    // With the centre at 150 the skew is about 0.35, which puts the default of 120 at about 0.46
    // of the travel.
    b.addFloat (164, "comp_rel", "Comp Release", "RELEASE", 10.0f, 1000.0f, 120.0f,
                "How fast it lets go. Tune it to the groove for pumping.", 150.0f);
    b.addFloat (168, "comp_gain", "Comp Makeup", "GAIN", 0.0f, 24.0f, 3.0f,
                "Turns the compressed signal back up.");

    b.addBool (172, "util_on", "Utility On", "UTILITY", false,
               "Turns the utility module on (gain, pan, width, mono bass, filters, mid/side).");
    b.addFloat (176, "util_gain", "Utility Gain", "GAIN", -24.0f, 12.0f, 0.0f, "Volume in dB.");
    b.addFloat (180, "util_pan", "Utility Pan", "PAN", -1.0f, 1.0f, 0.0f, "Left/right balance.");
    // applyMotionTarget clamps to the same 0..2 and scales by 2, so a full modulation value covers
    // the whole range.
    b.addFloat (184, "util_width", "Utility Width", "WIDTH", 0.0f, 2.0f, 1.0f,
                "0 = mono, 1 = normal, 2 = extra wide.");
    b.addFloat (
        188, "util_mono", "Mono Bass", "MONO LO", 0.0f, 400.0f, 0.0f,
        "Makes everything below this frequency mono (0 = off). Keeps techno low end solid on big systems.",
        120.0f);
    b.addFloat (192, "util_hp", "Utility High-Pass", "HP", 20.0f, 2000.0f, 20.0f,
                "Removes low rumble below this frequency.", 150.0f);
    // These bounds are repeated in MOTION's low-pass case. From the default, a full downward sweep
    // of five octaves ends at 20000 / 32 = 625 Hz, just inside the lower limit.
    b.addFloat (196, "util_lp", "Utility Low-Pass", "LP", 500.0f, 20000.0f, 20000.0f,
                "Removes harsh highs above this frequency.", 5000.0f);
    // This is the last rack float: 200 + 4 gives 204, where the processor values begin. A new rack
    // value therefore moves every processor offset as well as the assertions in ParamBlock.h.
    b.addChoice (200, "util_ms", "Mid/Side Mode", "M/S", midSideModes(), 0,
                 "Listen to only the middle, only the sides, or swap left and right.");
}

// The local static is built once, on the first call, and C++ makes that thread-safe. The processor
// keeps its address, so it must remain one long-lived object. Building allocates memory, which is
// why the first call belongs in setup; the processor makes it while constructing its parameter
// tree, before any audio runs.
const ParamCatalogue& fxCatalogue()
{
    static const ParamCatalogue catalogue = buildFxCatalogue();
    return catalogue;
}
