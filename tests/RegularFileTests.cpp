#include "compat/RegularFile.h"
#include "support/BlockingPipe.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <vector>

// Readers of paths from outside (the link file, chain files, impulse responses) read regular files only,
// and never wait for whatever else stands at a path.
namespace
{
using dvx::compat::RegularFileRead;

TEST (RegularFile, OnlyRegularFilesAreReadAndNothingElseIsWaitedFor)
{
    TemporaryFolder temp ("ostrel-regular-file");
    const auto text = temp.folder.getChildFile ("Chain.dvxchain");
    ASSERT_TRUE (text.replaceWithText ("abc"));
    const testing_support::BlockingPipe pipe (temp.folder, "pipe.dvxchain");
    ASSERT_TRUE (pipe.isReady());

    struct Case
    {
        juce::String path;
        std::size_t limit;
        RegularFileRead expected;
    };
    std::vector<Case> cases {
        { text.getFullPathName(), 3, RegularFileRead::read },
        { text.getFullPathName(), 2, RegularFileRead::tooLarge },
        { temp.folder.getChildFile ("gone.dvxchain").getFullPathName(), 3, RegularFileRead::missing },
        { temp.folder.getFullPathName(), 3, RegularFileRead::notRegular },
        { pipe.path(), 3, RegularFileRead::notRegular },
    };
    for (const auto& device : testing_support::devicePaths())
        cases.push_back ({ device, 3, RegularFileRead::notRegular });

    for (const auto& c : cases)
    {
        const auto got = std::make_shared<dvx::compat::RegularFileBytes>();
        ASSERT_TRUE (testing_support::returnsWithoutWaiting (
            [got, path = c.path, limit = c.limit] { *got = dvx::compat::readRegularFile (path, limit); }))
            << c.path << " was waited for";
        EXPECT_EQ (got->result, c.expected) << c.path;
        EXPECT_EQ (got->bytes.toString(), c.expected == RegularFileRead::read ? "abc" : "") << c.path;
        EXPECT_EQ (dvx::compat::isRegularFile (c.path), c.path == text.getFullPathName()) << c.path;
    }
}
} // namespace
