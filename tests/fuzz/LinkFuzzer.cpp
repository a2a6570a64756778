// The shared membership file as another program (or a person with a text editor) may have left it: any
// bytes in Link.xml. Two members exchange over it; whatever it held, afterwards it is a document both read,
// each sees the other, and a member that leaves is gone from it.

#include "FuzzSupport.h"
#include "link/BraskLink.h"
#include "link/LinkFile.h"

namespace
{
constexpr juce::int64 now = 1700000000000; // a fixed clock keeps runs repeatable
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Well below the reader's one-megabyte limit, which the two members' own elements must not push it over.
    if (size > (1u << 16))
        return -1;

    // The reader on its own, straight from memory.
    dvx::linkfile::parseRoot (reinterpret_cast<const char*> (data), size);

    const auto file = fuzz_support::writeScratch ("Link.xml", data, size);
    const dvx::BraskLink::Place place { file, [] { return now; } };
    juce::StringArray leftIds;
    {
        dvx::BraskLink first ("Ostrel FX", place);
        first.syncWithLinkFile (false);
        fuzz_support::require (dvx::linkfile::readRoot (file) != nullptr, "the file is a readable document");

        dvx::BraskLink second ("Other Plug-in", place);
        second.syncWithLinkFile (false);
        fuzz_support::require (second.otherMembers().contains ("Ostrel FX"),
                               "the second member sees the first");

        first.syncWithLinkFile (false);
        fuzz_support::require (first.otherMembers().contains ("Other Plug-in"),
                               "the first member sees the second");
        fuzz_support::require (first.sharedKey() == second.sharedKey()
                                   && first.sharedScale() == second.sharedScale(),
                               "both read the same key and scale");
        leftIds.add (first.memberId());
        leftIds.add (second.memberId());
    } // both leave

    auto root = dvx::linkfile::readRoot (file);
    fuzz_support::require (root != nullptr, "the file stays readable after both left");
    for (auto* child : root->getChildWithTagNameIterator ("Member"))
        fuzz_support::require (! leftIds.contains (child->getStringAttribute ("id")),
                               "members that left are gone");
    return 0;
}
