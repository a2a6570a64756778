#include "support/ComponentSnapshot.h"
#include "support/PixelColours.h"
#include "ui/ChromeDrawing.h"
#include "ui/OrangeChromeLook.h"
#include "ui/Palette.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iterator>

using namespace dvx::ui;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = 1.2f * pi;
constexpr float endAngle = 2.8f * pi;

juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (static_cast<int> (std::floor (x)), static_cast<int> (std::floor (y)));
}

bool isAccent (juce::Colour c)
{
    return c.getAlpha() > 60 && c.getRed() > 220 && c.getGreen() > 70 && c.getGreen() < 140
           && c.getBlue() < 70;
}

int countAccentPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += isAccent (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// The geometry of a knob drawn with drawChromeKnob into (0, 0, size, size) at the default size factor.
struct KnobGeometry
{
    explicit KnobGeometry (float size)
        : cx (size * 0.5f)
        , cy (size * 0.5f)
        , arcR (size * 0.74f * 0.5f - 1.0f)
        , faceB (size * 0.74f * 0.5f * 0.74f)
        , faceCentreY (cy - faceB * 0.22f * 0.5f)
    {
    }

    juce::Point<float> onTrack (float proportion) const
    {
        const auto angle = startAngle + proportion * (endAngle - startAngle);
        return { cx + std::sin (angle) * arcR, cy - std::cos (angle) * arcR };
    }

    juce::Point<float> onFace (float proportion, float radiusInB) const
    {
        const auto angle = startAngle + proportion * (endAngle - startAngle);
        return { cx + std::sin (angle) * radiusInB * faceB,
                 faceCentreY - std::cos (angle) * radiusInB * faceB };
    }

    float cx, cy, arcR, faceB, faceCentreY;
};

juce::Image drawKnob (float proportion, bool bipolar, bool enabled, float size = 120.0f)
{
    auto image = blankImage (static_cast<int> (size), static_cast<int> (size));
    juce::Graphics g (image);
    KnobStyle style;
    style.arcColour = palette::accent;
    style.bipolar = bipolar;
    style.bipolarCentre = 0.5f;
    style.enabled = enabled;
    drawChromeKnob (g, { 0.0f, 0.0f, size, size }, proportion, startAngle, endAngle, style);
    return image;
}

juce::Image drawSlider (OrangeChromeLook& look, juce::Slider& slider)
{
    auto image = blankImage (slider.getWidth(), slider.getHeight());
    juce::Graphics g (image);
    const auto rotary = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(),
                           static_cast<float> (slider.valueToProportionOfLength (slider.getValue())),
                           rotary.startAngleRadians, rotary.endAngleRadians, slider);
    return image;
}

float luminance (juce::Colour c) { return c.getPerceivedBrightness(); }
} // namespace

