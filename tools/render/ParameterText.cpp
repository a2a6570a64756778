/*
 * Turns command-line text into checked parameter values, and values back into text for messages
 * and listings. parseSetting splits the text, looks up the id and hands the value to the parser
 * for its kind. The choice and float parsers share parseNumber, which reports failure as an empty
 * optional that the caller turns into its own usage error. An unknown id goes to closestIds for
 * suggestions. No state is kept between calls.
 */
#include "ParameterText.h"

#include "ToolError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace render
{
namespace
{
// Levenshtein distance, ignoring case, with a single row in place of the full table. After pass i,
// row[j] is the cost of turning the first i characters of a into the first j of b by inserting,
// deleting or replacing. Two swapped letters cost 2, so "mxi" is 2 away from "mix".
int editDistance (const juce::String& a, const juce::String& b)
{
    const int n = a.length();
    const int m = b.length();
    std::vector<int> row (static_cast<size_t> (m + 1));
    for (int j = 0; j <= m; ++j)
        row[static_cast<size_t> (j)] = j;

    for (int i = 1; i <= n; ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            // row[j] still holds the previous pass's value here, while row[j - 1] is already new.
            // diagonal carries the old row[j - 1], so it is updated last, from this saved copy.
            const int above = row[static_cast<size_t> (j)];
            const int cost = juce::CharacterFunctions::toLowerCase (a[i - 1])
                                     == juce::CharacterFunctions::toLowerCase (b[j - 1])
                                 ? 0
                                 : 1;
            row[static_cast<size_t> (j)] =
                std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[static_cast<size_t> (m)];
}

juce::String formatNumber (double value)
{
    // Up to six significant digits, without trailing zeros.
    auto text = juce::String (value, 6, false);
    // Zeros are cut only after a decimal point: "0.250000" becomes "0.25" and "-6.000000" becomes
    // "-6", but a text without a point would keep its zeros.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative value is printed as "-0.000000", which the trimming leaves as "-0".
    return text == "-0" ? juce::String ("0") : text;
}

juce::String rangeText (const ParamSpec& spec)
{
    return formatNumber (spec.range.start) + " .. " + formatNumber (spec.range.end);
}

juce::String choiceList (const ParamSpec& spec)
{
    juce::StringArray items;
    for (int i = 0; i < spec.choices.size(); ++i)
        items.add (juce::String (i) + " " + spec.choices[i]);
    return items.joinIntoString (", ");
}

float parseBool (const ParamSpec& spec, const juce::String& text)
{
    const auto lower = text.toLowerCase();
    if (lower == "1" || lower == "on" || lower == "true" || lower == "yes")
        return 1.0f;
    if (lower == "0" || lower == "off" || lower == "false" || lower == "no")
        return 0.0f;
    throw usageError ("value '" + text + "' for " + spec.id + " is not a switch value (use on/off or 1/0)");
}

float parseChoice (const ParamSpec& spec, const juce::String& text)
{
    // Item names win over indices: with the items "4" and "8", the text "8" selects index 1 and is
    // not refused as index 8.
    for (int i = 0; i < spec.choices.size(); ++i)
        if (spec.choices[i].equalsIgnoreCase (text.trim()))
            return static_cast<float> (i);

    if (auto number = parseNumber (text))
    {
        const double index = *number;
        // Texts such as "1.5" and "-1" are numbers but no index, so they get the range message
        // rather than the one for unknown names.
        if (index == std::floor (index) && index >= 0.0 && index < spec.choices.size())
            return static_cast<float> (index);
        throw usageError ("choice " + text + " for " + spec.id + " is out of range 0 .. "
                          + juce::String (spec.choices.size() - 1) + " (" + choiceList (spec) + ")");
    }

    throw usageError ("'" + text + "' is not a choice of " + spec.id + " (" + choiceList (spec) + ")");
}

float parseFloat (const ParamSpec& spec, const juce::String& text)
{
    const auto number = parseNumber (text);
    if (! number)
        throw usageError ("value '" + text + "' for " + spec.id + " is not a number");

    // Compared in the parameter's own precision, so that "0.1" is inside a range that starts at 0.1f.
    const auto value = static_cast<float> (*number);
    // Both ends of the range are accepted. NaN would slip through these two comparisons, but
    // parseNumber has already refused it.
    if (value < spec.range.start || value > spec.range.end)
        throw usageError ("value " + text + " for " + spec.id + " is out of range " + rangeText (spec));

    return value;
}

const char* kindName (ParamKind kind)
{
    switch (kind)
    {
        case ParamKind::Float:
            return "float";
        case ParamKind::Int:
            return "int";
        case ParamKind::Bool:
            return "switch";
        case ParamKind::Choice:
            return "choice";
    }
    return "";
}
} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;

    // strtod sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject good input.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);
    // For "3dB" strtod stops at the d, short of the text's end; "1e999" is a complete number but
    // overflows.
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    // strtod also reads hexadecimal and "inf"/"nan"; plain decimal text only.
    if (trimmed.find_first_of ("xXnN") != std::string::npos)
        return std::nullopt;
    return value;
}

// Scores each id, sorts by score and keeps the first few within a limit that grows with the typed
// text: ten characters allow a score of 5, three characters still allow 2. The result may be
// empty, and parseSetting then points to the listing instead.
juce::StringArray closestIds (const ParamCatalogue& catalogue, const juce::String& unknownId, int count)
{
    struct Candidate
    {
        int score;
        int index;
    };

    std::vector<Candidate> candidates;
    const auto needle = unknownId.toLowerCase();
    for (int i = 0; i < catalogue.size(); ++i)
    {
        const auto& id = catalogue[i].id;
        int score = editDistance (needle, id.toLowerCase());
        // An empty id is kept out of the fragment rule. Its score is then the full length of each
        // candidate, so only ids of one or two characters could be suggested.
        if (needle.isNotEmpty() && id.toLowerCase().contains (needle))
            score = 0; // a fragment of a real id ("rev_mix") is the best hint
        candidates.push_back ({ score, i });
    }

    // The stable sort leaves equal scores in catalogue order, which keeps the suggestions
    // predictable.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.score < b.score; });

    // Only suggestions that are plausibly what was meant: at most about half the id changed.
    const int limit = juce::jmax (2, unknownId.length() / 2);
    juce::StringArray result;
    for (const auto& c : candidates)
        if (result.size() < count && c.score <= limit)
            result.add (catalogue[c.index].id);
    return result;
}

ParameterSetting parseSetting (const ParamCatalogue& catalogue, const juce::String& text)
{
    if (! text.containsChar ('='))
        throw usageError ("--set expects ID=VALUE, not '" + text + "'");

    // Only the first '=' separates, so "a=b=c" gives the id "a" and the value "b=c". Spaces around
    // either part are dropped.
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();

    const auto* spec = catalogue.find (id);
    if (spec == nullptr)
    {
        auto message = "unknown parameter id '" + id + "'";
        const auto hints = closestIds (catalogue, id);
        if (! hints.isEmpty())
            message << " (did you mean " << hints.joinIntoString (", ") << "?)";
        else
            message << " (see --list-params)";
        throw usageError (message);
    }

    if (valueText.isEmpty())
        throw usageError ("--set " + id + "= needs a value");

    ParameterSetting setting;
    // The setting keeps the pointer that find returned, not a copy, so it must not be used after
    // that spec is gone.
    setting.spec = spec;
    switch (spec->kind)
    {
        case ParamKind::Bool:
            setting.plainValue = parseBool (*spec, valueText);
            break;
        case ParamKind::Choice:
            setting.plainValue = parseChoice (*spec, valueText);
            break;
        case ParamKind::Int:
        case ParamKind::Float:
            setting.plainValue = parseFloat (*spec, valueText);
            break;
    }
    return setting;
}

juce::String describeValue (const ParamSpec& spec, float plainValue)
{
    switch (spec.kind)
    {
        case ParamKind::Bool:
            return plainValue > 0.5f ? "on" : "off";
        case ParamKind::Choice:
        {
            // An index outside the list is shown as a bare number instead of being used to read an
            // item.
            const int index = static_cast<int> (plainValue);
            return juce::isPositiveAndBelow (index, spec.choices.size()) ? spec.choices[index]
                                                                         : juce::String (index);
        }
        case ParamKind::Int:
        case ParamKind::Float:
            break;
    }
    return formatNumber (plainValue);
}

juce::String parameterListing (const ParamCatalogue& catalogue)
{
    juce::String text;
    // The column widths here must match those used for the rows below, or headings and values
    // drift apart.
    text << juce::String ("id").paddedRight (' ', 17) << juce::String ("name").paddedRight (' ', 20)
         << juce::String ("kind").paddedRight (' ', 8) << juce::String ("range").paddedRight (' ', 16)
         << juce::String ("default").paddedRight (' ', 12) << "choices\n";

    for (const auto& spec : catalogue.entries())
    {
        const bool isChoice = spec.kind == ParamKind::Choice;
        const auto range = isChoice                       ? "0 .. " + juce::String (spec.choices.size() - 1)
                           : spec.kind == ParamKind::Bool ? juce::String ("off/on")
                                                          : rangeText (spec);

        juce::String line;
        line << spec.id.paddedRight (' ', 17) << spec.name.paddedRight (' ', 20)
             << juce::String (kindName (spec.kind)).paddedRight (' ', 8) << range.paddedRight (' ', 16)
             << describeValue (spec, spec.defaultValue).paddedRight (' ', 12)
             << (isChoice ? choiceList (spec) : juce::String());
        // Rows without choices end in padding, which trimEnd removes.
        text << line.trimEnd() << "\n";
    }
    text
        << "\nValues are plain units: dB, Hz, ms (compressor times), s (duck_rel), 0..1 amounts. Defaults are\n"
           "the host's; a new instance, and so every render, starts with fxM_dly_on and fxM_rev_on on.\n";
    return text;
}
} // namespace render
