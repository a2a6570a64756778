#include "ImportHooks.h"

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <cstring>

namespace testing_support
{
namespace
{
bool isSystemModule (HMODULE module)
{
    wchar_t path[MAX_PATH], windowsFolder[MAX_PATH];
    const auto length = GetModuleFileNameW (module, path, MAX_PATH);
    const auto folderLength = GetWindowsDirectoryW (windowsFolder, MAX_PATH);
    return length == 0 || folderLength == 0 || _wcsnicmp (path, windowsFolder, folderLength) == 0;
}

void patch (void** slot, void* replacement)
{
    DWORD previous = 0;
    if (VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &previous))
    {
        *slot = replacement;
        VirtualProtect (slot, sizeof (void*), previous, &previous);
    }
}

void hookModule (HMODULE module, const ImportHook* hooks, size_t count)
{
    auto* base = reinterpret_cast<unsigned char*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;

    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress);
         import->Name != 0; ++import)
    {
        const auto* dllName = reinterpret_cast<const char*> (base + import->Name);
        if (import->OriginalFirstThunk == 0)
            continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*> (base + import->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*> (base + import->FirstThunk);

        for (; names->u1.AddressOfData != 0; ++names, ++addresses)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData);
            for (size_t h = 0; h < count; ++h)
                if (_stricmp (dllName, hooks[h].dll) == 0
                    && std::strcmp (reinterpret_cast<const char*> (byName->Name), hooks[h].function) == 0)
                    patch (reinterpret_cast<void**> (&addresses->u1.Function), hooks[h].replacement);
        }
    }
}

// Modules already hooked, per set of hooks (keyed by the set's first entry); fixed size, nothing allocated.
constexpr size_t maxModules = 256;
struct Hooked
{
    const ImportHook* hooks = nullptr;
    HMODULE modules[maxModules] {};
    size_t count = 0;
};
Hooked hookedSets[4];
std::atomic_flag busy = ATOMIC_FLAG_INIT;
} // namespace

void applyImportHooks (const ImportHook* hooks, size_t count)
{
    while (busy.test_and_set (std::memory_order_acquire))
        Sleep (0);

    Hooked* set = nullptr;
    for (auto& candidate : hookedSets)
        if (candidate.hooks == hooks || candidate.hooks == nullptr)
        {
            candidate.hooks = hooks;
            set = &candidate;
            break;
        }

    HMODULE loaded[maxModules];
    DWORD bytes = 0;
    if (set != nullptr && EnumProcessModules (GetCurrentProcess(), loaded, sizeof (loaded), &bytes))
    {
        const size_t loadedCount = bytes / sizeof (HMODULE);
        for (size_t m = 0; m < loadedCount && m < maxModules; ++m)
        {
            bool done = false;
            for (size_t i = 0; i < set->count && ! done; ++i)
                done = set->modules[i] == loaded[m];
            if (done || set->count == maxModules)
                continue;
            set->modules[set->count++] = loaded[m];
            if (! isSystemModule (loaded[m]))
                hookModule (loaded[m], hooks, count);
        }
    }
    busy.clear (std::memory_order_release);
}
} // namespace testing_support