//==============================================================================
TEST (Look, PaletteValuesAndColourIdsInOrder)
{
    EXPECT_EQ (palette::accent.getARGB(), 0xffff6a13u);
    EXPECT_EQ (palette::ink.getARGB(), 0xff0c0d0fu);
    EXPECT_EQ (palette::textDark.getARGB(), 0xff1c1e22u);
    EXPECT_EQ (palette::labelGrey.getARGB(), 0xff5f656du);
    EXPECT_EQ (palette::mutedText.getARGB(), 0xff5c636bu);
    EXPECT_EQ (palette::paper.getARGB(), 0xfff9fafbu);
    EXPECT_EQ (palette::rimGrey.getARGB(), 0xffbfc5ccu);

    struct Entry
    {
        int id;
        juce::uint32 argb;
    };
    const Entry expected[] = {
        { juce::ResizableWindow::backgroundColourId, 0xffe8eaed },
        { juce::PopupMenu::backgroundColourId, 0xfff9fafb },
        { juce::PopupMenu::textColourId, 0xff1c1e22 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffff6a13 },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xffffa04d },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ComboBox::arrowColourId, 0xffb8460a },
        { juce::Label::textColourId, 0xff1c1e22 },
        { juce::TextButton::textColourOffId, 0xffffffff },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::ListBox::backgroundColourId, 0xffffffff },
        { juce::ScrollBar::thumbColourId, 0xffff6a13 },
        { juce::BubbleComponent::backgroundColourId, 0xffffffff },
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::TooltipWindow::outlineColourId, 0xffff6a13 },
        { juce::BubbleComponent::outlineColourId, 0xffff6a13 },
        { juce::TooltipWindow::textColourId, 0xff1c1e22 },
        { juce::TextEditor::backgroundColourId, 0xffffffff },
        { juce::TextEditor::textColourId, 0xff1c1e22 },
        { juce::TextEditor::outlineColourId, 0xff5c636b },
        { juce::Slider::textBoxTextColourId, 0xff1c1e22 },
        { juce::AlertWindow::backgroundColourId, 0xfff9fafb },
        { juce::AlertWindow::textColourId, 0xff1c1e22 },
    };

    const auto& table = OrangeChromeLook::colourTable();
    ASSERT_EQ (table.size(), std::size (expected));

    OrangeChromeLook look;
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (static_cast<int> (i));
        EXPECT_EQ (table[i].first, expected[i].id);
        EXPECT_EQ (table[i].second.getARGB(), expected[i].argb);
        EXPECT_EQ (look.findColour (expected[i].id).getARGB(), expected[i].argb);
    }

    // Ids the look leaves alone keep the base look's default scheme.
    juce::LookAndFeel_V4 base;
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), base.findColour (juce::Slider::thumbColourId));
}

TEST (Look, AlphaFromFractionRoundsHalfToEvenAndClamps)
{
    const struct
    {
        float fraction;
        int alpha;
    } cases[] = { { -0.5f, 0 },
                  { 0.0f, 0 },
                  { 1.0f, 255 },
                  { 3.0f, 255 },
                  { 0.35f, 89 },
                  { 0.07f, 18 },
                  { 0.45f, 115 },
                  { 2.5f / 255.0f, 2 },
                  { 4.5f / 255.0f, 4 },
                  { 10.5f / 255.0f, 10 },
                  { 100.5f / 255.0f, 100 } };

    for (const auto& c : cases)
        EXPECT_EQ (static_cast<int> (palette::alphaFrom (c.fraction)), c.alpha) << c.fraction;

    EXPECT_EQ (lightenedForHover (palette::accent).getARGB(), 0xffff792cu);
}

TEST (Look, FontsAtTheirHeightsAndWeights)
{
    OrangeChromeLook look;
    juce::ComboBox box;
    juce::TextButton button ("OK");

    const auto combo = look.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (combo.getHeight(), 12.5f);
    EXPECT_TRUE (combo.isBold());

    const auto popup = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ (popup.getHeight(), 14.0f);
    EXPECT_FALSE (popup.isBold());

    const struct
    {
        int buttonHeight;
        float fontHeight;
    } buttons[] = { { 20, 11.0f }, { 24, 13.2f }, { 28, 14.0f }, { 60, 14.0f } };
    for (const auto& c : buttons)
    {
        const auto font = look.getTextButtonFont (button, c.buttonHeight);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << c.buttonHeight;
        EXPECT_TRUE (font.isBold());
    }

    juce::Label label;
    box.setSize (120, 24);
    look.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (4, 0, 100, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.5f);
}

