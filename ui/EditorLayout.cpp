#include "EditorLayout.h"

#include <algorithm>

namespace dvx::ui
{
namespace
{
constexpr int contentX = 8;
constexpr int contentY = 70;
constexpr int margin = 8;
constexpr int textLeft = 330;
constexpr int textReserve = 864; // the title on the left and the bar, knobs and button on the right

// Slot 0 is the lowest four bits, so nine slots need 36 bits and a 64-bit word. In 0x21, slot 0
// holds module 1 and slot 1 holds (0x21 >> 4) & 0xF = 2.
int moduleInSlot (std::uint64_t orderWord, int slot) noexcept
{
    return static_cast<int> ((orderWord >> (4 * slot)) & 0xF);
}
} // namespace

std::vector<juce::Rectangle<int>> flowLayout (int count, juce::Point<int> start, int width, int unit,
                                              int rowHeight)
{
    std::vector<juce::Rectangle<int>> bounds;
    // A negative count cast to size_t would be huge and make reserve throw; clamped, it gives an
    // empty result.
    bounds.reserve (static_cast<size_t> (std::max (count, 0)));

    auto x = start.x;
    auto y = start.y;
    for (int i = 0; i < count; ++i)
    {
        // A 356 px module panel gives width 340 and unit 64: the fifth control ends at 336, but
        // the sixth would end at 404 and wraps.
        if (x + unit > start.x + width + 1)
        {
            y += rowHeight + 4;
            x = start.x;
        }
        bounds.emplace_back (x, y, unit, rowHeight);
        x += unit + 4;
    }
    return bounds;
}

EditorLayout EditorLayout::compute (int W, int H, std::uint64_t orderWord,
                                    const std::array<int, numModules>& controlsPerModule, int motionCount,
                                    int duckCount)
{
    EditorLayout l;

    // Header, right part: Input and Output knobs, then "LOAD IR..." in what is left of 288 px.
    {
        auto x = W - 294;
        auto room = 288;
        for (auto* knob : { &l.inputKnob, &l.outputKnob })
        {
            const auto w = std::min (room, 64);
            *knob = { x, 2, w, 52 };
            x += w;
            room -= w;
        }
        l.loadIrButton = { x + 4, 14, std::max (room - 8, 0), 28 };
    }

    l.historyBar = { W - 522, 15, 214, 26 };

    const auto cw = std::max (W - 16, 0);
    const auto ch = std::max (H - 78, 0);
    l.content = { contentX, contentY, cw, ch };

    // Bottom strip, the gap above it, and the grid above that.
    const auto stripH = std::min (100, ch);
    const auto stripY = contentY + ch - stripH;
    l.strip = { contentX, stripY, cw, stripH };
    l.gridHeight = ch - stripH - std::min (margin, ch - stripH);

    // The chain buttons stand in a column at the strip's right end.
    const auto bw = std::min (150, cw);
    {
        const auto x = contentX + cw - bw;
        auto y = stripY;
        auto left = stripH;
        for (auto& button : l.chainButtons)
        {
            const auto h = std::min (30, left);
            button = { x, y, bw, h };
            const auto gap = std::min (5, left - h);
            y += h + gap;
            left -= h + gap;
        }
    }

    // MOTION and DUCK share the rest of the strip, 55 : 45.
    {
        auto rest = cw - bw;
        rest -= std::min (margin, rest);
        const auto motionW = std::min (rest, rest * 55 / 100);
        l.motionPanel = { contentX, stripY, motionW, stripH };
        const auto g = std::min (margin, rest - motionW);
        l.duckPanel = { contentX + motionW + g, stripY, rest - motionW - g, stripH };

        const auto flowPanel = [] (juce::Rectangle<int> p, int count)
        {
            return flowLayout (count, { p.getX() + 8, p.getY() + 28 }, std::max (p.getWidth() - 16, 0),
                               (p.getWidth() - 28) / 4, std::max (p.getHeight() - 36, 0));
        };
        l.motionControls = flowPanel (l.motionPanel, motionCount);
        l.duckControls = flowPanel (l.duckPanel, duckCount);
    }

    // The 3 x 3 grid in processing order: slot 0 top left, then along the row, row by row.
    const auto colW = (W - 32) / 3;
    const auto rowH = (l.gridHeight - 16) / 3;
    for (int slot = 0; slot < numModules; ++slot)
    {
        const auto m = moduleInSlot (orderWord, slot);
        if (m < 0 || m >= numModules)
            continue;

        const auto col = slot % 3;
        const auto row = slot / 3;
        auto& module = l.modules[static_cast<size_t> (m)];
        module.slot = slot;

        const juce::Rectangle<int> p (contentX + col * (colW + margin), contentY + row * (rowH + margin),
                                      colW, rowH);
        module.panel = p;
        module.handle = { p.getX() + 4, p.getY() + 1, colW - 100, 22 };
        module.onSwitch = { p.getRight() - 98, p.getY() + 1, 86, 20 };

        const auto n = std::max (controlsPerModule[static_cast<size_t> (m)] - 1, 0);
        const auto rows = n > 5 ? 2 : 1;
        const auto ctrlH = std::min (76, (p.getHeight() - 40) / rows);
        const auto unit = (p.getWidth() - 36) / 5;
        module.controls = flowLayout (n, { p.getX() + 8, p.getY() + 28 }, p.getWidth() - 16, unit, ctrlH);

        const auto roomTop =
            (module.controls.empty() ? p.getY() + 28 : module.controls.back().getBottom()) + 6;
        const auto roomHeight = std::min (36, std::max (p.getBottom() - 4 - roomTop, 0));
        module.underControls = { p.getX() + 8, roomTop, roomHeight > 0 ? 2 * unit + 4 : 0, roomHeight };
    }

    return l;
}

juce::Rectangle<int> infoLineArea (int width)
{
    return { textLeft, 8, std::max (width - textReserve, 0), 20 };
}
} // namespace dvx::ui
