#include "LinkFixture.h"
#include "support/BlockingPipe.h"
#include "support/BusyFile.h"

#include <atomic>
#include <thread>
#include <vector>

// Reading a link file that other programs write and anyone can edit: what counts as unreadable, what is
// kept, and several processes sharing one file.
namespace
{
using LinkFile = testing_support::LinkFileFixture;

TEST_F (LinkFile, UnreadableOrUnsafeFilesAreReplacedByAFreshDocument)
{
    const std::string member = "<Member id=\"0123456789ab\" name=\"Brask Keys\" seen=\"NOW\"/>";
    // Well formed, with a closing tag for each opening one, so depth is the sole reason to reject
    // it. A parser that calls itself for each level could run out of stack at 100000 levels.
    std::string deep = "<BraskLink key=\"2\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "</BraskLink>";

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The NUL byte is made with std::string (1, '\0') because a plain literal converted to a
    // string would end there. The oversized case is also well formed, so its length alone must
    // rule it out.
    const std::vector<Case> cases {
        { "another root", "<OtherLink key=\"2\">" + member + "</OtherLink>" },
        { "root name in another case", "<brasklink key=\"2\">" + member + "</brasklink>" },
        { "not XML", "key=2, members: Brask Keys" },
        { "empty", "" },
        { "cut short", "<BraskLink key=\"2\">" + member + "<Mem" },
        { "NUL bytes", "<BraskLink key=\"2\">" + std::string (1, '\0') + "\1</BraskLink>" },
        { "invalid UTF-8",
          "<BraskLink key=\"2\"><Member id=\"x\" name=\"\xff\xfe\xc3\" seen=\"NOW\"/></BraskLink>" },
        { "self-referencing entity",
          "<!DOCTYPE BraskLink [<!ENTITY a \"&a;&a;\">]><BraskLink key=\"2\"><Member id=\"x\" name=\"&a;\" "
          "seen=\"NOW\"/></BraskLink>" },
        { "deep nesting", deep },
        { "larger than a link file can be",
          "<BraskLink key=\"2\"><!--" + std::string (1100000, 'x') + "--></BraskLink>" },
        { "character beyond Unicode",
          "<BraskLink key=\"2\"><Member id=\"x\" name=\"&#x7fffffff;\" seen=\"NOW\"/></BraskLink>" },
        { "long decimal reference",
          "<BraskLink key=\"2\"><Member id=\"x\" name=\"&#99999999999;\" seen=\"NOW\"/></BraskLink>" },
        { "processing instruction that text follows (the reader would never return)",
          "<BraskLink key=\"2\">" + member + "<?pi?>more</BraskLink>" },
        { "nesting behind a stray quote in a tag", "<BraskLink key=\"2\">" + member + "<x \" " + deep },
        { "a reference that swallows a quote",
          "<BraskLink key=\"2\"><Member id=\"x\" name=\"n\" stray&#1\" seen=\"NOW\"/></BraskLink>" },
    };

    for (const auto& c : cases)
    {
        writeFile (c.bytes);
        auto link = makeLink();
        link->syncWithLinkFile (false);

        const auto root = readFile();
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getTagName(), "BraskLink") << c.what;
        EXPECT_EQ (root->getNumAttributes(), 0) << c.what;
        // The new link's own id stands alone, so a member from the rejected text, even a
        // well-formed one, is not rescued.
        EXPECT_EQ (memberIds (*root), juce::StringArray (link->memberId())) << c.what;
        EXPECT_EQ (root->getNumChildElements(), 1) << c.what;
        EXPECT_TRUE (link->otherMembers().isEmpty()) << c.what;
        EXPECT_EQ (link->sharedKey(), -1) << c.what;

        // The link is destroyed before the file is deleted, so nothing it does on its way out can
        // leave a file for the next case.
        link.reset();
        file.deleteFile();
    }
}

TEST_F (LinkFile, ReadableVariantsAreKept)
{
    const std::vector<std::string> cases {
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><BraskLink key=\"2\"/>",
        "<!-- written by hand --><BraskLink key=\"2\"><![CDATA[ <not> <markup> ]]></BraskLink>",
        "<BraskLink key=\"2\"><Note text=\"a > b &#xE9; &lt;\"/><x><y><z/></y></x></BraskLink>",
        "<BraskLink key=\"2\"><Member id=\"0123456789ab\" name=\"K\xC3\xA9ys &#x1F3B9;\" seen=\"NOW\"/></BraskLink>",
    };

    for (const auto& bytes : cases)
    {
        writeFile (bytes);
        auto link = makeLink();
        link->syncWithLinkFile (false);
        EXPECT_EQ (link->sharedKey(), 2) << bytes;
        const auto root = readFile();
        ASSERT_NE (root, nullptr) << bytes;
        EXPECT_EQ (root->getStringAttribute ("key"), "2") << bytes;
        link.reset();
    }

    // A name outside the basic plane comes back unchanged.
    auto reader = makeLink();
    reader->syncWithLinkFile (false);
    ASSERT_EQ (reader->otherMembers().size(), 1);
    EXPECT_EQ (reader->otherMembers()[0], juce::String::fromUTF8 ("K\xC3\xA9ys \xF0\x9F\x8E\xB9"));
}

