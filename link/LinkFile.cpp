#include "LinkFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dvx::linkfile
{
namespace
{
bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (p == end || *p != *prefix)
            return false;
    return true;
}

// The position just past the next occurrence of token, or end when there is none.
const char* skipPast (const char* p, const char* end, const char* token) noexcept
{
    const auto length = std::strlen (token);
    for (; p + length <= end; ++p)
        if (std::memcmp (p, token, length) == 0)
            return p + length;
    return end;
}

// A numeric character reference ("&#65;", "&#x41;") the reader would turn into a character that is not
// a Unicode scalar value (the reader also overflows on long digit runs). p points at the '&'.
bool isBadCharacterReference (const char* p, const char* end) noexcept
{
    if (! startsWith (p, end, "&#"))
        return false;

    p += 2;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    unsigned long value = 0;
    int digits = 0;
    for (; p < end && *p != ';'; ++p)
    {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || ++digits > 8)
            return true;
        value = value * (hex ? 16u : 10u) + static_cast<unsigned long> (digit);
    }
    return value > 0x10ffffu || (value >= 0xd800u && value <= 0xdfffu);
}

bool isCSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Int>
Int readLeadingInteger (const juce::String& text) noexcept
{
    using Limits = std::numeric_limits<Int>;
    auto p = text.getCharPointer();

    while (isCSpace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    Int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<Int> (*p - '0');
        if (negative)
        {
            if (value < (Limits::min() + digit) / 10)
                return Limits::min();
            value = static_cast<Int> (value * 10 - digit);
        }
        else
        {
            if (value > (Limits::max() - digit) / 10)
                return Limits::max();
            value = static_cast<Int> (value * 10 + digit);
        }
    }
    return value;
}
} // namespace

bool hasSafeMarkup (const char* text, std::size_t numBytes) noexcept
{
    const char* p = text;
    const char* const end = text + numBytes;
    int depth = 0;
    bool inElements = false;

    while (p < end)
    {
        if (*p == '&')
        {
            if (isBadCharacterReference (p, end))
                return false;
            ++p;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            p = skipPast (p + 4, end, "-->");
            continue;
        }
        if (startsWith (p, end, "<![CDATA["))
        {
            p = skipPast (p + 9, end, "]]>");
            continue;
        }
        if (startsWith (p, end, "<?"))
        {
            p = skipPast (p + 2, end, "?>");
            continue;
        }
        if (startsWith (p, end, "<!"))
            return false; // a document type or other declaration: never part of this file

        // The framework's reader loops for ever on a processing instruction that text follows inside an
        // element, and nothing this program writes carries one past the declaration: from the first tag
        // on, "<?" anywhere (even quoted or in a comment) refuses the text.
        if (! inElements)
        {
            constexpr char opening[] = "<?";
            if (std::search (p, end, opening, opening + 2) != end)
                return false;
            inElements = true;
        }

        // A tag: find its end, passing over quoted attribute values.
        const bool closing = p + 1 < end && p[1] == '/';
        const char* q = p + 1;
        char quote = 0;
        for (; q < end; ++q)
        {
            if (quote != 0)
            {
                if (*q == quote)
                    quote = 0;
                else if (*q == '&' && isBadCharacterReference (q, end))
                    return false;
            }
            else if (*q == '"' || *q == '\'')
                quote = *q;
            else if (*q == '>')
                break;
        }

        if (q == end)
            return true; // an unterminated tag: the reader stops there

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (q[-1] != '/' && ++depth > maxNesting)
            return false;

        p = q + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseRoot (const char* utf8, std::size_t numBytes)
{
    if (utf8 == nullptr)
        return {};

    if (numBytes >= 3 && static_cast<unsigned char> (utf8[0]) == 0xef
        && static_cast<unsigned char> (utf8[1]) == 0xbb && static_cast<unsigned char> (utf8[2]) == 0xbf)
    {
        utf8 += 3;
        numBytes -= 3;
    }

    if (numBytes == 0 || numBytes > maxFileBytes || std::memchr (utf8, 0, numBytes) != nullptr)
        return {};
    if (! juce::CharPointer_UTF8::isValidString (utf8, static_cast<int> (numBytes)))
        return {};
    if (! hasSafeMarkup (utf8, numBytes))
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (utf8, static_cast<int> (numBytes)));

    // Only the outer element first, so a file of another kind is not parsed in full.
    const auto outer = document.getDocumentElement (true);
    if (outer == nullptr || outer->getTagName() != "BraskLink")
        return {};

    return document.getDocumentElement (false);
}

std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() > static_cast<juce::int64> (maxFileBytes))
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, static_cast<juce::int64> (maxFileBytes) + 1);
    if (data.getSize() > maxFileBytes)
        return {};

    return parseRoot (static_cast<const char*> (data.getData()), data.getSize());
}

int readInt (const juce::String& text) noexcept { return readLeadingInteger<int> (text); }

juce::int64 readInt64 (const juce::String& text) noexcept { return readLeadingInteger<juce::int64> (text); }
} // namespace dvx::linkfile
