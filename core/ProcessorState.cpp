#include "ChainFiles.h"
#include "DravixFxProcessor.h"

#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Reads an integer the way the C library's atoi does (leading blanks skipped, an optional sign, digits up to
// the first non-digit, none gives 0), saturating instead of overflowing.
int readLeadingInt (const char* text) noexcept
{
    auto isBlank = [] (char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

    while (isBlank (*text))
        ++text;

    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';

    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = juce::jmin (value * 10 + (*text - '0'), static_cast<long long> (INT_MAX) + 1);

    return static_cast<int> (juce::jlimit (static_cast<long long> (INT_MIN), static_cast<long long> (INT_MAX),
                                           negative ? -value : value));
}

// The tree the parameters take over. A restored tree keeps every attribute and child it carries; one whose
// root is not the parameter tree's type is carried over into a tree of that type, so that later saves are
// still chains and states this plug-in loads.
juce::ValueTree asParameterTree (const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.hasType (type))
        return tree;

    juce::ValueTree converted (type);
    converted.copyPropertiesAndChildrenFrom (tree, nullptr);
    return converted;
}

// A name given twice on one element (a hand-edited or damaged file) keeps its first value, the one every
// reader finds. The framework's tree keeps both, and its XML writer would then save the second one while
// the parameter plays the first: a state whose saved value differs from what is heard.
void keepFirstOfEachProperty (juce::ValueTree& tree)
{
    std::set<juce::Identifier> names;
    bool repeated = false;
    for (int i = 0; i < tree.getNumProperties() && ! repeated; ++i)
        repeated = ! names.insert (tree.getPropertyName (i)).second;

    if (repeated)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> first;
        names.clear();
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (names.insert (name).second)
                first.emplace_back (name, tree.getProperty (name));
        }
        tree.removeAllProperties (nullptr);
        for (const auto& [name, value] : first)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfEachProperty (child);
}

// The framework's number reader overflows an int on an exponent of ten digits or more. An exponent of more
// than five digits takes a double beyond its range either way, so it is cut to five nines before anything
// reads the number; every other text is returned as it is. The number is found as that reader finds it:
// white space, a sign, digits with one point, then the exponent.
juce::String withBoundedExponent (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* p = start;
    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    for (bool point = false; (*p >= '0' && *p <= '9') || (*p == '.' && ! point); ++p)
        point = point || *p == '.';
    if (*p != 'e' && *p != 'E')
        return text;
    ++p;
    if (*p == '+' || *p == '-')
        ++p;

    const auto* const digits = p;
    while (*p == '0')
        ++p;
    const auto* const significant = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p - significant <= 5)
        return text;

    return juce::String::fromUTF8 (start, static_cast<int> (digits - start)) + "99999"
           + juce::String::fromUTF8 (p);
}

// Every "value" is read by the exponent rule above. One that then reads as NaN would pass straight through
// the parameter into the audio path; such a parameter gets its default, as one without a value does.
void sanitiseValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer ("value");
        if (value == nullptr)
            continue;

        if (value->isString())
        {
            const auto text = value->toString();
            const auto bounded = withBoundedExponent (text);
            if (bounded != text)
                child.setProperty ("value", bounded, nullptr);
            value = child.getPropertyPointer ("value");
        }

        if (std::isnan (static_cast<float> (*value))
            && parameters.getParameter (child.getProperty ("id").toString()) != nullptr)
            child.removeProperty ("value", nullptr);
    }
}

// A restore sets a parameter from the normalised form of its saved plain value, and the next save writes
// the plain form of what the parameter then reports: two conversions each way, each rounding. A saved value
// that this does not map onto itself moves by a rounding step on every save and restore. Saving the nearby
// value that it does map onto itself makes save, restore, save give the same bytes.
float stablePlainValue (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    auto restored = [&parameter] (float plain)
    {
        const auto normalised =
            parameter.convertTo0to1 (parameter.convertFrom0to1 (parameter.convertTo0to1 (plain)));
        return parameter.convertFrom0to1 (normalised);
    };

    auto point = value;
    for (int i = 0; i < 8; ++i)
    {
        const auto next = restored (point);
        if (next == point)
            return point;
        point = next;
    }
    return value;
}
} // namespace

