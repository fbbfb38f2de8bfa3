#pragma once

// The printed legends that light up: where each is printed on the skin, in
// frame units, and how far beside it (dx) the skin shows blank plate, which
// the panel copies over the print before it draws the lit text. Plain data
// without JUCE: the skin painter prints these legends exactly in their
// rectangles and leaves their blank patches untouched.

#include <array>

namespace veldo::ui::perso
{

struct LitLegend
{
    const char* element;
    const char* legend;
    int x, y, w, h;
    int dx;

    /** The blank patch copied over the legend: (x + dx - 3, y - 1, w + 6, h + 2). */
    constexpr int patchX() const noexcept { return x + dx - 3; }
    constexpr int patchY() const noexcept { return y - 1; }
    constexpr int patchW() const noexcept { return w + 6; }
    constexpr int patchH() const noexcept { return h + 2; }
};

inline constexpr std::array<LitLegend, 14> litLegends { {
    { "functionBtn", "FUNCTION", 61, 393, 66, 11, 128 },
    { "muteBtn", "MUTE", 1222, 637, 36, 12, 62 },
    { "accentBtn", "ACCENT", 1330, 541, 54, 12, 180 },
    { "swingBtn", "SWING", 1454, 541, 43, 12, -56 },
    { "slideBtn", "SLIDE", 1571, 541, 36, 12, -50 },
    { "keyBtn", "KEY", 1462, 635, 26, 12, 34 },
    { "patA", "A", 84, 684, 9, 11, -18 },
    { "patB", "B", 173, 684, 8, 11, -16 },
    { "patC", "C", 265, 683, 9, 12, -18 },
    { "patD", "D", 354, 683, 9, 12, -18 },
    { "patE", "E", 445, 683, 7, 12, -16 },
    { "patF", "F", 536, 683, 7, 12, -16 },
    { "patG", "G", 625, 683, 9, 12, -18 },
    { "patH", "H", 716, 683, 9, 12, -18 },
} };

} // namespace veldo::ui::perso
