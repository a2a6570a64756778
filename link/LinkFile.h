#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace dvx::linkfile
{
// The membership file is written by other programs and anyone can edit it, so it is read defensively:
// a file larger than this, with deeper nesting than this, with a document type declaration (whose
// entities the XML reader would expand without bound), with NUL bytes or with invalid UTF-8 counts as
// unreadable, like a file that is not XML.
constexpr std::size_t maxFileBytes = std::size_t { 1 } << 20;
constexpr int maxNesting = 32;

// The file's root element when the file is a regular file holding a readable document whose root is named
// exactly "BraskLink"; null in every other case (missing, not a regular file, unreadable, unsafe, not XML,
// another root).
std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file);

// What one read of the membership file found: its root as readRoot gives it, and whether the file exists
// but could not be opened at all. On Windows a program that holds the file open without sharing it, or is
// replacing it, keeps readers out for a moment; such a file is busy, not damaged, so the read waits a few
// milliseconds for it first. Anything at the path that is not a regular file (a FIFO, a device, a folder)
// is never waited for: it reads as unreadable, like a file that is not XML.
struct FileRead
{
    std::unique_ptr<juce::XmlElement> root;
    bool busy = false;
};
FileRead readFile (const juce::File& file);

// readRoot's reading of text already in memory (UTF-8, optionally with a byte-order mark).
std::unique_ptr<juce::XmlElement> parseRoot (const char* utf8, std::size_t numBytes);

// True when the text is well-formed XML of the plainest kind, which the framework's reader reads as it
// stands: white space, comments and processing instructions, then one element at most maxNesting levels
// deep, with quoted attribute values, text, comments and CDATA sections inside, the five named entities
// and numeric references to characters (not NUL) only; nothing after the element is looked at. Document
// types, processing instructions inside the element and everything the reader would have to recover from
// make it false.
bool hasSafeMarkup (const char* text, std::size_t numBytes) noexcept;

// Integers by the C library's atoi rules (leading blanks, an optional sign, the leading digits; 0 when
// there are none), saturating at the type's limits instead of overflowing.
int readInt (const juce::String& text) noexcept;
juce::int64 readInt64 (const juce::String& text) noexcept;
} // namespace dvx::linkfile
