// The built standalone app, run as a desktop session runs it: it must quit cleanly, and so leave the link,
// when the session ends it the ways this system ends programs.

#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
int linkMembers (const juce::File& linkFile)
{
    const auto xml = juce::parseXML (linkFile);
    if (xml == nullptr)
        return 0;
    int members = 0;
    for (auto* child : xml->getChildIterator())
        members += child->hasTagName ("Member") ? 1 : 0;
    return members;
}
} // namespace

TEST (Standalone, QuitsCleanlyAndLeavesTheLinkWhenTheSessionEndsIt)
{
    if (! testing_support::AppProcess::hasDesktop())
        GTEST_SKIP() << "the standalone needs a display";

    for (const auto& ending : testing_support::AppProcess::sessionEndings())
    {
        SCOPED_TRACE (ending.name);
        TemporaryFolder home ("ostrel-standalone");
        const auto linkFile = testing_support::AppProcess::linkFileFor (home.folder);

        testing_support::AppProcess app (OSTREL_STANDALONE_APP, home.folder);
        ASSERT_TRUE (app.isStarted());
        for (int waited = 0; waited < 20000 && linkMembers (linkFile) == 0; waited += 50)
            juce::Thread::sleep (50);
        ASSERT_EQ (linkMembers (linkFile), 1) << "the app never joined the link";

        ASSERT_TRUE (app.end (ending));
        int exitCode = 0, signalNumber = 0;
        ASSERT_TRUE (app.waitForExit (10000, exitCode, signalNumber)) << "the app did not quit";
        EXPECT_EQ (signalNumber, 0) << "ended by signal " << signalNumber;
        EXPECT_EQ (exitCode, 0);
        EXPECT_EQ (linkMembers (linkFile), 0) << "its link member stays for the others to drop";
    }
}
