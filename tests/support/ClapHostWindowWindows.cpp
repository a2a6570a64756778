#include "ClapHostWindow.h"

#include <windows.h>

#include <utility>

namespace testing_support
{
struct HostWindow::Native
{
    HWND window = nullptr;
};

namespace
{
const wchar_t* windowClass()
{
    static const wchar_t* name = []
    {
        WNDCLASSEXW c {};
        c.cbSize = sizeof (c);
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW (nullptr);
        c.lpszClassName = L"OstrelTestHostWindow";
        RegisterClassExW (&c);
        return c.lpszClassName;
    }();
    return name;
}

BOOL CALLBACK countDirectChild (HWND child, LPARAM context)
{
    auto& search = *reinterpret_cast<std::pair<HWND, unsigned>*> (context);
    if (GetAncestor (child, GA_PARENT) == search.first)
        ++search.second;
    return TRUE;
}
} // namespace

HostWindow::HostWindow (unsigned width, unsigned height)
    : native (new Native())
{
    native->window = CreateWindowExW (0, windowClass(), L"Ostrel test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      0, 0, static_cast<int> (width), static_cast<int> (height), nullptr,
                                      nullptr, GetModuleHandleW (nullptr), nullptr);
    open = native->window != nullptr;
}

HostWindow::~HostWindow()
{
    if (native->window != nullptr)
        DestroyWindow (native->window);
    delete native;
}

const char* HostWindow::clapApi() { return CLAP_WINDOW_API_WIN32; }

clap_window_t HostWindow::clapWindow() const
{
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = native->window;
    return window;
}

unsigned HostWindow::childCount()
{
    std::pair<HWND, unsigned> search { native->window, 0u };
    if (open)
        EnumChildWindows (native->window, countDirectChild, reinterpret_cast<LPARAM> (&search));
    return search.second;
}
} // namespace testing_support