//==============================================================================
TEST (BrushedTexture, BuiltOnceSameOnEveryRunAndFaint)
{
    const auto& shared = brushedTexture();
    ASSERT_EQ (shared.getWidth(), 256);
    ASSERT_EQ (shared.getHeight(), 256);
    EXPECT_EQ (&brushedTexture(), &shared);
    EXPECT_EQ (brushedTexture().getPixelData(), shared.getPixelData());

    // A fresh build gives the same pixels; the checksum pins the generator, its seed and the draw order
    // (it was worked out independently of this code).
    const auto fresh = makeBrushedTexture();
    juce::uint32 hash = 0x811c9dc5u;
    const auto mix = [&hash] (juce::uint32 byte) { hash = (hash ^ byte) * 0x01000193u; };
    int maxLight = 0, maxDark = 0, lightPixels = 0, darkPixels = 0;
    bool rowsDiffer = false;

    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto a = shared.getPixelAt (x, y);
            ASSERT_EQ (a.getARGB(), fresh.getPixelAt (x, y).getARGB()) << x << "," << y;

            const auto alpha = static_cast<int> (a.getAlpha());
            const bool light = alpha > 0 && a.getRed() > 128;
            mix (static_cast<juce::uint32> (alpha));
            mix (light ? 1u : 0u);
            if (light)
            {
                maxLight = std::max (maxLight, alpha);
                ++lightPixels;
            }
            else if (alpha > 0)
            {
                maxDark = std::max (maxDark, alpha);
                ++darkPixels;
            }
            if (y > 0 && a != shared.getPixelAt (x, y - 1))
                rowsDiffer = true;
        }

    EXPECT_EQ (hash, 0x8fb0b9bbu);
    EXPECT_LE (maxLight, 14); // white at most 0.055
    EXPECT_LE (maxDark, 18);  // black at most 0.07
    EXPECT_GT (lightPixels, 1000);
    EXPECT_GT (darkPixels, 1000);
    EXPECT_TRUE (rowsDiffer);
}

TEST (BrushedTexture, FillIsTiledFromTheOriginAndClipped)
{
    auto image = blankImage (300, 12);
    {
        juce::Graphics g (image);
        fillBrushedTexture (g, { 10.4f, 2.0f, 280.0f, 8.0f }, 1.0f);
    }
    const auto& texture = brushedTexture();

    for (int x : { 11, 100, 255, 256, 270, 289 })
        for (int y : { 2, 5, 9 })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), texture.getPixelAt (x % 256, y).getARGB())
                << x << "," << y;

    for (int x : { 0, 9, 291, 299 })
        EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), 0) << x;
    EXPECT_EQ (image.getPixelAt (100, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 10).getAlpha(), 0);
}

//==============================================================================
TEST (ChromeKnob, DrawsNothingBelowEightPixels)
{
    OrangeChromeLook look;
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);

    slider.setSize (14, 14); // area 10 x 10, side 7.4
    EXPECT_TRUE (isBlank (drawSlider (look, slider)));

    slider.setSize (15, 15); // side 8.14
    EXPECT_FALSE (isBlank (drawSlider (look, slider)));
}

TEST (ChromeKnob, PointerSitsAtTheValueAngleAndClamps)
{
    const KnobGeometry geometry (120.0f);
    const struct
    {
        float drawn;
        float shown;
    } cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 0.5f, 0.5f }, { 0.8f, 0.8f },
                  { 1.0f, 1.0f }, { 1.7f, 1.0f },   { -0.3f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drawn);
        const auto image = drawKnob (c.drawn, false, true);

        const auto pointer = geometry.onFace (c.shown, 0.66f);
        const auto opposite = geometry.onFace (c.shown, -0.66f); // across the face centre
        EXPECT_LT (luminance (pixelAt (image, pointer.x, pointer.y)), 0.25f);
        EXPECT_GT (luminance (pixelAt (image, opposite.x, opposite.y)), 0.6f);
    }

    // Out-of-range proportions draw exactly as the ends do.
    const auto top = drawKnob (1.0f, false, true);
    const auto beyond = drawKnob (1.7f, false, true);
    for (int y = 0; y < 120; y += 3)
        for (int x = 0; x < 120; x += 3)
            ASSERT_EQ (top.getPixelAt (x, y), beyond.getPixelAt (x, y));
}

