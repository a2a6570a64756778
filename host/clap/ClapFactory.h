#pragma once

#include "ClapAbi.h"

namespace dvx::clap
{
// The one plug-in this library offers, as CLAP hosts see it before creating it.
const clap_plugin_descriptor_t& pluginDescriptor();

// The "clap.plugin-factory": one plug-in; creating any other id yields null and one warning line on
// standard output.
const clap_plugin_factory_t& pluginFactory();
} // namespace dvx::clap
