#pragma once

#include <string>

// A plug-in module loaded into the test process the way hosts load one: dlopen on POSIX, LoadLibrary on
// Windows. It stays loaded until the process ends: the framework inside keeps process-wide singletons
// alive until exit, as it does in a host.
namespace testing_support
{
class LoadedModule
{
public:
    explicit LoadedModule (const std::string& utf8Path);

    bool isLoaded() const noexcept { return handle != nullptr; }
    void* nativeHandle() const noexcept { return handle; }
    void* symbol (const char* name) const;
    const std::string& error() const noexcept { return loadError; }

    template <typename Function>
    Function function (const char* name) const
    {
        return reinterpret_cast<Function> (symbol (name));
    }

private:
    void* handle = nullptr;
    std::string loadError;
};

// The VST3 module's own entry and exit calls, named and shaped per system (ModuleEntry/ModuleExit on
// Linux, InitDll/ExitDll on Windows).
bool enterVst3Module (const LoadedModule& module);
bool exitVst3Module (const LoadedModule& module);
} // namespace testing_support
