#include "WindowSystemErrors.h"

#include <dlfcn.h>

namespace testing_support
{
void ignoreWindowSystemErrors()
{
    static const bool installed = []
    {
        auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return false;
        using Handler = int (*) (void*, void*);
        auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (lib, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    static_cast<void> (installed);
}
} // namespace testing_support
