#include "LoadedModule.h"

#include <windows.h>

#include <vector>

namespace testing_support
{
namespace
{
// UTF-8 to the wide path the system takes, so a folder with non-ASCII letters loads too.
std::wstring widePath (const std::string& utf8)
{
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide (static_cast<size_t> (length > 0 ? length : 1));
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    for (auto& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide.data();
}
} // namespace

LoadedModule::LoadedModule (const std::string& utf8Path)
    : handle (LoadLibraryW (widePath (utf8Path).c_str()))
{
    if (handle == nullptr)
        loadError = "LoadLibrary failed with error " + std::to_string (GetLastError());
}

void* LoadedModule::symbol (const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name))
                             : nullptr;
}

bool enterVst3Module (const LoadedModule& module)
{
    auto entry = module.function<bool (*)()> ("InitDll");
    return entry != nullptr && entry();
}

bool exitVst3Module (const LoadedModule& module)
{
    auto exit = module.function<bool (*)()> ("ExitDll");
    return exit != nullptr && exit();
}
} // namespace testing_support
