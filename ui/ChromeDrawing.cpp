/*
 * Paints the knob and the button with plain juce::Graphics calls and generates the brushed grain
 * laid over flat surfaces. Both painters work from back to front, so the order of the fills
 * decides what stays visible, and neither restores the context's colour afterwards. The grain runs
 * from GrainRandom through makeBrushedTexture() into the image brushedTexture() keeps, which
 * fillBrushedTexture() then tiles. That image is the only state kept between calls.
 */
#include "ChromeDrawing.h"

#include "Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace dvx::ui
{
namespace
{
juce::Path arcPath (float cx, float cy, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return arc;
}

void fillCircle (juce::Graphics& g, float centreX, float centreY, float diameter)
{
    g.fillEllipse (centreX - diameter * 0.5f, centreY - diameter * 0.5f, diameter, diameter);
}

// The grain's pseudo-random source: a 48-bit linear congruential generator, one draw a uniform in [0, 1).
class GrainRandom
{
public:
    explicit GrainRandom (std::uint64_t seed) noexcept
        : state (seed & mask)
    {
    }

    float next() noexcept
    {
        // The mask is the modulus 2^48. The output takes the upper 32 of the 48 bits, since the
        // low bits of such a generator repeat with short periods.
        state = (state * 0x5DEECE66DULL + 11ULL) & mask;
        const auto bits = static_cast<std::uint32_t> (state >> 16);
        const auto u = static_cast<float> (bits) * 2.3283064365386963e-10f; // 2^-32
        // A float can't hold 4294967295 and rounds it to 2^32, which would give exactly 1.0; the
        // cap keeps the result below 1.
        return std::min (u, 0.99999988f);
    }

private:
    static constexpr std::uint64_t mask = (1ULL << 48) - 1ULL;
    std::uint64_t state;
};
} // namespace

void drawChromeKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, float startAngle,
                     float endAngle, const KnobStyle& style)
{
    using namespace palette;

    // The knob takes the shorter side, so it stays round in any area. A 60 x 60 area at factor
    // 0.74 gives side 44.4, R 22.2 and an arc radius of 21.2.
    const auto side = std::min (area.getWidth(), area.getHeight()) * style.sizeFactor;
    if (side < 8.0f)
        return;

    const auto cx = area.getX() + area.getWidth() * 0.5f;
    const auto cy = area.getY() + area.getHeight() * 0.5f;
    const auto R = side * 0.5f;
    const auto arcR = R - 1.0f;
    const auto stroke = std::max (R * 0.07f, 1.6f);

    const auto valueAngle = startAngle + std::clamp (proportion, 0.0f, 1.0f) * (endAngle - startAngle);
    // A bipolar arc grows from the anchor in either direction. With angles -2.4 to 2.4, centre 0.5
    // and proportion 0.25, the value angle is -1.2 and the anchor 0, so the arc runs from -1.2 to
    // 0; the min and max below put the ends in rising order.
    const auto anchor =
        style.bipolar ? startAngle + (endAngle - startAngle) * style.bipolarCentre : startAngle;
    const auto arcFrom = std::min (valueAngle, anchor);
    const auto arcTo = std::max (valueAngle, anchor);
    const auto dim = style.enabled ? 1.0f : 0.45f;

    const juce::PathStrokeType arcStroke (stroke, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);

    g.setColour (withAlphaFrom (juce::Colour (0xff9aa0a7), dim * 0.35f));
    g.strokePath (arcPath (cx, cy, arcR, startAngle, endAngle), arcStroke);

    // At the anchor the arc has no length, so the value colour is left out altogether.
    if (arcTo - arcFrom > 0.001f)
    {
        // Scales the arc colour's own alpha instead of replacing it: an opaque colour on a
        // disabled knob gets 255 * 0.45 = 114.75, rounded to 115.
        const auto alpha =
            std::min (255.0f, std::nearbyint (static_cast<float> (style.arcColour.getAlpha()) * dim));
        g.setColour (style.arcColour.withAlpha (static_cast<juce::uint8> (alpha)));
        g.strokePath (arcPath (cx, cy, arcR, arcFrom, arcTo), arcStroke);
    }

    if (style.bipolar)
    {
        g.setColour (withAlphaFrom (juce::Colour (0xff6b7178), dim));
        // Angles run clockwise from twelve o'clock while y grows downwards, hence sine for x and
        // minus cosine for y.
        fillCircle (g, cx + std::sin (anchor) * arcR, cy - std::cos (anchor) * arcR, stroke * 1.4f);
    }

    // The body: a short cylinder seen slightly from above, its face a disc of radius B.
    const auto B = R * 0.74f;
    const auto cap = B * 0.22f;
    const auto D = 2.0f * B;
    const auto faceX = cx - B;
    // Raised by half the cap, so that face and side together, D + cap high, are centred on cy.
    const auto faceY = cy - B - cap * 0.5f;

    g.setColour (withAlphaFrom (black, dim * 0.07f));
    // Three overlapping discs, the largest first, build a soft shadow: the outer edge gets one
    // layer of black and the middle all three. The growing offsets push it to the right and down,
    // and the body then covers most of it.
    for (int n = 3; n >= 1; --n)
    {
        const auto k = static_cast<float> (n);
        const auto size = D + 0.06f * B * k;
        g.fillEllipse (faceX + 0.02f * B * k, faceY + cap + 0.04f * B * k, size, size);
    }

    juce::Path sidePath;
    sidePath.addEllipse (faceX, faceY + cap, D, D);
    // Bridges the widest row of the face and the widest row of the lower disc, so the cylinder's
    // sides are straight.
    sidePath.addRectangle (faceX, faceY + B, D, cap);
    juce::ColourGradient sideFill (juce::Colour (0xffc9cdd2), faceX, faceY, juce::Colour (0xff7d838a),
                                   faceX + D, faceY, false);
    sideFill.addColour (0.35, juce::Colour (0xffb3b8be));
    g.setGradientFill (sideFill);
    g.fillPath (sidePath);

    const auto outlineSize = std::max (D - 0.6f, 0.0f);
    g.setColour (withAlphaFrom (black, dim * 0.25f));
    g.drawEllipse (faceX + 0.3f, faceY + cap + 0.3f, outlineSize, outlineSize, 0.8f);

    juce::ColourGradient faceFill (juce::Colour (0xfff3f4f6), faceX + 0.3f * B, faceY + 0.2f * B,
                                   juce::Colour (0xffbfc4c9), faceX + D, faceY + D, true);
    faceFill.addColour (0.6, juce::Colour (0xffdadde1));
    g.setGradientFill (faceFill);
    g.fillEllipse (faceX, faceY, D, D);

    const auto fx = faceX + B;
    const auto fy = faceY + B;
    const auto step = std::max (B * 0.09f, 1.5f);
    g.setColour (black.withAlpha (static_cast<juce::uint8> (9)));
    // Faint turning marks, from 0.25 B up to but not including 0.95 B. For B = 16.4 the step is
    // 1.5 and the radii run from 4.1 to 14.6, eight rings; the minimum step gives small knobs
    // fewer. The loop ends because the step is positive.
    for (int k = 0;; ++k)
    {
        const auto r = 0.25f * B + static_cast<float> (k) * step;
        if (r >= 0.95f * B)
            break;
        g.drawEllipse (fx - r, fy - r, 2.0f * r, 2.0f * r, 0.6f);
    }

    const auto rimSize = std::max (D - 1.0f, 0.0f);
    g.setGradientFill (juce::ColourGradient (withAlphaFrom (white, dim * 0.95f), faceX, faceY,
                                             withAlphaFrom (juce::Colour (0xff8d939a), dim), faceX + D,
                                             faceY + D, false));
    g.drawEllipse (faceX + 0.5f, faceY + 0.5f, rimSize, rimSize, std::max (B * 0.045f, 0.9f));

    // The veil goes on before the pointer dot, which fades through its own alpha instead.
    if (! style.enabled)
    {
        g.setColour (juce::Colour (0x80d6d9dd));
        g.fillEllipse (faceX, faceY, D, D);
    }

    const auto dot = std::max (B * 0.2f, 2.6f);
    // The pointer turns about the face's centre (fx, fy), which lies half a cap above cy. The
    // white copy drawn 0.6 px lower shows as a light edge under the dark dot.
    const auto px = fx + std::sin (valueAngle) * 0.66f * B;
    const auto py = fy - std::cos (valueAngle) * 0.66f * B;
    g.setColour (white.withAlpha (static_cast<juce::uint8> (178)));
    fillCircle (g, px, py + 0.6f, dot);
    g.setColour (juce::Colour (0xff2a2d31).withAlpha (static_cast<juce::uint8> (style.enabled ? 255 : 128)));
    fillCircle (g, px, py, dot);
}

