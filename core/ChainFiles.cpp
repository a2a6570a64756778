#include "ChainFiles.h"

#include "DravixFxProcessor.h"

#include <optional>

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

bool saveChain (DravixFxProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    auto xml = processor.createStateXml();
    if (xml == nullptr)
        return false;

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        xml->writeTo (out, juce::XmlElement::TextFormat());
    }

    return replaceFileSafely (chosen.withFileExtension (chainExtension), bytes);
}

bool loadChain (DravixFxProcessor& processor, const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return false;

    auto xml = juce::parseXML (chosen);
    if (xml == nullptr || ! xml->hasTagName (processor.parameters.state.getType().toString()))
        return false;

    processor.applyState (juce::ValueTree::fromXml (*xml));
    return true;
}

bool loadImpulseResponse (DravixFxProcessor& processor, const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return false;

    const auto path = chosen.getFullPathName();
    processor.rack.loadUserImpulseResponse (path);
    processor.irPath = path;
    return true;
}
} // namespace dvx
