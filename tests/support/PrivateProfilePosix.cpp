#include "PrivateProfile.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testing_support
{
namespace
{
constexpr const char* homePrefix = "ostrel-tests-home-";
std::string privateHome; // set once, before the tests run
} // namespace

PrivateProfile::PrivateProfile()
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
    auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + homePrefix + "XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
    {
        whyNot = "cannot make a private home folder for the tests";
        return;
    }
    privateHome = pattern;
    setenv ("HOME", privateHome.c_str(), 1);
}

PrivateProfile::~PrivateProfile()
{
    if (! privateHome.empty())
        juce::File (juce::String (privateHome)).deleteRecursively();
}

bool PrivateProfile::contains (const juce::File& file)
{
    return ! privateHome.empty() && file.isAChildOf (juce::File (juce::String (privateHome)));
}
} // namespace testing_support
