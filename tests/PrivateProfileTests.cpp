// The test process's own user folders: the chain folder under Documents and the link file's
// application-data folder resolve inside them, as the product resolves them (the plug-in modules the
// hosting tests load ask the system the same way), so no test writes into a real user's files.

#include "core/ChainFiles.h"
#include "link/BraskLink.h"
#include "support/PrivateProfile.h"

#include <gtest/gtest.h>

TEST (PrivateProfile, TheProductsFoldersAreTheTestProcesssOwn)
{
    using testing_support::PrivateProfile;
    const juce::File folders[] = {
        dvx::documentsFolder(), dvx::chainFolder(), dvx::BraskLink::defaultLinkFile(),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
    };
    for (const auto& folder : folders)
        EXPECT_TRUE (PrivateProfile::contains (folder)) << folder.getFullPathName();
}