std::unique_ptr<juce::XmlElement> DravixFxProcessor::createStateXml()
{
    auto state = parameters.copyState(); // flushes the values and copies under the tree's lock
    if (! state.isValid())
        return nullptr;

    for (auto child : state)
        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            if (const auto* value = child.getPropertyPointer ("value"))
                child.setProperty ("value", stablePlainValue (*parameter, static_cast<float> (*value)),
                                   nullptr);

    state.setProperty ("ir", dvx::impulseResponsePath (*this), nullptr);

    juce::StringArray ids;
    for (int id : rack.getOrder())
        ids.add (juce::String (id));
    state.setProperty ("order", ids.joinIntoString (","), nullptr);

    // Standard, the distortion as every earlier state has it, writes nothing.
    if (isHighQuality())
        state.setProperty ("quality", "high", nullptr);
    else
        state.removeProperty ("quality", nullptr);

    return state.createXml();
}

void DravixFxProcessor::applyState (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    auto state = asParameterTree (tree, parameters.state.getType());
    keepFirstOfEachProperty (state);
    sanitiseValues (state, parameters);

    // Every parameter takes the "value" of the child whose "id" matches it, or its default.
    parameters.replaceState (state);
    applyOrderString (state.getProperty ("order").toString());
    applyQuality (state.getProperty ("quality").toString() == "high");

    // The path is kept even when its file has gone; the convolution then keeps what it has.
    const auto path = state.getProperty ("ir").toString();
    dvx::setImpulseResponsePath (*this, path);
    if (juce::File::isAbsolutePath (path) && dvx::isOrdinaryFile (juce::File (path)))
        rack.loadUserImpulseResponse (path);

    viewChanged.notify();
}

void DravixFxProcessor::setHighQuality (bool high)
{
    applyQuality (high);
    viewChanged.notify();
}

void DravixFxProcessor::applyQuality (bool high)
{
    rack.distortion.setHighQuality (high);
    // The host hears of a change at once (the framework tells the format's wrapper, which tells the host in
    // the way its format wants).
    setLatencySamples (DistortionModule::latencyFor (high));
}

void DravixFxProcessor::applyOrderString (const juce::String& text)
{
    juce::StringArray items;
    if (text.isNotEmpty())
        items.addTokens (text, ",", {});

    ModuleOrder ids {};
    bool valid = items.size() == ModuleId::count;
    bool seen[ModuleId::count] = {};

    for (int i = 0; valid && i < items.size(); ++i)
    {
        const int id = readLeadingInt (items[i].toRawUTF8());
        valid = id >= 0 && id < ModuleId::count && ! seen[id];
        if (valid)
        {
            seen[id] = true;
            ids[static_cast<size_t> (i)] = id;
        }
    }

    if (valid)
        rack.setOrder (ids);
    else
        rack.resetOrder();
}

void DravixFxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Magic 0x21324356, the text length, the XML on one line and a zero byte.
    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void DravixFxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool DravixFxProcessor::restoreState (const void* data, int sizeInBytes)
{
    // The framework's wrapper, read by its rules: too short, a foreign magic or a zero or negative length
    // is refused, and no more text is taken than is there. Text that is not XML, or that the XML reader
    // cannot be trusted with, changes nothing either.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return false;

    const auto length =
        static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return false;

    auto xml = dvx::parseStateXml (static_cast<const char*> (data) + 8,
                                   static_cast<size_t> (juce::jmin (sizeInBytes - 8, length)));
    if (xml == nullptr)
        return false;

    applyState (juce::ValueTree::fromXml (*xml));

    if (juce::MessageManager::existsAndIsCurrentThread())
        history.reset();
    else
        history.requestReset();
    return true;
}
