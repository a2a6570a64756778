// The built standalone app, run as a desktop session runs it: it must quit cleanly, and so leave the link,
// on the signals a user or a session sends to end it.

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The standalone with a home folder of its own, so its settings and its link file stay in the test's folder.
pid_t startStandalone (const juce::File& home)
{
    const auto homeVariable = ("HOME=" + home.getFullPathName()).toStdString();
    // Under the address sanitizer the app's exit status must tell how it ended, not what the framework's
    // windowing leaves allocated at exit (the window tests' known leak).
    const auto* sanitizer = std::getenv ("ASAN_OPTIONS");
    const auto sanitizerVariable =
        "ASAN_OPTIONS=" + std::string (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const auto pid = fork();
    if (pid == 0)
    {
        putenv (const_cast<char*> (homeVariable.c_str()));
        putenv (const_cast<char*> (sanitizerVariable.c_str()));
        const int devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
        execl (OSTREL_STANDALONE_APP, OSTREL_STANDALONE_APP, static_cast<char*> (nullptr));
        _exit (127);
    }
    return pid;
}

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

// Waits for the process to end; false (and the process killed) when it has not ended within the time.
bool waitForExit (pid_t pid, int& status, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;
        juce::Thread::sleep (20);
    }
    kill (pid, SIGKILL);
    waitpid (pid, &status, 0);
    return false;
}
} // namespace

TEST (Standalone, QuitsCleanlyAndLeavesTheLinkOnInterruptAndTerminate)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the standalone needs a display";

    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (strsignal (signal));
        TemporaryFolder home ("ostrel-standalone");
        const auto linkFile = home.folder.getChildFile (".config/Quenvale/Link.xml");

        const auto pid = startStandalone (home.folder);
        ASSERT_GT (pid, 0);
        for (int waited = 0; waited < 20000 && linkMembers (linkFile) == 0; waited += 50)
            juce::Thread::sleep (50);
        ASSERT_EQ (linkMembers (linkFile), 1) << "the app never joined the link";

        kill (pid, signal);
        int status = 0;
        ASSERT_TRUE (waitForExit (pid, status, 10000)) << "the app did not quit";
        EXPECT_TRUE (WIFEXITED (status))
            << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0);
        EXPECT_EQ (linkMembers (linkFile), 0) << "its link member stays for the others to drop";
    }
}
