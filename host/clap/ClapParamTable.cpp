/*
 * Translates between the processor's parameters and the ids, values and texts a CLAP host uses.
 * build fills one entry per parameter, in the processor's order, plus an index sorted by id; the
 * look-ups then return pointers into those entries. The static methods work on one entry: toHost
 * and toNormalised convert values, and the text methods build on these two. Entry addresses are
 * handed out as cookies by fillInfo, so the entries must not be rebuilt or moved while a host
 * still holds them.
 */
#include "ClapParamTable.h"

#include <algorithm>
#include <cstring>

namespace dvx::clap
{
namespace
{
bool isSteppedParameter (const juce::AudioProcessorParameter& p)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr
           || dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr || p.isBoolean();
}

juce::String modulePathFor (const juce::AudioProcessor& processor, juce::AudioProcessorParameter& p)
{
    // Group names are joined into a path with slashes, such as "Delay/Filter"; a parameter outside
    // any group gets an empty one.
    juce::StringArray names;
    for (auto* group : processor.getParameterTree().getGroupsForParameter (&p))
        names.add (group->getName());
    return names.joinIntoString ("/");
}

bool containsDigit (const juce::String& text) { return text.containsAnyOf ("0123456789"); }

uint32_t bitsOf (float value) noexcept
{
    // Copying the bytes reads the float's bit pattern without breaking the language's aliasing
    // rules. For values from 0 up, a larger float has a larger pattern, which the search in
    // normalisedPrinting relies on.
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOf (uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Texts are compared in full, whatever buffer a host later offers.
constexpr int fullTextLength = 1024;

// The framework prints a continuous value with a fixed number of decimals and reads a text back through
// the skewed range in single precision, so the value read can lie a step or more beside the one that
// printed the text; that value then prints differently, and a text typed back would change each time.
// The value read is therefore moved to one that prints the text itself, when there is one: the printed
// number grows with the normalised value, so a search over the floats of 0..1 (ordered as their bit
// patterns) finds the first that prints at least the number, and the few after it that print it too.
float normalisedPrinting (const juce::AudioProcessorParameter& p, const juce::String& text, float read)
{
    const auto textAt = [&p] (uint32_t bits) { return p.getText (floatOf (bits), fullTextLength); };
    // Clamped first because a negative float has its sign bit set and would land far above the
    // pattern of 1.0.
    const auto bitsOfRead = bitsOf (juce::jlimit (0.0f, 1.0f, read));
    if (textAt (bitsOfRead) == text)
        return read;

    const auto number = text.getDoubleValue();
    // Halving the patterns from 0 to that of 1.0 takes about thirty steps, each printing one text.
    // It ends at the lowest value whose printed number is not below the one typed.
    uint32_t low = 0, high = bitsOf (1.0f);
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (textAt (middle).getDoubleValue() < number)
            low = middle + 1;
        else
            high = middle;
    }

    constexpr uint32_t neighbours = 64;
    // Equal numbers can be spelled differently, as "-0.0" and "0.0" are, so the text itself has to
    // match. The walk stops once the number changes, and after 64 values at the latest.
    for (auto bits = low; bits <= bitsOf (1.0f) && bits < low + neighbours; ++bits)
    {
        const auto candidate = textAt (bits);
        if (candidate == text)
            return floatOf (bits);
        if (candidate.getDoubleValue() != number)
            break;
    }
    // No value found prints this text, for instance because it has more decimals than the
    // parameter shows, so the parser's value stands.
    return read;
}
} // namespace

clap_id ParamTable::idFor (const juce::String& parameterId) noexcept
{
    // Clearing the top bit keeps ids within 31 bits, so none can equal CLAP_INVALID_ID.
    return static_cast<clap_id> (parameterId.hashCode()) & 0x7fffffffu;
}

void ParamTable::build (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    entries.clear();
    entries.reserve (static_cast<size_t> (parameters.size()));
    byId.clear();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        ParamEntry e;
        e.index = i;
        e.parameter = p;
        e.ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Stepped conversions go through the range, so a parameter without one is treated as
        // continuous even if it is a switch.
        e.stepped = e.ranged != nullptr && isSteppedParameter (*p);
        e.isEnum = e.stepped && dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;

        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        // A parameter without a string id is numbered by its position, so its id changes when the
        // order does.
        e.id = idFor (withId != nullptr ? withId->paramID : juce::String (i));

        // Two string ids hashing alike would break the host's bookkeeping: the later one moves on.
        while (std::any_of (entries.begin(), entries.end(),
                            [&] (const ParamEntry& other) { return other.id == e.id; }))
            e.id = (e.id + 1) & 0x7fffffffu;

        // Continuous entries keep the default limits of 0 and 1, since they travel normalised.
        if (e.stepped)
        {
            const auto& range = e.ranged->getNormalisableRange();
            e.minValue = range.start;
            e.maxValue = range.end;
        }

        // toHost reads the stepped flag and the range, so both must be set before this.
        e.defaultValue = toHost (e, p->getDefaultValue());
        e.module = modulePathFor (processor, *p);
        entries.push_back (std::move (e));
    }

    // Each index equals the entry's position in the vector, which lets find use it directly.
    for (const auto& e : entries)
        byId.emplace_back (e.id, e.index);
    std::sort (byId.begin(), byId.end());
}

const ParamEntry* ParamTable::at (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, size()) ? &entries[static_cast<size_t> (index)] : nullptr;
}

