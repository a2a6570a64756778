#if defined(_WIN32)

#include "StandaloneSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace dvx
{
namespace
{
void requestQuit()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

// A console's events arrive on a thread the system starts for them: the quit is handed to the message
// thread. Closing the console, logging off and shutting down end the process once this returns, so for
// those the thread waits; the app's own exit ends it, or the system when its grace period is over.
BOOL WINAPI onConsoleEvent (DWORD event)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return FALSE;

    juce::MessageManager::callAsync (requestQuit);

    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep (INFINITE);
    return TRUE;
}

// The app's main window lives until its shutdown begins; once that has begun, it finishes the quit itself.
bool appIsRunning()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr
           && juce::TopLevelWindow::getNumTopLevelWindows() > 0;
}

// A GUI app hears of the session's end only through WM_QUERYENDSESSION and WM_ENDSESSION to its top-level
// windows. The framework's windows answer the query by starting its quit, but the system may end the process
// as soon as WM_ENDSESSION returns, before that quit has run. So this hidden window, on the message thread,
// shuts the app down (its windows, the plug-in and what is deleted at shutdown) before it returns, and the
// process ends there.
LRESULT CALLBACK sessionWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;

    if (message == WM_ENDSESSION)
    {
        if (wParam != FALSE && appIsRunning())
        {
            juce::JUCEApplicationBase::appWillTerminateByForce();
            ExitProcess (0);
        }
        return 0;
    }

    return DefWindowProcW (window, message, wParam, lParam);
}

void createSessionWindow()
{
    auto* const instance = static_cast<HINSTANCE> (juce::Process::getCurrentModuleInstanceHandle());
    const wchar_t* const className = L"OstrelFXSessionWindow";

    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = sessionWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    if (RegisterClassExW (&windowClass) == 0)
        return;

    // Top-level (not message-only), or the session messages would not reach it; never shown.
    CreateWindowExW (0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}
} // namespace

void quitCleanlyWhenTheSessionEnds() noexcept
{
    static bool installed = false; // message thread
    if (installed)
        return;
    installed = true;

    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
    createSessionWindow();
}
} // namespace dvx

#endif
