#include "AppProcess.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
AppProcess::AppProcess (const char* program, const juce::File& home)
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
        execl (program, program, static_cast<char*> (nullptr));
        _exit (127);
    }
    started = pid > 0;
    id = pid;
}

AppProcess::~AppProcess()
{
    int code = 0, signalNumber = 0;
    if (started)
        waitForExit (0, code, signalNumber);
}

bool AppProcess::hasDesktop() { return std::getenv ("DISPLAY") != nullptr; }

std::vector<AppProcess::Ending> AppProcess::sessionEndings()
{
    return { { strsignal (SIGINT), SIGINT }, { strsignal (SIGTERM), SIGTERM } };
}

bool AppProcess::end (const Ending& ending)
{
    return started && kill (static_cast<pid_t> (id), ending.code) == 0;
}

bool AppProcess::waitForExit (int timeoutMs, int& exitCode, int& signalNumber)
{
    if (! started)
        return false;
    const auto pid = static_cast<pid_t> (id);
    int status = 0;
    bool ended = false;
    for (int waited = 0; ! ended; waited += 20)
    {
        ended = waitpid (pid, &status, WNOHANG) == pid;
        if (ended || waited >= timeoutMs)
            break;
        juce::Thread::sleep (20);
    }
    if (! ended)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
    started = false;
    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    signalNumber = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return ended;
}

juce::File AppProcess::linkFileFor (const juce::File& home)
{
    return home.getChildFile (".config/Quenvale/Link.xml");
}
} // namespace testing_support
