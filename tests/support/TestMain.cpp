#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cstdlib>
#include <string>
#include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
// Every test process runs with a home folder of its own, so nothing a test does reaches the user's real
// files: the link file in the application-data folder (~/.config), chain folders under Documents, and the
// same for the plug-in bundles the hosting tests load into this process, which resolve those folders from
// the home folder like the program does. The folder is removed when the run ends.
class PrivateHome
{
public:
    PrivateHome()
    {
        const char* realHome = std::getenv ("HOME");

        // The X server's cookie is found through the home folder unless XAUTHORITY names it.
        if (realHome != nullptr && std::getenv ("XAUTHORITY") == nullptr)
        {
            const auto cookie = std::string (realHome) + "/.Xauthority";
            if (access (cookie.c_str(), R_OK) == 0)
                setenv ("XAUTHORITY", cookie.c_str(), 1);
        }

        const char* tmp = std::getenv ("TMPDIR");
        auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/ostrel-tests-home-XXXXXX";
        if (mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            setenv ("HOME", folder.c_str(), 1);
        }
    }

    ~PrivateHome()
    {
        if (! folder.empty())
            juce::File (juce::String (folder)).deleteRecursively();
    }

    bool isReady() const noexcept { return ! folder.empty(); }

private:
    std::string folder;
};
#else
struct PrivateHome
{
    bool isReady() const noexcept { return true; }
};
#endif
} // namespace

// The framework is initialised once for the whole run; the test thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const PrivateHome home;
    if (! home.isReady())
    {
        std::fputs ("cannot make a private home folder for the tests\n", stderr);
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
