#pragma once

#include <juce_core/juce_core.h>

// Every test process runs with user folders of its own, so nothing a test does reaches the user's real
// files: the link file in the application-data folder, chain folders under Documents, and the same for the
// plug-in modules the hosting tests load into this process and the programs the tests start, which resolve
// those folders as the product does. One implementation per system:
//   POSIX    a fresh home folder for this process, removed when the run ends;
//   Windows  the shell folders cannot be moved from inside a process, so the run provides a profile of
//            its own (scripts/windows-test.sh: a private Wine prefix per test process) and marks it; the
//            tests refuse to run in a profile without this run's mark.
namespace testing_support
{
class PrivateProfile
{
public:
    PrivateProfile();
    ~PrivateProfile();

    PrivateProfile (const PrivateProfile&) = delete;
    PrivateProfile& operator= (const PrivateProfile&) = delete;

    // Empty when the folders are private; otherwise why not, for the message that ends the run.
    juce::String problem() const { return whyNot; }

    // True when `file` lies inside the folders this process was given.
    static bool contains (const juce::File& file);

private:
    juce::String whyNot;
};
} // namespace testing_support
