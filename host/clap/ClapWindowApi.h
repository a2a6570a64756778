#pragma once

#include "ClapAbi.h"

#include <cstdint>
#include <cstring>

namespace dvx::clap
{
// The window API through which the host hands the editor its parent window on this system, and that
// window's handle as the framework's addToDesktop takes it.
#if defined(_WIN32)
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_WIN32;
inline void* nativeParentWindow (const clap_window_t& window) { return window.win32; }
#else
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_X11;
inline void* nativeParentWindow (const clap_window_t& window)
{
    return reinterpret_cast<void*> (static_cast<uintptr_t> (window.x11));
}
#endif

inline bool isNativeWindowApi (const char* api)
{
    return api != nullptr && std::strcmp (api, nativeWindowApi) == 0;
}
} // namespace dvx::clap
