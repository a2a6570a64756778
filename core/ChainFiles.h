#pragma once

#include <juce_core/juce_core.h>

class DravixFxProcessor;

// FX chain files and user impulse responses: the work done with a file the user chose. The dialogs that
// choose the files belong to the editor; every operation here runs on the message thread and fails
// silently, leaving the processor as it was.
namespace dvx
{
inline constexpr const char* chainExtension = ".dvxchain";
inline constexpr const char* chainPattern = "*.dvxchain";
inline constexpr const char* defaultChainName = "My Chain.dvxchain";
inline constexpr const char* impulseResponsePatterns = "*.wav;*.aif;*.aiff;*.flac";

// The user's Documents folder (empty when the system knows none), unless a test has put another in its place.
juce::File documentsFolder();

// The folder to offer for chain files: the legacy "Dravix/FX Chains" while it exists and the current
// "Quenvale/Ostrel FX/Chains" does not, otherwise the current one. Empty when Documents is unknown.
juce::File chainFolder();
juce::File chainFolderUnder (const juce::File& documents);

// Where the save dialog starts: "My Chain.dvxchain" in the chain folder, which is created here (and only
// here: loading never creates it). Empty when Documents is unknown.
juce::File chainSaveStartLocation();

// The file a chain save really writes for the name the user chose: the name with ".dvxchain" appended,
// unless it already ends with it. Nothing the user typed is taken away: "Mix 1.5" is "Mix 1.5.dvxchain".
juce::File chainFileFor (const juce::File& chosen);

// Writes the whole state to chainFileFor (chosen), through a temporary file, so a failed write leaves any
// earlier file as it was. Returns whether the file was written.
bool saveChain (DravixFxProcessor& processor, const juce::File& chosen);

// The bytes of a chain file holding this state: the framework's XML writer in its default layout.
juce::MemoryBlock chainFileBytes (const juce::XmlElement& state);

// What a chain file is before a byte of it is read. Only an ordinary file within maxChainFileBytes is read.
enum class ChainFileKind
{
    ordinary,
    missing,
    folder,
    notOrdinary, // a pipe, a device or a socket
    tooLarge
};
ChainFileKind chainFileKind (const juce::File& file);

// A chain file's XML, whatever its root, read through parseStateXml; null unless the file is an ordinary
// file within the limit that reads as XML there.
std::unique_ptr<juce::XmlElement> readChainXml (const juce::File& file);

// True when the root's tag is exactly the parameter tree's type "PARAMS" (case counts).
bool isChainRoot (const juce::XmlElement& root);

// Applies a chain file whose root is "PARAMS"; missing, unreadable, non-XML or foreign files change
// nothing. The history is not reset: the changed values become one undo step. Returns whether it applied.
bool loadChain (DravixFxProcessor& processor, const juce::File& chosen);

// Loads an existing file into the convolution reverb and remembers its full path in the processor. A file
// the rack refuses (it is no audio) changes nothing: the path keeps naming the response that plays.
bool loadImpulseResponse (DravixFxProcessor& processor, const juce::File& chosen);

// The processor's impulse-response path, read and replaced under a lock of its own: a host may save the
// state on its own thread while the message thread loads a response, and may restore a state off the
// message thread. Every writer goes through here; code on the message thread may read irPath directly.
juce::String impulseResponsePath (const DravixFxProcessor& processor);
void setImpulseResponsePath (DravixFxProcessor& processor, const juce::String& path);

// True for an ordinary file that exists. Pipes, devices and sockets are not: opening a pipe blocks until
// another program writes to it, a device may never end, and a state or chain file may name either.
bool isOrdinaryFile (const juce::File& file);

// The reader for state and chain text, which may come from anywhere: UTF-8 bytes (a byte-order mark is
// skipped; a NUL byte ends the text). The framework's XML reader cannot be trusted with everything: it
// recurses once per nesting level (a million nested elements overflow the stack and take the host down),
// expands document-type entities without bound and reads external ones from disk, overflows on long
// character references, reads past the end of the text on invalid UTF-8, and loops for ever on a
// processing instruction that follows text inside an element. Text with invalid UTF-8, deep nesting, a
// document type, a bad character reference or a processing instruction after the XML declaration is
// nothing this plug-in wrote and reads as no XML at all (null).
std::unique_ptr<juce::XmlElement> parseStateXml (const char* utf8, size_t numBytes);

// Chain files larger than this (a thousand times any chain this plug-in writes) are refused unread.
inline constexpr juce::int64 maxChainFileBytes = juce::int64 { 16 } << 20;

// Writes text to a file through a temporary file and replaces the target only when every byte reached
// the disk.
bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes);

// Test seam: while one lives, documentsFolder() answers with the given folder.
class ScopedDocumentsFolder
{
public:
    explicit ScopedDocumentsFolder (const juce::File& folder);
    ~ScopedDocumentsFolder();

    ScopedDocumentsFolder (const ScopedDocumentsFolder&) = delete;
    ScopedDocumentsFolder& operator= (const ScopedDocumentsFolder&) = delete;

private:
    juce::File previous;
    bool hadPrevious;
};
} // namespace dvx