TEST (ChromeKnob, ValueArcGrowsFromTheStartOrFromTheCentre)
{
    const KnobGeometry geometry (120.0f);
    const auto accentAt = [&] (const juce::Image& image, float proportion)
    {
        const auto p = geometry.onTrack (proportion);
        return isAccent (pixelAt (image, p.x, p.y));
    };

    // Unipolar at its minimum: no arc anywhere. Half way: the arc covers the first half of the travel.
    EXPECT_EQ (countAccentPixels (drawKnob (0.0f, false, true)), 0);
    const auto half = drawKnob (0.5f, false, true);
    EXPECT_TRUE (accentAt (half, 0.1f));
    EXPECT_TRUE (accentAt (half, 0.4f));
    EXPECT_FALSE (accentAt (half, 0.6f));
    EXPECT_FALSE (accentAt (half, 0.9f));

    // Bipolar at its centre: only the centre mark, solid grey on the track.
    const auto centred = drawKnob (0.5f, true, true);
    EXPECT_EQ (countAccentPixels (centred), 0);
    const auto mark = geometry.onTrack (0.5f);
    const auto markPixel = pixelAt (centred, mark.x, mark.y);
    EXPECT_EQ (markPixel.getAlpha(), 255);
    EXPECT_NEAR (markPixel.getRed(), 0x6b, 3);
    EXPECT_NEAR (markPixel.getBlue(), 0x78, 3);

    // Bipolar away from the centre: the arc runs between the centre and the pointer, either way.
    const auto above = drawKnob (0.8f, true, true);
    EXPECT_TRUE (accentAt (above, 0.7f));
    EXPECT_FALSE (accentAt (above, 0.3f));
    const auto below = drawKnob (0.2f, true, true);
    EXPECT_TRUE (accentAt (below, 0.3f));
    EXPECT_FALSE (accentAt (below, 0.7f));
    EXPECT_FALSE (accentAt (below, 0.1f));
}

TEST (ChromeKnob, DisabledKnobIsDimmerAndVeiled)
{
    const KnobGeometry geometry (120.0f);
    const auto enabled = drawKnob (0.5f, false, true);
    const auto disabled = drawKnob (0.5f, false, false);

    const auto arc = geometry.onTrack (0.25f);
    // The arc at 45 % (alpha 115) over the track at 45 % of 0.35 (alpha 40): 115 + 40 x (1 - 115 / 255) = 137.
    EXPECT_EQ (pixelAt (enabled, arc.x, arc.y).getAlpha(), 255);
    EXPECT_NEAR (pixelAt (disabled, arc.x, arc.y).getAlpha(), 137, 3);

    const auto track = geometry.onTrack (0.75f);
    EXPECT_NEAR (pixelAt (enabled, track.x, track.y).getAlpha(), 89, 4);
    EXPECT_NEAR (pixelAt (disabled, track.x, track.y).getAlpha(), 40, 4);

    // The pointer shows at half strength over the veil.
    const auto pointer = geometry.onFace (0.5f, 0.66f);
    EXPECT_GT (luminance (pixelAt (disabled, pointer.x, pointer.y)),
               luminance (pixelAt (enabled, pointer.x, pointer.y)) + 0.2f);
}

TEST (ChromeLook, RotarySliderTakesBipolarAndEnabledFromTheSlider)
{
    OrangeChromeLook look;
    juce::Component parent;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    parent.addAndMakeVisible (slider);
    slider.setSize (124, 124); // the knob area is 120 x 120 after the 2 px inset
    const auto rotary = slider.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, startAngle);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, endAngle);

    const KnobGeometry geometry (120.0f);
    const auto markAt = [&] (const juce::Image& image, float proportion)
    {
        const auto p = geometry.onTrack (proportion) + juce::Point<float> (2.0f, 2.0f);
        return pixelAt (image, p.x, p.y).getAlpha() == 255;
    };

    // A range around zero marks the position of 0, wherever it lies.
    slider.setRange (-24.0, 12.0);
    slider.setValue (0.0);
    auto image = drawSlider (look, slider);
    EXPECT_TRUE (markAt (image, 24.0f / 36.0f));
    EXPECT_EQ (countAccentPixels (image), 0);

    // A 0..1 range is bipolar only when the slider carries the property; then it is centred.
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0);
    EXPECT_FALSE (markAt (drawSlider (look, slider), 0.5f));
    slider.getProperties().set ("bipolar", true);
    slider.setValue (0.5);
    image = drawSlider (look, slider);
    EXPECT_TRUE (markAt (image, 0.5f));
    EXPECT_EQ (countAccentPixels (image), 0);

    // A disabled parent disables the knob's drawing too.
    slider.getProperties().remove ("bipolar");
    const auto arc = geometry.onTrack (0.25f) + juce::Point<float> (2.0f, 2.0f);
    EXPECT_EQ (pixelAt (drawSlider (look, slider), arc.x, arc.y).getAlpha(), 255);
    parent.setEnabled (false);
    EXPECT_NEAR (pixelAt (drawSlider (look, slider), arc.x, arc.y).getAlpha(), 137,
                 3); // dimmed arc over track
}

