#include "LinkFile.h"

#include "../compat/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dvx::linkfile
{
namespace
{
// Walks markup the way the framework's reader will read it, along the plain path of well-formed XML only.
// The reader takes odd input in ways of its own: a stray character ends a tag and the rest is read as
// text, a malformed reference swallows what follows it up to a semicolon, a later recoverable error
// clears an earlier fatal one, and it recurses once per element. So any step off that path refuses the
// text: what is accepted is read by the reader exactly as walked here, within the nesting limit. This
// program's own writer never leaves the path.
class MarkupWalk
{
public:
    MarkupWalk (const char* text, std::size_t numBytes) noexcept
        : p (text)
        , end (text + numBytes)
    {
    }

    // Comments, processing instructions (the declaration among them) and white space, then one element;
    // whatever follows the element is never read.
    bool isPlain() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (at ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else
            {
                break;
            }
        }
        return element (1);
    }

private:
    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
               || c == '-' || c == ':' || c == '.';
    }

    bool at (const char* prefix) const noexcept
    {
        for (auto* q = p; *prefix != 0; ++q, ++prefix)
            if (q == end || *q != *prefix)
                return false;
        return true;
    }

    // Case-insensitive, as the reader matches its five named entities.
    bool atIgnoringCase (const char* prefix) const noexcept
    {
        for (auto* q = p; *prefix != 0; ++q, ++prefix)
            if (q == end
                || juce::CharacterFunctions::toLowerCase (static_cast<unsigned char> (*q))
                       != static_cast<juce::juce_wchar> (*prefix))
                return false;
        return true;
    }

    // From the opening at p (`opening` characters long) to just past the next `close` after it, as the
    // reader searches; false when there is none.
    bool skipPast (std::size_t opening, const char* close) noexcept
    {
        const auto length = std::strlen (close);
        const auto* found = std::search (p + opening, end, close, close + length);
        if (found == end)
            return false;
        p = found + length;
        return true;
    }

    void skipSpace() noexcept
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    bool name() noexcept
    {
        const auto* start = p;
        while (p != end && isNameChar (*p))
            ++p;
        return p != start;
    }

    // One of the five named entities, or a numeric reference to a Unicode scalar value other than NUL,
    // with its semicolon.
    bool entity() noexcept
    {
        ++p; // the '&'
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (atIgnoringCase (named))
            {
                p += std::strlen (named);
                return true;
            }
        }

        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p != end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 value = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || ++digits > 8)
                return false;
            value = value * (hex ? 16u : 10u) + static_cast<juce::uint32> (digit);
        }
        if (p == end || digits == 0 || value == 0 || value > 0x10ffffu
            || (value >= 0xd800u && value <= 0xdfffu))
            return false;
        ++p; // the ';'
        return true;
    }

    bool quotedValue() noexcept
    {
        const char quote = *p++;
        while (p != end)
        {
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return false;
    }

    // An element opening at p, `depth` levels down counting itself.
    bool element (int depth) noexcept
    {
        if (depth > maxNesting || ! at ("<"))
            return false;
        ++p;
        if (! name())
            return false;

        for (;;)
        {
            skipSpace();
            if (at ("/>"))
            {
                p += 2;
                return true;
            }
            if (at (">"))
            {
                ++p;
                return content (depth);
            }
            if (! name())
                return false;
            skipSpace();
            if (! at ("="))
                return false;
            ++p;
            skipSpace();
            if (! at ("\"") && ! at ("'"))
                return false;
            if (! quotedValue())
                return false;
        }
    }

    // An element's content up to and including its closing tag.
    bool content (int depth) noexcept
    {
        while (p != end)
        {
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else if (*p != '<')
            {
                ++p;
            }
            else if (at ("</"))
            {
                p += 2;
                if (! name())
                    return false;
                skipSpace();
                if (! at (">"))
                    return false;
                ++p;
                return true;
            }
            else if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (at ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return false;
            }
            else if (! element (depth + 1)) // processing instructions and declarations refuse here too
            {
                return false;
            }
        }
        return false; // never closed
    }

    const char* p;
    const char* const end;
};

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
    return text != nullptr && MarkupWalk (text, numBytes).isPlain();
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

FileRead readFile (const juce::File& file)
{
    constexpr int attempts = 10;
    constexpr int waitMs = 5;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto got = compat::readRegularFile (file.getFullPathName(), maxFileBytes);
        switch (got.result)
        {
            case compat::RegularFileRead::read:
                return { parseRoot (static_cast<const char*> (got.bytes.getData()), got.bytes.getSize()),
                         false };
            case compat::RegularFileRead::cannotOpen:
                juce::Thread::sleep (waitMs);
                break;
            case compat::RegularFileRead::missing:
            case compat::RegularFileRead::notRegular:
            case compat::RegularFileRead::tooLarge:
                return {};
        }
    }
    return { nullptr, true };
}

std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file) { return readFile (file).root; }

int readInt (const juce::String& text) noexcept { return readLeadingInteger<int> (text); }

juce::int64 readInt64 (const juce::String& text) noexcept { return readLeadingInteger<juce::int64> (text); }
} // namespace dvx::linkfile
