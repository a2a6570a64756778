/*
 * Offers hosts a single plug-in: its descriptor, and a factory that creates instances of it. The
 * descriptor and the factory table are constants that live as long as the library is loaded, so
 * hosts may keep the pointers they get. createPlugin checks the id first and then the host before
 * it hands over to ClapPlugin::create.
 */
#include "ClapFactory.h"

#include "ClapPlugin.h"

#include <cstdio>
#include <cstring>

namespace dvx::clap
{
namespace
{
constexpr const char pluginId[] = "com.braskaudio.dravixfx";

// Hosts read this list up to the null entry, so that must stay last.
const char* const features[] = { "audio-effect", "multi-effects", "stereo", nullptr };

const clap_plugin_descriptor_t descriptor {
    abiVersion,
    pluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite, // url
    "",                             // manual url
    "",                             // support url
    JucePlugin_VersionString,
    JucePlugin_Name, // description
    const_cast<const char**> (features),
};

uint32_t getPluginCount (const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* getPluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (id == nullptr || std::strcmp (id, pluginId) != 0)
    {
        std::printf ("Warning: CLAP asked for plugin_id '%s' and JuceCLAPWrapper ID is '%s'\n",
                     id != nullptr ? id : "", pluginId);
        std::fflush (stdout);
        return nullptr;
    }

    // The version is checked before the host is passed on, so no instance is made for an
    // incompatible one.
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    return ClapPlugin::create (descriptor, *host);
}

const clap_plugin_factory_t factory { getPluginCount, getPluginDescriptor, createPlugin };
} // namespace

const clap_plugin_descriptor_t& pluginDescriptor() { return descriptor; }
const clap_plugin_factory_t& pluginFactory() { return factory; }
} // namespace dvx::clap
