// One member of the link in a process of its own; the link tests run several at once on one file.
//
//     ostrel_link_worker <link file> <run ms> <pause ms> <name>
//
// Exchanges in a loop for the given time. Before every exchange after the first it reads the file with the
// framework's plain XML reader, under the members' lock as every reader must (on Windows a file being
// replaced cannot be opened for a moment), and checks that the file parses as a link document and still
// holds this member's element: every worker doing so proves that no write lost another member. Prints the most other members seen at once and the number of
// exchanges; exits 0, 2 when the file did not parse, 3 when this member's element was lost, 64 on bad use.

#include "link/BraskLink.h"

#include <cstdio>
#include <cstdlib>

namespace
{
bool holdsMember (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName() == "Member" && child->getStringAttribute ("id") == id)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return 64;

    const juce::File file (juce::String::fromUTF8 (argv[1]));
    const double runMs = std::atof (argv[2]);
    const int pauseMs = std::atoi (argv[3]);

    int result = 0;
    int mostOthers = 0;
    int exchanges = 0;
    {
        dvx::BraskLink link (juce::String::fromUTF8 (argv[4]),
                             { file, [] { return juce::Time::currentTimeMillis(); } });
        const double end = juce::Time::getMillisecondCounterHiRes() + runMs;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (exchanges > 0)
            {
                juce::InterProcessLock lock ("BraskAudioLink");
                const juce::InterProcessLock::ScopedLockType held (lock);
                const auto root = juce::parseXML (file);
                if (root == nullptr || root->getTagName() != "BraskLink")
                {
                    result = 2;
                    break;
                }
                if (! holdsMember (*root, link.memberId()))
                {
                    result = 3;
                    break;
                }
            }

            link.syncWithLinkFile (false);
            ++exchanges;
            mostOthers = juce::jmax (mostOthers, link.otherMembers().size());
            juce::Thread::sleep (pauseMs);
        }
    }

    std::printf ("others=%d exchanges=%d\n", mostOthers, exchanges);
    return result;
}
