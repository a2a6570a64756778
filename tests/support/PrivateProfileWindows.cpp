#include "PrivateProfile.h"

#include <cstdlib>

// The shell resolves Documents and the application-data folder from the user's profile, for this process
// and for every module and program it loads; none of that can be redirected from inside the process. So
// the runner gives each test process a profile of its own and writes this run's token (its environment's
// OSTREL_TEST_PROFILE) into a mark file in the profile, in Documents and in the application-data folder.
// A folder without the mark is someone's real one, and the tests do not start.
namespace testing_support
{
namespace
{
constexpr const char* markName = "ostrel-test-profile";

juce::File profileFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

juce::File shellFolders[3]; // set once, before the tests run
} // namespace

PrivateProfile::PrivateProfile()
{
    const char* token = std::getenv ("OSTREL_TEST_PROFILE");
    if (token == nullptr || *token == 0)
    {
        whyNot = "the tests need a user profile of their own: run them with scripts/windows.sh test";
        return;
    }

    const juce::File folders[] = {
        profileFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
    };
    for (const auto& folder : folders)
        if (folder.getChildFile (markName).loadFileAsString().trim() != juce::String (token))
        {
            whyNot = folder.getFullPathName() + " is not this test run's own folder (no mark " + markName
                     + " with its token): the tests would write into a real user profile";
            return;
        }
    std::copy (std::begin (folders), std::end (folders), std::begin (shellFolders));
}

PrivateProfile::~PrivateProfile() = default;

bool PrivateProfile::contains (const juce::File& file)
{
    for (const auto& folder : shellFolders)
        if (folder != juce::File() && (file == folder || file.isAChildOf (folder)))
            return true;
    return false;
}
} // namespace testing_support
