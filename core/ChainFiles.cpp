#include "ChainFiles.h"

#include "../compat/RegularFile.h"
#include "../link/LinkFile.h"
#include "DravixFxProcessor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace dvx
{
namespace
{
std::optional<juce::File>& documentsOverride() // message thread
{
    static std::optional<juce::File> folder;
    return folder;
}
} // namespace

ScopedDocumentsFolder::ScopedDocumentsFolder (const juce::File& folder)
    : hadPrevious (documentsOverride().has_value())
{
    if (hadPrevious)
        previous = *documentsOverride();
    documentsOverride() = folder;
}

ScopedDocumentsFolder::~ScopedDocumentsFolder()
{
    if (hadPrevious)
        documentsOverride() = previous;
    else
        documentsOverride().reset();
}

juce::File documentsFolder()
{
    if (documentsOverride().has_value())
        return *documentsOverride();
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File chainFolderUnder (const juce::File& documents)
{
    if (documents == juce::File())
        return {};

    const auto legacy = documents.getChildFile ("Dravix/FX Chains");
    const auto current = documents.getChildFile ("Quenvale/Ostrel FX/Chains");
    if (legacy.exists() && ! current.exists())
        return legacy;
    return current;
}

juce::File chainFolder() { return chainFolderUnder (documentsFolder()); }

juce::File chainSaveStartLocation()
{
    const auto folder = chainFolder();
    if (folder == juce::File())
        return {};

    folder.createDirectory();
    return folder.getChildFile (defaultChainName);
}

bool isOrdinaryFile (const juce::File& file) { return compat::isRegularFile (file.getFullPathName()); }

std::unique_ptr<juce::XmlElement> parseStateXml (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr)
        return nullptr;

    if (numBytes >= 3 && static_cast<unsigned char> (utf8[0]) == 0xef
        && static_cast<unsigned char> (utf8[1]) == 0xbb && static_cast<unsigned char> (utf8[2]) == 0xbf)
    {
        utf8 += 3;
        numBytes -= 3;
    }

    const auto* nul = static_cast<const char*> (std::memchr (utf8, 0, numBytes));
    if (nul != nullptr)
        numBytes = static_cast<size_t> (nul - utf8);

    if (numBytes == 0 || numBytes > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! juce::CharPointer_UTF8::isValidString (utf8, static_cast<int> (numBytes)))
        return nullptr;

    // The link file's reader has the same rules for nesting, declarations, processing instructions and
    // character references, for the same reasons; its nesting limit is far above the two levels of a state.
    if (! linkfile::hasSafeMarkup (utf8, numBytes))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (utf8, static_cast<int> (numBytes)));
}

bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        out.write (bytes.getData(), bytes.getSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // The stream does not report a short write (a full disk, a size limit), so count what arrived.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

juce::File chainFileFor (const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};

    const auto name = chosen.getFileName();
    const bool named = juce::File::areFileNamesCaseSensitive() ? name.endsWith (chainExtension)
                                                               : name.endsWithIgnoreCase (chainExtension);
    return named ? chosen : chosen.getSiblingFile (name + chainExtension);
}

bool saveChain (DravixFxProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    auto xml = processor.createStateXml();
    if (xml == nullptr)
        return false;

    return replaceFileSafely (chainFileFor (chosen), chainFileBytes (*xml));
}

juce::MemoryBlock chainFileBytes (const juce::XmlElement& state)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        state.writeTo (out, juce::XmlElement::TextFormat());
    }
    return bytes;
}

ChainFileKind chainFileKind (const juce::File& file)
{
    if (file.isDirectory())
        return ChainFileKind::folder;
    if (! file.existsAsFile())
        return ChainFileKind::missing;
    if (! isOrdinaryFile (file))
        return ChainFileKind::notOrdinary;
    if (file.getSize() > maxChainFileBytes)
        return ChainFileKind::tooLarge;
    return ChainFileKind::ordinary;
}

std::unique_ptr<juce::XmlElement> readChainXml (const juce::File& file)
{
    if (chainFileKind (file) != ChainFileKind::ordinary)
        return nullptr;

    // UTF-8, or UTF-16 after its byte-order mark, as the framework reads a text file; never more than the
    // limit, even if the file grows meanwhile.
    juce::FileInputStream in (file);
    juce::MemoryBlock bytes;
    if (! in.openedOk() || in.readIntoMemoryBlock (bytes, maxChainFileBytes + 1) > (size_t) maxChainFileBytes)
        return nullptr;

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const bool utf16 = bytes.getSize() >= 2
                       && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    if (utf16)
    {
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        return parseStateXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    return parseStateXml (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// The framework's tag comparison ignores case; a chain's root must be spelt as this plug-in writes it.
bool isChainRoot (const juce::XmlElement& root) { return root.getTagName() == "PARAMS"; }

bool loadChain (DravixFxProcessor& processor, const juce::File& chosen)
{
    const auto xml = readChainXml (chosen);
    if (xml == nullptr || ! isChainRoot (*xml))
        return false;

    processor.applyState (juce::ValueTree::fromXml (*xml));
    return true;
}

bool loadImpulseResponse (DravixFxProcessor& processor, const juce::File& chosen)
{
    if (! isOrdinaryFile (chosen))
        return false;

    // The path is what the next save names, so it changes only when the response was accepted.
    const auto path = chosen.getFullPathName();
    if (! processor.rack.loadUserImpulseResponse (path))
        return false;
    setImpulseResponsePath (processor, path);
    return true;
}

namespace
{
// One lock for the paths of every instance in the process: it is held only to copy a string.
juce::SpinLock& irPathLock()
{
    static juce::SpinLock lock;
    return lock;
}
} // namespace

juce::String impulseResponsePath (const DravixFxProcessor& processor)
{
    const juce::SpinLock::ScopedLockType guard (irPathLock());
    return processor.irPath;
}

void setImpulseResponsePath (DravixFxProcessor& processor, const juce::String& path)
{
    juce::String previous;
    {
        const juce::SpinLock::ScopedLockType guard (irPathLock());
        previous = std::exchange (processor.irPath, path);
    }
    // The old text is released here, outside the lock.
}
} // namespace dvx
