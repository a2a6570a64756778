#include "LinkFixture.h"
#include "core/DravixFxProcessor.h"
#include "support/PrivateProfile.h"

#include <climits>
#include <set>
#include <vector>

namespace
{
using LinkService = testing_support::LinkFileFixture;

TEST_F (LinkService, FirstExchangeWritesOneMemberInTheFileFormat)
{
    auto link = makeLink();
    EXPECT_EQ (link->sharedKey(), -1);
    EXPECT_EQ (link->sharedScale(), -1);

    link->timerCallback(); // the folder is made on the way

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "BraskLink");
    EXPECT_EQ (root->getNumAttributes(), 0);
    ASSERT_EQ (root->getNumChildElements(), 1);

    const auto* member = root->getFirstChildElement();
    EXPECT_EQ (member->getTagName(), "Member");
    EXPECT_EQ (attributeNames (*member), juce::StringArray ({ "id", "name", "linked", "seen" }));
    EXPECT_EQ (member->getStringAttribute ("id"), link->memberId());
    EXPECT_EQ (member->getStringAttribute ("name"), "Ostrel FX");
    EXPECT_EQ (member->getStringAttribute ("linked"), "0");
    EXPECT_EQ (member->getStringAttribute ("seen"), juce::String (now));

    EXPECT_TRUE (link->otherMembers().isEmpty());
    EXPECT_EQ (link->sharedKey(), -1);
    EXPECT_EQ (link->sharedScale(), -1);

    // The write went through a temporary file that replaced the target: nothing else is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (LinkMemberId, IsTwelveLowercaseHexDigitsAndFreshEachTime)
{
    std::set<juce::String> ids;
    for (int i = 0; i < 200; ++i)
    {
        const auto id = dvx::BraskLink::makeMemberId();
        EXPECT_EQ (id.length(), 12);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        ids.insert (id);
    }
    EXPECT_EQ (ids.size(), 200u);
}

TEST_F (LinkService, InstancesSeeEachOtherAndLeavingRemovesTheElementAtOnce)
{
    auto first = makeLink();
    auto second = makeLink();
    auto keys = makeLink ("Brask Keys");

    first->syncWithLinkFile (false);
    second->syncWithLinkFile (false);
    keys->syncWithLinkFile (false);
    first->syncWithLinkFile (false);

    EXPECT_EQ (first->otherMembers(), juce::StringArray ({ "Ostrel FX", "Brask Keys" }));
    EXPECT_EQ (second->otherMembers(), juce::StringArray ({ "Ostrel FX" }));
    EXPECT_EQ (keys->otherMembers(),
               juce::StringArray ({ "Ostrel FX", "Ostrel FX" })); // same name, both listed

    // A refreshed element stays where it was.
    const juce::StringArray order { first->memberId(), second->memberId(), keys->memberId() };
    EXPECT_EQ (memberIds (*readFile()), order);

    const auto secondId = second->memberId();
    second.reset();
    EXPECT_EQ (memberIds (*readFile()), juce::StringArray (first->memberId(), keys->memberId()));

    now += 500;
    first->syncWithLinkFile (false);
    EXPECT_EQ (first->otherMembers(), juce::StringArray ({ "Brask Keys" }));
}

TEST_F (LinkService, MembersStayLiveForFiveSecondsAndNoLonger)
{
    struct Case
    {
        const char* name;
        std::string seen; // empty: no "seen" attribute at all
        bool live;
    };
    const std::string stamp = juce::String (now).toStdString();
    const std::vector<Case> cases {
        { "exactly-5000", juce::String (now - 5000).toStdString(), true },
        { "5001", juce::String (now - 5001).toStdString(), false },
        { "future", juce::String (now + 60000).toStdString(), true },
        { "without-seen", "", false },
        { "not-a-number", "soon", false },
        { "leading-digits", stamp + "ms", true },
        { "blank-padded", "  " + stamp, true },
        { "beyond-64-bits", "99999999999999999999999", true },
        { "most-negative", "-9223372036854775808", false },
        { "below-64-bits", "-99999999999999999999999", false },
    };

    std::string text = "<BraskLink>";
    for (size_t i = 0; i < cases.size(); ++i)
    {
        text += "<Member id=\"" + juce::String::toHexString ((int) i + 1).paddedLeft ('0', 12).toStdString()
                + "\" name=\"" + cases[i].name + "\" linked=\"0\"";
        if (! cases[i].seen.empty())
            text += " seen=\"" + cases[i].seen + "\"";
        text += "/>";
    }
    writeFile (text + "</BraskLink>");

    auto link = makeLink();
    link->syncWithLinkFile (false);

    juce::StringArray expected;
    for (const auto& c : cases)
        if (c.live)
            expected.add (c.name);
    EXPECT_EQ (link->otherMembers(), expected);

    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    juce::StringArray kept;
    for (auto* child : root->getChildIterator())
        if (child->getStringAttribute ("id") != link->memberId())
            kept.add (child->getStringAttribute ("name"));
    EXPECT_EQ (kept, expected);
}

TEST_F (LinkService, ForeignContentAndThePublishedKeySurviveRewrites)
{
    writeFile (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<BraskLink key=\"3\" scale=\"1\" stamp=\"1699999999000\" from=\"a1b2c3d4e5f6\" build=\"7\">\r\n"
        "  <Member id=\"a1b2c3d4e5f6\" name=\"Brask Keys\" linked=\"1\" seen=\"NOW\" colour=\"blue\"/>\r\n"
        "  <Settings theme=\"dark\"><Recent path=\"a &amp; b\"/>some text</Settings>\r\n"
        "  <Member seen=\"NOW\" name=\"Odd Order\" id=\"bbbbbbbbbbbb\"/>\r\n"
        "</BraskLink>\r\n");
    const auto original = readFile();
    ASSERT_NE (original, nullptr);

    auto link = makeLink();
    link->syncWithLinkFile (false);
    EXPECT_EQ (link->otherMembers(), juce::StringArray ({ "Brask Keys", "Odd Order" }));
    EXPECT_EQ (link->sharedKey(), 3);
    EXPECT_EQ (link->sharedScale(), 1);

    auto root = readFile();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 4);
    EXPECT_EQ (attributeNames (*root), attributeNames (*original));
    for (const auto& attribute : attributeNames (*original))
        EXPECT_EQ (root->getStringAttribute (attribute), original->getStringAttribute (attribute));
    for (int i = 0; i < 3; ++i) // attribute order included
        EXPECT_TRUE (root->getChildElement (i)->isEquivalentTo (original->getChildElement (i), false)) << i;
    EXPECT_EQ (root->getChildElement (3)->getStringAttribute ("id"), link->memberId());