// A file that is there but cannot be opened (one that another program holds without sharing it, or is
// replacing) is busy, not damaged: the exchange leaves it and the lists as they were instead of writing a
// fresh document without the other members.
TEST_F (LinkFile, AFileThatCannotBeOpenedIsLeftAloneUntilItCanBe)
{
    writeFile (
        "<BraskLink><Member id=\"0123456789ab\" name=\"Brask Keys\" linked=\"0\" seen=\"NOW\"/></BraskLink>");
    auto link = makeLink();
    link->syncWithLinkFile (false);
    ASSERT_EQ (link->otherMembers(), juce::StringArray ("Brask Keys"));
    const auto before = file.loadFileAsString();

    now += 1000;
    {
        testing_support::BusyFile busy (file);
        if (! busy.isBusy())
            GTEST_SKIP() << "no way to make a file busy here";
        link->syncWithLinkFile (false);
    }
    EXPECT_EQ (link->otherMembers(), juce::StringArray ("Brask Keys"));
    EXPECT_EQ (file.loadFileAsString(), before) << "the exchange wrote over a file it could not read";

    link->syncWithLinkFile (false);
    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (memberIds (*root).joinIntoString (","), "0123456789ab," + link->memberId());
}

// A leaving instance (a host unloading the plug-in) that finds the file busy tries again for a moment, so
// that its element does not stay in every other member's list until it is stale; a file that stays busy
// does not hold the unload up.
TEST_F (LinkFile, LeavingTriesABusyFileAgainForAMoment)
{
    auto staysBusy = makeLink ("Stays Busy");
    staysBusy->syncWithLinkFile (false);
    const auto staysBusyId = staysBusy->memberId();
    auto leaves = makeLink();
    leaves->syncWithLinkFile (false);
    const auto leavingId = leaves->memberId();
    {
        testing_support::BusyFile busy (file);
        if (! busy.isBusy())
            GTEST_SKIP() << "no way to make a file busy here";
        ASSERT_TRUE (testing_support::returnsWithoutWaiting ([link = staysBusy.release()] { delete link; }))
            << "leaving waited for a file that stays busy";
    }
    ASSERT_TRUE (memberIds (*readFile()).contains (staysBusyId));

    {
        // Released after one read has given up on it.
        testing_support::BusyFile busy (file);
        if (! busy.isBusy())
            GTEST_SKIP() << "no way to make a file busy here";
        std::thread releaser (
            [&busy]
            {
                juce::Thread::sleep (80);
                busy.release();
            });
        leaves.reset();
        releaser.join();
    }
    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_FALSE (memberIds (*root).contains (leavingId));
    EXPECT_TRUE (memberIds (*root).contains (staysBusyId)) << "the busy file was written over";
}

// A FIFO where the link file should be would hold the message thread (the editor and the host with it)
// until some program wrote to it. It is never opened: it reads as no link file, and a fresh document takes
// its place.
TEST_F (LinkFile, APipeAtThePathIsReplacedWithoutBeingWaitedFor)
{
    file.getParentDirectory().createDirectory();
    const testing_support::BlockingPipe pipe (file.getParentDirectory(), file.getFileName());
    ASSERT_TRUE (pipe.isReady());
    if (juce::File (pipe.path()) != file)
        GTEST_SKIP() << "named pipes live outside the folders here, where no link file can be";

    const std::shared_ptr<dvx::BraskLink> link = makeLink();
    ASSERT_TRUE (testing_support::returnsWithoutWaiting ([link] { link->syncWithLinkFile (false); }))
        << "the exchange waited for the pipe";
    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (memberIds (*root), juce::StringArray (link->memberId()));
}

#ifdef OSTREL_LINK_WORKER
TEST_F (LinkFile, SeveralProcessesNeverLoseEachOthersElements)
{
    constexpr int workers = 4;

    // A reader of another program that never takes the lock, opening the file again and again (on Windows
    // a writer cannot replace the file while it is open).
    std::atomic<bool> reading { true };
    std::thread foreignReader (
        [&]
        {
            while (reading)
            {
                juce::FileInputStream in (file);
                if (in.openedOk())
                    in.readEntireStreamAsString();
                juce::Thread::sleep (20);
            }
        });

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int i = 0; i < workers; ++i)
    {
        auto child = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (child->start (juce::StringArray { OSTREL_LINK_WORKER, file.getFullPathName(), "2500",
                                                       "2", "Worker " + juce::String (i) }));
        children.push_back (std::move (child));
    }

    for (auto& child : children)
    {
        const auto output = child->readAllProcessOutput();
        ASSERT_TRUE (child->waitForProcessToFinish (30000));
        EXPECT_EQ (child->getExitCode(), 0u) << output; // 2: a file that did not parse, 3: an element lost
        EXPECT_TRUE (output.contains ("others=" + juce::String (workers - 1))) << output;
    }
    reading = false;
    foreignReader.join();

    // Every worker left on its way out.
    const auto root = readFile();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (memberIds (*root).isEmpty());
}
#endif
} // namespace
