#include "ClapFactory.h"

#include <cstring>

// The library's entry point: CLAP hosts look up this symbol after loading "Ostrel FX.clap".
namespace
{
bool initEntry (const char*) { return true; }
void deinitEntry() {}

const void* getFactory (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &dvx::clap::pluginFactory();
    return nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { dvx::clap::abiVersion, initEntry, deinitEntry,
                                                              getFactory };