const ParamEntry* ParamTable::find (clap_id id) const noexcept
{
    // Indices start at 0, so the pair of id and 0 sorts no later than the real pair with that id,
    // and the search lands on it if it exists.
    const auto it = std::lower_bound (byId.begin(), byId.end(), std::make_pair (id, 0));
    if (it == byId.end() || it->first != id)
        return nullptr;
    return &entries[static_cast<size_t> (it->second)];
}

const ParamEntry* ParamTable::fromEvent (clap_id id, const void* cookie) const noexcept
{
    if (! entries.empty() && cookie != nullptr)
    {
        const auto* first = entries.data();
        const auto* candidate = static_cast<const ParamEntry*> (cookie);
        // The cookie is dereferenced only once its address lies within the entries. The std
        // comparisons give a total order even for unrelated pointers, which the built-in operators
        // do not. A cookie whose id disagrees with the event is ignored in favour of the id.
        if (std::less_equal<const ParamEntry*>() (first, candidate)
            && std::less<const ParamEntry*>() (candidate, first + entries.size()) && candidate->id == id)
            return candidate;
    }
    return find (id);
}

double ParamTable::toHost (const ParamEntry& entry, float normalised) noexcept
{
    if (! entry.stepped)
        return juce::jlimit (0.0, 1.0, static_cast<double> (normalised));
    // For a choice of five items with a linear range of 0 to 4, a normalised 0.5 becomes step 2.
    return static_cast<double> (juce::roundToInt (entry.ranged->convertFrom0to1 (normalised)));
}

float ParamTable::toNormalised (const ParamEntry& entry, double hostValue) noexcept
{
    if (! entry.stepped)
        return static_cast<float> (juce::jlimit (0.0, 1.0, hostValue));
    // Limited, then rounded to a whole step: with a range of 0 to 4, a host value of 2.4 becomes 2
    // and 9 becomes 4.
    const auto step = std::round (juce::jlimit (entry.minValue, entry.maxValue, hostValue));
    return entry.ranged->convertTo0to1 (static_cast<float> (step));
}

void ParamTable::fillInfo (const ParamEntry& entry, clap_param_info_t& info)
{
    info = {};
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (entry.stepped)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (entry.isEnum)
        info.flags |= paramIsEnum;
    info.cookie = const_cast<ParamEntry*> (&entry);
    // The name is limited in characters, then in bytes by the copy, as one character may take
    // several bytes in UTF-8.
    entry.parameter->getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    entry.module.copyToUTF8 (info.module, sizeof (info.module));
    info.min_value = entry.minValue;
    info.max_value = entry.maxValue;
    info.default_value = entry.defaultValue;
}

bool ParamTable::valueToText (const ParamEntry& entry, double hostValue, char* display, uint32_t size)
{
    if (display == nullptr || size == 0)
        return false;

    // The unit is added after the parameter's own text, as in "-6.0 dB"; textToValue removes it
    // again before comparing texts. The final copy cuts whatever exceeds the host's buffer.
    auto text = entry.parameter->getText (toNormalised (entry, hostValue), static_cast<int> (size) - 1);
    const auto label = entry.parameter->getLabel();
    if (label.isNotEmpty())
        text << " " << label;

    text.copyToUTF8 (display, size);
    return true;
}

bool ParamTable::textToValue (const ParamEntry& entry, const char* text, double& hostValue)
{
    if (text == nullptr)
        return false;

    const auto trimmed = juce::String::fromUTF8 (text).trim();
    if (trimmed.isEmpty())
        return false;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (entry.parameter))
    {
        // Item names win over numbers, so an item called "2" is found by name before 2 is tried as
        // an index. With three items, "2" can select the last one and "3" is refused.
        int index = choice->choices.indexOf (trimmed, true);
        if (index < 0 && trimmed.containsOnly ("0123456789"))
            index = trimmed.getIntValue();
        if (! juce::isPositiveAndBelow (index, choice->choices.size()))
            return false;
        hostValue = index;
        return true;
    }

    if (entry.parameter->isBoolean())
    {
        const auto isAny = [&trimmed] (std::initializer_list<const char*> words)
        {
            return std::any_of (words.begin(), words.end(),
                                [&] (const char* w) { return trimmed.equalsIgnoreCase (w); });
        };

        // Words and the parameter's own on and off texts are tried before numbers, so a switch
        // whose texts contain digits is still read by its text. Otherwise 0.5 and above means on.
        if (isAny ({ "on", "yes", "true" }) || trimmed.equalsIgnoreCase (entry.parameter->getText (1.0f, 32)))
            hostValue = 1.0;
        else if (isAny ({ "off", "no", "false" })
                 || trimmed.equalsIgnoreCase (entry.parameter->getText (0.0f, 32)))
            hostValue = 0.0;
        else if (containsDigit (trimmed))
            hostValue = trimmed.getDoubleValue() >= 0.5 ? 1.0 : 0.0;
        else
            return false;
        return true;
    }

    // Numbers, with or without their unit: the parameter's own parser reads them.
    if (! containsDigit (trimmed))
        return false;
    // The parser returns a plain float and cannot report failure, which is why text without a
    // digit was refused above.
    auto normalised = entry.parameter->getValueForText (trimmed);
    if (! entry.stepped)
    {
        const auto label = entry.parameter->getLabel();
        const auto number = label.isNotEmpty() && trimmed.endsWith (" " + label)
                                ? trimmed.dropLastCharacters (label.length() + 1)
                                : trimmed;
        // Compared without the unit, since getText prints none. Stepped values skip this because
        // toHost rounds them to a whole step.
        normalised = normalisedPrinting (*entry.parameter, number, normalised);
    }
    hostValue = toHost (entry, normalised);
    return true;
}
} // namespace dvx::clap