juce::Colour lightenedForHover (juce::Colour colour) noexcept
{
    // Channel 100 becomes 255 - 155 * 0.89285713 = 116.6, stored as 116; 255 stays 255, so no
    // channel can overflow.
    const auto lift = [] (juce::uint8 c)
    { return static_cast<juce::uint8> (255.0f - static_cast<float> (255 - c) * 0.89285713f); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()),
                         colour.getAlpha());
}

void drawChromeButton (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                       bool pressed, float cornerRadius)
{
    using namespace palette;

    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Radii under 3 are raised to 3, and larger ones stop at half the height: 20 on a button 24
    // high becomes 12.
    const auto corner = cornerRadius < 3.0f ? 3.0f : std::min (h * 0.5f, cornerRadius);
    const auto press = pressed ? 0.8f : 0.0f;

    g.setColour (black.withAlpha (static_cast<juce::uint8> (46)));
    // Pressing moves the face down 0.8 and the shadow up 0.48, so the gap between them closes from
    // 1.4 to 0.12 px.
    g.fillRoundedRectangle (x, y + 1.4f - press * 0.6f, w, h, corner);

    const auto top = y + press;
    juce::Path face;
    face.addRoundedRectangle (x, top, w, h, corner);
    const juce::PathStrokeType edge (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    if (on)
    {
        g.setColour (highlighted ? lightenedForHover (accent) : accent);
        g.fillPath (face);
        g.setColour (juce::Colour (0xffd5520a));
        g.strokePath (face, edge);
        // An on button ends here; the top light line and the grip mark below belong to the off
        // state.
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff26282c), x, top, juce::Colour (0xff17181b), x,
                                             top + h, false));
    g.fillPath (face);

    if (highlighted)
    {
        g.setColour (white.withAlpha (static_cast<juce::uint8> (18)));
        g.fillPath (face);
    }

    // Skipped when the two corners leave no straight edge between them.
    if (x + w - corner > x + corner)
    {
        g.setColour (white.withAlpha (static_cast<juce::uint8> (26)));
        // Truncating keeps the line on a whole pixel row: with y = 4 it sits at 5 both at rest
        // (top 4) and pressed (top 4.8).
        g.fillRect (x + corner, std::trunc (top) + 1.0f, w - 2.0f * corner, 1.0f);
    }

    g.setColour (black.withAlpha (static_cast<juce::uint8> (153)));
    g.strokePath (face, edge);

    if (h >= 26.0f && w >= 30.0f)
    {
        const auto m = std::min (34.0f, w * 0.34f);
        g.setColour (juce::Colour (0xff55595f));
        g.fillRoundedRectangle (x + w * 0.5f - m * 0.5f, top + 3.5f, m, 2.0f, 1.0f);
    }
}

