#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace veldo::ui::perso
{

/** The screen's main page as it is composed, apart from how it is rendered: a
    128 x 64 grid of cells with a raster of shades (written directly, by the
    sample waveform) and an ordered list of drawing commands in cell units,
    which the renderer paints over the raster with vector graphics and the
    display font. Shades: 2 ink, 1 dim ink, 0 the screen's background (a
    command in shade 0 cuts out of a filled bar; a raster cell of 0 is empty). */
class LcdCanvas
{
public:
    static constexpr int width = 128;
    static constexpr int height = 64;

    enum Kind : std::uint8_t
    {
        filledRect = 0,
        frameRect = 1,
        hLine = 2,
        vLine = 3,
        circle = 4,
        needle = 5,
        text = 6
    };

    struct Command
    {
        std::uint8_t kind = filledRect;
        /** Cells. Rectangles: position and size; lines: position and length
            (w for a horizontal one, h for a vertical one); circle and needle:
            the centre cell, w being the needle's angle in radians; text: the
            anchor cell (y the top row), w the width limit (0 = none), h the
            height factor (0 = 1). */
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        std::uint8_t shade = 2;
        std::int32_t step = 1; ///< 1 solid, 2 or more dotted
        juce::String text;
        std::int32_t scale = 1; ///< text size class: 1 small, 2 large
        std::uint8_t align = 0; ///< 0 left, 1 centre, 2 right
    };

    void fillRect (int x, int y, int w, int h, int shade);
    void drawFrame (int x, int y, int w, int h, int shade);
    void drawHLine (int x, int y, int length, int shade, int step = 1);
    void drawVLine (int x, int y, int length, int shade, int step = 1);
    void drawText (int x, int y, const juce::String& text, int shade, int scale, float heightFactor = 1.0f);
    void drawTextInBox (int y, const juce::String& text, int shade, int boxX, int boxW, int align, int scale);
    /** Circle around a centre cell and a needle from it at an angle in radians. */
    void drawCircle (int cx, int cy, int shade);
    void drawNeedle (int cx, int cy, float angle, int shade);

    /** Raster cell (x, y); writes outside the grid are ignored, reads give 0. */
    void setCell (int x, int y, std::uint8_t shade) noexcept;
    std::uint8_t cell (int x, int y) const noexcept;

    const std::vector<Command>& commands() const noexcept { return list; }
    const std::array<std::uint8_t, width * height>& raster() const noexcept { return cells; }

    /** A text that equal command lists share and different ones do not. */
    juce::String signature() const;

private:
    void add (std::uint8_t kind, float x, float y, float w, float h, int shade, int step = 1);

    std::array<std::uint8_t, width * height> cells {};
    std::vector<Command> list;
};

} // namespace veldo::ui::perso