    // The publisher and the other member go stale; the key and scale stay in the file and are still read.
    now += 5001;
    link->syncWithLinkFile (false);
    root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (memberIds (*root), juce::StringArray (link->memberId()));
    EXPECT_EQ (root->getStringAttribute ("key"), "3");
    EXPECT_EQ (root->getStringAttribute ("from"), "a1b2c3d4e5f6");
    EXPECT_TRUE (link->otherMembers().isEmpty());
    EXPECT_EQ (link->sharedKey(), 3);
    EXPECT_EQ (link->sharedScale(), 1);
}

TEST_F (LinkService, KeyAndScaleAreReadByAtoiRulesAndAreMinusOneWhenAbsent)
{
    struct Case
    {
        const char* text; // null: no attribute
        int expected;
    };
    const Case cases[] = {
        { nullptr, -1 },
        { "0", 0 },
        { "11", 11 },
        { " +7th", 7 },
        { "-2", -2 },
        { "abc", 0 },
        { "", 0 },
        { "\t 5", 5 },
        { "0x1F", 0 },
        { "1e3", 1 },
        { "99999999999", INT_MAX },
        { "-99999999999", INT_MIN },
    };

    auto link = makeLink();
    for (const auto& c : cases)
    {
        std::string root = "<BraskLink";
        if (c.text != nullptr)
            root += std::string (" key=\"") + c.text + "\" scale=\"" + c.text + "\"";
        writeFile (root + "/>");

        link->syncWithLinkFile (false);
        const auto label = c.text != nullptr ? c.text : "(absent)";
        EXPECT_EQ (link->sharedKey(), c.expected) << label;
        EXPECT_EQ (link->sharedScale(), c.expected) << label;
    }

    writeFile ("<BraskLink key=\"4\"/>");
    link->syncWithLinkFile (false);
    EXPECT_EQ (link->sharedKey(), 4);
    EXPECT_EQ (link->sharedScale(), -1);
}

TEST_F (LinkService, AnInstanceThatNeverJoinedLeavesEverythingUntouched)
{
    makeLink().reset();
    EXPECT_FALSE (folder.exists());

    writeFile (
        "<BraskLink key=\"2\"><Member id=\"0123456789ab\" name=\"Brask Keys\" seen=\"NOW\"/></BraskLink>");
    const auto before = file.loadFileAsString();
    makeLink().reset();
    EXPECT_EQ (file.loadFileAsString(), before);

    // Without a file at all every exchange still answers.
    dvx::BraskLink nowhere ("Ostrel FX", { juce::File(), [this] { return now; } });
    nowhere.syncWithLinkFile (false);
    EXPECT_TRUE (nowhere.otherMembers().isEmpty());
    EXPECT_EQ (nowhere.sharedKey(), -1);
}

TEST (LinkInProcessor, TheProcessorAnnouncesItselfInTheApplicationDataFolder)
{
    const auto linkFile = dvx::BraskLink::defaultLinkFile();
    EXPECT_EQ (linkFile, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quenvale")
                             .getChildFile ("Link.xml"));

    // The test process has user folders of its own, so this is never the user's real file.
    ASSERT_TRUE (testing_support::PrivateProfile::contains (linkFile)) << linkFile.getFullPathName();

    {
        DravixFxProcessor processor;
        EXPECT_TRUE (processor.link.isTimerRunning());
        EXPECT_EQ (processor.link.getTimerInterval(), dvx::BraskLink::exchangePeriodMs);
        EXPECT_EQ (processor.link.pluginName(), "Ostrel FX");

        processor.link.timerCallback();
        const auto root = juce::parseXML (linkFile);
        ASSERT_NE (root, nullptr);
        ASSERT_EQ (root->getNumChildElements(), 1);
        EXPECT_EQ (root->getFirstChildElement()->getStringAttribute ("id"), processor.link.memberId());
    }

    const auto root = juce::parseXML (linkFile);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), 0);
}
} // namespace