juce::Image makeBrushedTexture()
{
    constexpr int size = 256;
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The fixed seed makes every build give the same grain. Each row uses 513 draws, one for its
    // offset and 512 for the streak, so adding or reordering draws changes the whole image.
    GrainRandom random (0x5EED);
    std::array<float, size> streak {};

    for (int y = 0; y < size; ++y)
    {
        const auto rowOffset = (random.next() - 0.5f) * 0.9f;

        // A long one-pole smoothing of white noise; the first half settles it, the second half is kept.
        float s = 0.0f;
        for (int j = 0; j < 2 * size; ++j)
        {
            // Each value keeps 93% of the one before, so neighbours along x resemble each other
            // while rows are independent, which gives horizontal streaks.
            s = (random.next() - 0.5f) * 0.07f + s * 0.93f;
            if (j >= size)
                streak[static_cast<size_t> (j - size)] = s;
        }

        for (int x = 0; x < size; ++x)
        {
            // The smoothed value stays within 0.5 either way, so after scaling and the offset the
            // sum could pass 1 without the clamp. The sign picks a white or black pixel: 0.5 asks
            // for white at 0.0275, -0.5 for black at 0.035.
            const auto v = std::clamp (streak[static_cast<size_t> (x)] * 6.0f + rowOffset, -1.0f, 1.0f);
            const auto colour = v > 0.0f ? palette::withAlphaFrom (palette::white, v * 0.055f)
                                         : palette::withAlphaFrom (palette::black, -v * 0.07f);
            pixels.setPixelColour (x, y, colour);
        }
    }

    return image;
}

const juce::Image& brushedTexture()
{
    static const juce::Image texture = makeBrushedTexture();
    return texture;
}

void fillBrushedTexture (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    // Puts the caller's clip and fill back on return; without it later drawing would be cut to
    // this area.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    // The fixed origin makes overlapping or adjoining areas painted in one context share the same
    // grain without a seam.
    g.setTiledImageFill (brushedTexture(), 0, 0, opacity);
    g.fillRect (area);
}
} // namespace dvx::ui
