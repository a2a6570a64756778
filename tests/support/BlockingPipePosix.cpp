#include "BlockingPipe.h"

#include <sys/stat.h>

namespace testing_support
{
BlockingPipe::BlockingPipe (const juce::File& folder, const juce::String& name)
    : fullPath (folder.getChildFile (name).getFullPathName())
    , ready (mkfifo (fullPath.toRawUTF8(), 0600) == 0)
{
}

BlockingPipe::~BlockingPipe()
{
    if (ready)
        juce::File (fullPath).deleteFile();
}

juce::StringArray devicePaths() { return { "/dev/zero", "/dev/urandom" }; }
} // namespace testing_support
