#pragma once

#include "TemporaryFolder.h"
#include "core/ChainFiles.h"

// A fresh folder that stands in for the user's Documents while it lives (dvx::documentsFolder() answers
// with it), removed with everything in it when the test ends.
struct TemporaryDocuments
{
    TemporaryFolder temporary { "ostrel-documents" };
    const juce::File folder = temporary.folder;
    dvx::ScopedDocumentsFolder seam { folder };

    // The two chain folders below it.
    juce::File legacy() const { return folder.getChildFile ("Dravix/FX Chains"); }
    juce::File current() const { return folder.getChildFile ("Quenvale/Ostrel FX/Chains"); }

    // A path below it, relative to it, in one form on every system ("Quenvale/Ostrel FX/Chains").
    juce::String relative (const juce::File& file) const
    {
        return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }

    // Every file below it, as relative() gives them, sorted.
    juce::StringArray allFiles() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (relative (f));
        names.sort (false);
        return names;
    }
};