TEST (ChromeLook, LinearSliderFillsFromTheLeftOrTheCentre)
{
    OrangeChromeLook look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (102, 20);
    const auto draw = [&] (float pos)
    {
        auto image = blankImage (102, 20);
        juce::Graphics g (image);
        look.drawLinearSlider (g, 0, 0, 102, 20, pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        return image;
    };

    auto image = draw (76.0f);
    EXPECT_TRUE (isAccent (image.getPixelAt (20, 10)));
    EXPECT_TRUE (isAccent (image.getPixelAt (70, 10)));
    EXPECT_FALSE (isAccent (image.getPixelAt (85, 10)));

    slider.getProperties().set ("bipolar", true);
    image = draw (76.0f);
    EXPECT_FALSE (isAccent (image.getPixelAt (20, 10)));
    EXPECT_TRUE (isAccent (image.getPixelAt (60, 10)));
    image = draw (26.0f);
    EXPECT_TRUE (isAccent (image.getPixelAt (40, 10)));
    EXPECT_FALSE (isAccent (image.getPixelAt (60, 10)));
}

//==============================================================================
TEST (ChromeButton, SlotMarkFromTwentySixByThirtyPixels)
{
    const struct
    {
        float width, height;
        float markWidth; // 0: none
    } cases[] = {
        { 30.0f, 26.0f, 10.2f }, { 30.0f, 24.0f, 0.0f }, { 29.0f, 26.0f, 0.0f }, { 120.0f, 30.0f, 34.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto image = blankImage (static_cast<int> (c.width), static_cast<int> (c.height) + 3);
        {
            juce::Graphics g (image);
            drawChromeButton (g, { 0.0f, 0.0f, c.width, c.height }, false, false, false, 4.5f);
        }

        // Row 4 lies inside the mark (y 3.5 to 5.5); the face beside it, at x 6, shows the row's gradient.
        const auto face = static_cast<float> (image.getPixelAt (6, 4).getRed());
        float covered = 0.0f;
        for (int x = 6; x < image.getWidth() - 6; ++x)
        {
            const auto level = static_cast<float> (image.getPixelAt (x, 4).getRed());
            covered += juce::jlimit (0.0f, 1.0f, (level - face) / (static_cast<float> (0x55) - face));
        }
        EXPECT_NEAR (covered, c.markWidth, 0.6f);
    }
}

TEST (ChromeButton, PressedMovesTheFaceDownAndOnUsesTheAccent)
{
    const auto draw = [] (bool on, bool highlighted, bool pressed)
    {
        auto image = blankImage (44, 26);
        juce::Graphics g (image);
        drawChromeButton (g, { 2.0f, 2.0f, 40.0f, 20.0f }, on, highlighted, pressed, 4.5f);
        return image;
    };

    // Unpressed the face covers rows 2 to 21 and only the shadow shows below; pressed it reaches into row 22.
    const auto up = draw (false, false, false);
    const auto down = draw (false, false, true);
    EXPECT_EQ (up.getPixelAt (22, 2).getAlpha(), 255);
    EXPECT_LT (down.getPixelAt (22, 2).getAlpha(), 200);
    EXPECT_LT (up.getPixelAt (22, 22).getAlpha(), 150);
    EXPECT_GT (down.getPixelAt (22, 22).getAlpha(), 200);

    EXPECT_TRUE (
        testing_support::isNearColour (draw (true, false, false).getPixelAt (22, 12), palette::accent));
    EXPECT_TRUE (testing_support::isNearColour (draw (true, true, false).getPixelAt (22, 12),
                                                juce::Colour (0xffff792cu)));
    EXPECT_GT (luminance (draw (false, true, false).getPixelAt (22, 12)), luminance (up.getPixelAt (22, 12)));
}

TEST (ChromeLook, ToggleLedShowsTheState)
{
    OrangeChromeLook look;
    juce::ToggleButton button ("DIST");
    button.setSize (80, 20);
    const auto draw = [&]
    {
        auto image = blankImage (80, 20);
        juce::Graphics g (image);
        look.drawToggleButton (g, button, false, false);
        return image;
    };

    // W' = 78, H' = 18: the LED cell is 18 wide, the LED 12 across at (4, 4).
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (testing_support::isNearColour (draw().getPixelAt (10, 10), palette::ink));
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = draw();
    EXPECT_TRUE (testing_support::isNearColour (on.getPixelAt (10, 10), palette::accent));
    EXPECT_GT (on.getPixelAt (2, 10).getAlpha(), 0); // the glow reaches outside the LED
}

//==============================================================================
namespace
{
// One of everything the look draws, laid out on a plate the way the editor shows them.
class LookSheet : public juce::Component
{
public:
    LookSheet()
    {
        setLookAndFeel (&look);
        addAndMakeVisible (panel);

        const struct
        {
            double min, max, value;
            bool enabled;
        } knobs[] = { { 0, 1, 0, true },    { 0, 1, 0.3, true },  { 0, 1, 1, true },
                      { -18, 18, 0, true }, { -18, 18, 9, true }, { -18, 18, -12, true },
                      { -24, 12, 6, true }, { 0, 1, 0.6, false } };
        for (const auto& k : knobs)
        {
            auto* slider = sliders.add (
                new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            slider->setRange (k.min, k.max);
            slider->setValue (k.value);
            slider->setEnabled (k.enabled);
            addAndMakeVisible (slider);
        }

        for (int i = 0; i < 4; ++i)
        {
            auto* button = buttons.add (new juce::TextButton (i == 1 ? "ON" : "LOAD IR..."));
            button->setToggleState (i == 1, juce::dontSendNotification);
            addAndMakeVisible (button);
        }
        buttons[2]->setState (juce::Button::buttonOver);
        buttons[3]->setState (juce::Button::buttonDown);

        toggleOn.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggleOn);
        addAndMakeVisible (toggleOff);

        combo.addItemList ({ "Tube", "Overdrive", "Wavefold" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (combo);

        linear.setRange (0.0, 1.0);
        linear.setValue (0.7);
        addAndMakeVisible (linear);

        setSize (620, 300);
    }

    ~LookSheet() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xffe8eaed));
        fillBrushedTexture (g, getLocalBounds().toFloat(), 0.35f);
    }

    void resized() override
    {
        panel.setBounds (8, 8, 604, 284);
        for (int i = 0; i < sliders.size(); ++i)
            sliders[i]->setBounds (20 + i * 72, 40, 64, 62);
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds (20 + i * 120, 120, 110, 30);
        toggleOn.setBounds (20, 170, 100, 24);
        toggleOff.setBounds (130, 170, 100, 24);
        combo.setBounds (250, 170, 140, 26);
        linear.setBounds (410, 172, 180, 20);
    }

    OrangeChromeLook look;
    Panel panel { "Frequency Shifter" };
    juce::OwnedArray<juce::Slider> sliders;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::ToggleButton toggleOn { "REVERB" }, toggleOff { "DELAY" };
    juce::ComboBox combo;
    juce::Slider linear { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
};
} // namespace

// Paints one of every piece; with OSTREL_SNAPSHOT_DIR set it also writes look-sheet.png there.
TEST (LookSheetSnapshot, PaintsEveryPieceAndWritesThePngOnRequest)
{
    LookSheet sheet;
    const auto image = testing_support::renderComponent (sheet, 2.0f);
    ASSERT_EQ (image.getWidth(), 1240);
    EXPECT_GT (countAccentPixels (image), 500);

    const auto file = testing_support::saveSnapshot (image, "look-sheet");
    if (testing_support::snapshotDirectory() != juce::File())
    {
        EXPECT_TRUE (file.existsAsFile());
    }
}
