#include "BraskLink.h"

#include "LinkFile.h"

namespace dvx
{
namespace
{
constexpr const char* lockName = "BraskAudioLink";
constexpr const char* rootTag = "BraskLink";
constexpr const char* memberTag = "Member";

// now - seen <= limit, without overflowing for any pair of values; a "seen" in the future is live.
bool isLive (juce::int64 seen, juce::int64 now) noexcept
{
    if (seen >= now)
        return true;
    const auto age = static_cast<juce::uint64> (now) - static_cast<juce::uint64> (seen);
    return age <= static_cast<juce::uint64> (BraskLink::freshnessLimitMs);
}

// Writes the document beside the file and renames it over the file, so that a reader in another process
// finds the old file or the new one, never half of one. There is no disk flush: the file's content is at
// most a few seconds old, every member rewrites it twice a second and a damaged file is replaced at the
// next exchange, so blocking the message thread for a flush on every exchange buys nothing.
bool writeDocument (const juce::XmlElement& root, const juce::File& file)
{
    juce::MemoryOutputStream text;
    root.writeTo (text); // the framework's default text format

    const juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile(), 0); // unbuffered, so a failed write shows here
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

int readPublished (const juce::XmlElement& root, const char* attribute)
{
    return root.hasAttribute (attribute) ? linkfile::readInt (root.getStringAttribute (attribute)) : -1;
}
} // namespace

juce::File BraskLink::defaultLinkFile()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (appData.getFullPathName().isEmpty())
        return {};
    return appData.getChildFile ("Quenvale").getChildFile ("Link.xml");
}

BraskLink::Place BraskLink::placeOnThisComputer()
{
    return { defaultLinkFile(), [] { return juce::Time::currentTimeMillis(); } };
}

juce::String BraskLink::makeMemberId() { return juce::Uuid().toString().substring (0, 12); }

BraskLink::BraskLink (const juce::String& nameToAnnounce)
    : BraskLink (nameToAnnounce, placeOnThisComputer())
{
}

BraskLink::BraskLink (const juce::String& nameToAnnounce, Place where)
    : name (nameToAnnounce)
    , id (makeMemberId())
    , place (std::move (where))
{
}

BraskLink::~BraskLink()
{
    stopTimer();

    // An element left behind would stay in every other member's list until it is stale. Each try takes
    // the lock anew, so other instances are not kept waiting meanwhile; a read of a busy file already
    // waits a few milliseconds of its own.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + leavingRetryMs;
    while (! syncWithLinkFile (true) && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
    }
}

void BraskLink::timerCallback() { syncWithLinkFile (false); }

bool BraskLink::syncWithLinkFile (bool leaving)
{
    // Nothing may escape into the host's message loop or a destructor: an exchange that cannot complete
    // leaves the file and the lists as they were, and the next one tries again.
    try
    {
        return exchange (leaving);
    }
    catch (...)
    {
        return false;
    }
}

bool BraskLink::exchange (bool leaving)
{
    // Waits as long as it takes; if the lock cannot be had at all, the exchange runs without it.
    juce::InterProcessLock lock (lockName);
    const juce::InterProcessLock::ScopedLockType scopedLock (lock);

    const auto& file = place.file;
    const bool hasFile = file.getFullPathName().isNotEmpty();

    // A missing, unreadable or foreign file is replaced by a fresh document. A file that exists but stays
    // closed to readers is left alone, and so are the lists: a fresh document written over it would drop
    // every other member. The next exchange tries again.
    auto read = hasFile ? linkfile::readFile (file) : linkfile::FileRead {};
    if (read.busy)
        return false;
    auto root = std::move (read.root);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (rootTag);

    const juce::int64 now = place.now != nullptr ? place.now() : juce::Time::currentTimeMillis();

    juce::StringArray live;
    juce::XmlElement* own = nullptr;
    bool removedAny = false;

    for (auto* child = root->getFirstChildElement(); child != nullptr;)
    {
        auto* const next = child->getNextElement();

        if (child->getTagName() == memberTag)
        {
            if (child->getStringAttribute ("id") == id)
            {
                own = child; // with several, the last one is this instance's
            }
            else if (isLive (linkfile::readInt64 (child->getStringAttribute ("seen")), now))
            {
                live.add (child->getStringAttribute ("name"));
            }
            else
            {
                root->removeChildElement (child, true);
                removedAny = true;
            }
        }

        child = next;
    }

    if (! leaving)
    {
        if (own == nullptr)
            own = root->createNewChildElement (memberTag);

        own->setAttribute ("id", id);
        own->setAttribute ("name", name);
        own->setAttribute ("linked", "0");
        own->setAttribute ("seen", juce::String (now));
    }
    else if (own != nullptr)
    {
        root->removeChildElement (own, true);
        removedAny = true;
    }

    // Leaving without an element of its own and nothing stale to remove (an instance that never joined,
    // such as one a host builds only to scan it) leaves the folder and the file untouched.
    if (hasFile && (! leaving || removedAny))
    {
        file.getParentDirectory().createDirectory();
        writeDocument (*root, file); // a failed write is ignored; the next exchange tries again
    }

    others = live;
    key = readPublished (*root, "key");
    scale = readPublished (*root, "scale");
    return true;
}
} // namespace dvx
