#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const juce::File bundle (OSTREL_VST3_BUNDLE);
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return nullptr;

    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}
} // namespace

TEST (Vst3Hosting, BuiltBundleLoadsWithItsIdentityAndParameters)
{
    juce::PluginDescription description;
    auto instance = loadBuiltVst3 (description);
    ASSERT_NE (instance, nullptr) << "could not load " << OSTREL_VST3_BUNDLE;

    EXPECT_EQ (description.name, "Ostrel FX");
    EXPECT_EQ (description.manufacturerName, "Quenvale");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_FALSE (description.isInstrument);

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 62);
    EXPECT_EQ (params[0]->getName (100), "Distortion On");
    EXPECT_EQ (params[51]->getName (100), "Input");
    EXPECT_EQ (params[60]->getName (100), "Duck Release");
    EXPECT_EQ (params[61]->getName (100), "Bypass");
}
