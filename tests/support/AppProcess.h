#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A program of ours run in a process of its own, as a desktop session runs it, and ended the ways a
// session ends a program on this system. One implementation per system:
//   POSIX    started with its home folder in `home` (so its settings and link file stay there), ended by
//            SIGINT and SIGTERM;
//   Windows  it shares the test process's private profile (a process cannot be handed other shell
//            folders), and it is ended as logging off and shutting down end it: WM_QUERYENDSESSION and
//            WM_ENDSESSION to its top-level windows.
namespace testing_support
{
class AppProcess
{
public:
    struct Ending
    {
        std::string name;
        int code; // a signal on POSIX; unused on Windows
    };

    AppProcess (const char* program, const juce::File& home);
    ~AppProcess(); // kills it if it is still running

    AppProcess (const AppProcess&) = delete;
    AppProcess& operator= (const AppProcess&) = delete;

    bool isStarted() const noexcept { return started; }

    // False where no desktop is there to run a GUI program on (POSIX without a display).
    static bool hasDesktop();

    // The ways this system's sessions end a running program.
    static std::vector<Ending> sessionEndings();
    bool end (const Ending& ending);

    // Waits up to `timeoutMs`; true when the process ended by itself, with `exitCode` the code of a
    // normal exit (-1 when it was killed by a signal, `signalNumber` then saying which).
    bool waitForExit (int timeoutMs, int& exitCode, int& signalNumber);

    // Where the program keeps its link file when started with `home`.
    static juce::File linkFileFor (const juce::File& home);

private:
    bool started = false;
    long long id = 0;       // POSIX: the pid
    void* handle = nullptr; // Windows: the process handle
};
} // namespace testing_support
