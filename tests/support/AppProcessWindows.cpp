#include "AppProcess.h"

#include <windows.h>

#include <string>

namespace testing_support
{
AppProcess::AppProcess (const char* program, const juce::File&)
{
    const auto quoted = "\"" + juce::String (program).replaceCharacter ('/', '\\') + "\"";
    std::wstring commandLine (quoted.toWideCharPointer());
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION info {};
    started = CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info)
              != FALSE;
    if (started)
    {
        CloseHandle (info.hThread);
        handle = info.hProcess;
        id = info.dwProcessId;
    }
}

AppProcess::~AppProcess()
{
    int code = 0, signalNumber = 0;
    if (started)
        waitForExit (0, code, signalNumber);
}

bool AppProcess::hasDesktop() { return true; }

std::vector<AppProcess::Ending> AppProcess::sessionEndings() { return { { "the session ends", 0 } }; }

namespace
{
struct Search
{
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectWindow (HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*> (context);
    DWORD owner = 0;
    GetWindowThreadProcessId (window, &owner);
    if (owner == search.processId)
        search.windows.push_back (window);
    return TRUE;
}
} // namespace

// What the system does at log-off or shutdown: every top-level window is asked, then told, that the
// session ends; the process may be ended as soon as WM_ENDSESSION has been answered.
bool AppProcess::end (const Ending&)
{
    if (! started)
        return false;
    Search search { static_cast<DWORD> (id), {} };
    EnumWindows (collectWindow, reinterpret_cast<LPARAM> (&search));
    DWORD_PTR answer = 0;
    for (auto* window : search.windows)
        SendMessageTimeoutW (window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                             &answer);
    for (auto* window : search.windows)
        SendMessageTimeoutW (window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    return ! search.windows.empty();
}

bool AppProcess::waitForExit (int timeoutMs, int& exitCode, int& signalNumber)
{
    if (! started)
        return false;
    auto* process = static_cast<HANDLE> (handle);
    const bool ended = WaitForSingleObject (process, static_cast<DWORD> (timeoutMs)) == WAIT_OBJECT_0;
    if (! ended)
    {
        TerminateProcess (process, 1);
        WaitForSingleObject (process, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess (process, &code);
    CloseHandle (process);
    started = false;
    exitCode = static_cast<int> (code);
    signalNumber = 0;
    return ended;
}

juce::File AppProcess::linkFileFor (const juce::File&)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quenvale/Link.xml");
}
} // namespace testing_support
