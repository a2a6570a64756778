#include "LoadedModule.h"

#include <dlfcn.h>

namespace testing_support
{
LoadedModule::LoadedModule (const std::string& utf8Path)
    : handle (dlopen (utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        if (const char* why = dlerror())
            loadError = why;
}

void* LoadedModule::symbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}

bool enterVst3Module (const LoadedModule& module)
{
    auto entry = module.function<bool (*) (void*)> ("ModuleEntry");
    return entry != nullptr && entry (module.nativeHandle());
}

bool exitVst3Module (const LoadedModule& module)
{
    auto exit = module.function<bool (*)()> ("ModuleExit");
    return exit != nullptr && exit();
}
} // namespace testing_support
