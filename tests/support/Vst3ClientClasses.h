#pragma once

// What the framework's VST3 client registers in a plug-in's factory, which depends on its version: the
// audio module and controller classes always, and from JUCE 7.0.6 on the plug-in compatibility class
// (from 8.0.9 on only when JUCE_VST3_COMPATIBLE_CLASSES is defined, as this build does). Debian's JUCE 7.0.5
// has no compatibility class. Every class carries the version string of the VST3 SDK the framework brings
// (kVstVersionString in its pluginterfaces/vst/vsttypes.h).

#include <juce_core/juce_core.h>

namespace testing_support
{
constexpr bool vst3ClientHasCompatibilityClass = JUCE_VERSION >= 0x070006;
} // namespace testing_support
