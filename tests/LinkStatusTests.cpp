#include "link/BraskLink.h"
#include "link/LinkStatus.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

namespace
{
using namespace dvx::linkstatus;

const juce::String none = "no other Ostrel plugins in this session";

TEST (LinkStatus, TextFollowsTheLinkAsATable)
{
    struct Case
    {
        juce::StringArray others;
        int key, scale;
        juce::String expected;
    };
    const Case cases[] = {
        { {}, -1, -1, "OSTREL LINK  -  " + none },
        { {}, 1, 4, "OSTREL LINK  C# Chromatic  -  " + none },
        { {}, 0, 0, "OSTREL LINK  C Minor  -  " + none },
        { {}, 11, 3, "OSTREL LINK  B Major Pent  -  " + none },
        { {}, 12, 4, "OSTREL LINK   Chromatic  -  " + none }, // key out of range: three spaces
        { {}, 5, -1, "OSTREL LINK  F   -  " + none },         // key without a scale
        { {}, 2, 5, "OSTREL LINK  D   -  " + none },          // scale out of range
        { {}, -1, 2, "OSTREL LINK  -  " + none },             // only the key decides
        { {}, -7, 1, "OSTREL LINK  -  " + none },
        { { "Brask Keys", "Ostrel FX", "Brask Keys" }, -1, -1, "OSTREL LINK  -  Brask Keys, Ostrel FX" },
        { { "Ostrel FX", "ostrel fx", "Ostrel FX " },
          9,
          1,
          "OSTREL LINK  A Major  -  Ostrel FX, ostrel fx, Ostrel FX " },
        { { "Ostrel FX" }, 10, 2, "OSTREL LINK  A# Minor Pent  -  Ostrel FX" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (buildText (c.others, c.key, c.scale), c.expected) << c.expected;
}

TEST (LinkStatus, RepaintsOnlyTheTopStripAndOnlyWhenTheTextChanges)
{
    juce::String stored;
    EXPECT_EQ (update (stored, "one", 1200, 700), juce::Rectangle<int> (0, 0, 1200, 56));
    EXPECT_EQ (stored, "one");
    EXPECT_TRUE (update (stored, "one", 1200, 700).isEmpty());
    EXPECT_EQ (update (stored, "two", 1200, 40), juce::Rectangle<int> (0, 0, 1200, 40));
    EXPECT_TRUE (update (stored, "three", 0, 700).isEmpty()); // no size, nothing to repaint; text kept
    EXPECT_EQ (stored, "three");
    EXPECT_TRUE (update (stored, "four", 1200, 0).isEmpty());

    // The editor's timer step, on a link with no file behind it.
    dvx::BraskLink link ("Ostrel FX", { juce::File(), [] { return juce::int64 { 1700000000000 }; } });
    juce::Component editor;
    editor.setSize (1200, 700);
    juce::String linkStatusText;
    EXPECT_TRUE (refresh (editor, linkStatusText, link));
    EXPECT_EQ (linkStatusText, "OSTREL LINK  -  " + none);
    EXPECT_FALSE (refresh (editor, linkStatusText, link));
}

TEST (LinkStatus, DrawsInsideTheHeaderRectangleOnly)
{
    EXPECT_EQ (textArea (1400), juce::Rectangle<int> (330, 28, 536, 18));
    EXPECT_TRUE (textArea (864).isEmpty());
    EXPECT_TRUE (textArea (600).isEmpty());

    const auto countInkOutside = [] (const juce::Image& image, juce::Rectangle<int> area, int& inside)
    {
        int outside = 0;
        inside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(area.contains (x, y) ? inside : outside);
        return outside;
    };

    // A line far too long for its area still stays inside it.
    juce::StringArray names;
    for (int i = 0; i < 40; ++i)
        names.add ("Brask Plugin " + juce::String (i));
    const auto text = buildText (names, 1, 4);

    juce::Image image (juce::Image::ARGB, 1400, 80, true);
    {
        juce::Graphics g (image);
        draw (g, text, 1400);
    }
    int inside = 0;
    EXPECT_EQ (countInkOutside (image, textArea (1400), inside), 0);
    EXPECT_GT (inside, 100);

    // The strongest pixel carries the line's colour, drawn opaque: anti-aliasing leaves even the most
    // covered pixel of 12 px text a little short of full cover on some framework versions.
    juce::Colour strongest;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    EXPECT_GE (strongest.getAlpha(), 230);
    EXPECT_TRUE (testing_support::isNearColour (strongest.withAlpha (1.0f), juce::Colour (0xffb8460a)));

    juce::Image narrow (juce::Image::ARGB, 864, 80, true);
    {
        juce::Graphics g (narrow);
        draw (g, text, 864);
    }
    EXPECT_EQ (countInkOutside (narrow, {}, inside), 0);
}
} // namespace
