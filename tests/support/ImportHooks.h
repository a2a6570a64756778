#pragma once

#include <cstddef>

// Windows: puts a function of our own in front of one a module imports from a system DLL, by rewriting
// the module's import table. It reaches every call the module makes through that import, wherever in
// the module the call is, which is how the test guards see the C runtime and the system's locks.
namespace testing_support
{
struct ImportHook
{
    const char* dll;      // "msvcrt.dll", "kernel32.dll" (any case)
    const char* function; // imported by name
    void* replacement;
};

// Applies the hooks to the test program and to every module loaded from outside the system's folders;
// a module already hooked is left as it is. Allocates nothing, so it may run where allocations are
// being counted.
void applyImportHooks (const ImportHook* hooks, size_t count);
} // namespace testing_support
