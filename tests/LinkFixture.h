/*
 * Gives link tests a private file path, a clock they control and helpers to write raw bytes and
 * read back XML. The links it makes share that path and clock, so a test can play several programs
 * at once. Teardown deletes the whole folder.
 */
#pragma once

#include "link/BraskLink.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support
{
// A link file in a folder of its own and a clock moved by hand; nothing here touches the user's files.
class LinkFileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random suffix keeps test runs at the same time apart. Nothing is created yet, so a
        // link can also start with no file.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("ostrel-link-" + juce::String::toHexString (juce::Random().nextInt64()));
        file = folder.getChildFile ("Quenvale").getChildFile ("Link.xml");
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<dvx::BraskLink> makeLink (const juce::String& name = "Ostrel FX")
    {
        // The clock lambda reads now at each call, so changing it moves time for existing links;
        // they must not outlive the fixture.
        return std::make_unique<dvx::BraskLink> (name,
                                                 dvx::BraskLink::Place { file, [this] { return now; } });
    }

    // Writes the bytes as they stand, with "NOW" replaced by the clock's time.
    void writeFile (std::string bytes) const
    {
        const std::string stamp = juce::String (now).toStdString();
        // The stamp is digits alone, so searching again from the same position cannot match it.
        for (auto at = bytes.find ("NOW"); at != std::string::npos; at = bytes.find ("NOW", at))
            bytes.replace (at, 3, stamp);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    std::unique_ptr<juce::XmlElement> readFile() const { return juce::parseXML (file); }

    static juce::StringArray memberIds (const juce::XmlElement& root)
    {
        juce::StringArray ids;
        for (auto* child : root.getChildIterator())
            if (child->getTagName() == "Member")
                ids.add (child->getStringAttribute ("id"));
        return ids;
    }

    static juce::StringArray attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));
        return names;
    }

    juce::File folder, file;
    juce::int64 now = 1700000000000;
};
} // namespace testing_support
