/*
 * Records a page as an ordered list of commands in cell units, without painting it. The shape
 * calls go through add(), the text calls add their remaining fields to the entry just appended,
 * and the list keeps call order because later commands paint over earlier ones. The raster is
 * separate state that setCell() writes directly and signature() does not cover.
 */
#include "ui/perso/LcdCanvas.h"

namespace veldo::ui::perso
{

void LcdCanvas::add (std::uint8_t kind, float x, float y, float w, float h, int shade, int step)
{
    Command c;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.shade = (std::uint8_t) shade;
    c.step = step;
    list.push_back (std::move (c));
}

void LcdCanvas::fillRect (int x, int y, int w, int h, int shade) { add (filledRect, (float) x, (float) y, (float) w, (float) h, shade); }

void LcdCanvas::drawFrame (int x, int y, int w, int h, int shade) { add (frameRect, (float) x, (float) y, (float) w, (float) h, shade); }

void LcdCanvas::drawHLine (int x, int y, int length, int shade, int step) { add (hLine, (float) x, (float) y, (float) length, 1.0f, shade, step); }

void LcdCanvas::drawVLine (int x, int y, int length, int shade, int step) { add (vLine, (float) x, (float) y, 1.0f, (float) length, shade, step); }

void LcdCanvas::drawCircle (int cx, int cy, int shade) { add (circle, (float) cx, (float) cy, 0.0f, 0.0f, shade); }

void LcdCanvas::drawNeedle (int cx, int cy, float angle, int shade) { add (needle, (float) cx, (float) cy, angle, 0.0f, shade); }

void LcdCanvas::drawText (int x, int y, const juce::String& words, int shade, int scale, float heightFactor)
{
    if (words.isEmpty())
        return;
    // A factor of 1 is stored as 0, the command's mark for normal height. The lines below rely on
    // add() having just appended this entry, since back() would otherwise change another command.
    add (LcdCanvas::text, (float) x, (float) y, 0.0f, heightFactor == 1.0f ? 0.0f : heightFactor, shade);
    list.back().text = words;
    list.back().scale = scale;
}

void LcdCanvas::drawTextInBox (int y, const juce::String& words, int shade, int boxX, int boxW, int align, int scale)
{
    if (words.isEmpty())
        return;
    // The anchor follows the alignment: a box at 10 that is 40 wide gives x 10, 30 or 50 for left,
    // centre or right.
    const int x = align == 0 ? boxX : (align == 1 ? boxX + boxW / 2 : boxX + boxW);
    add (LcdCanvas::text, (float) x, (float) y, (float) boxW, 0.0f, shade);
    list.back().text = words;
    list.back().scale = scale;
    list.back().align = (std::uint8_t) align;
}

void LcdCanvas::setCell (int x, int y, std::uint8_t shade) noexcept
{
    // Both axes need their own test: x = 128 in row 0 would otherwise land on cell 0 of row 1.
    if (x >= 0 && x < width && y >= 0 && y < height)
        cells[(size_t) (y * width + x)] = shade;
}

std::uint8_t LcdCanvas::cell (int x, int y) const noexcept
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        return cells[(size_t) (y * width + x)];
    return 0;
}

juce::String LcdCanvas::signature() const
{
    juce::String s;
    s.preallocateBytes (list.size() * 40);
    for (const auto& c : list)
    {
        s << (int) c.kind << "," << c.x << "," << c.y << "," << c.w << "," << c.h << "," << (int) c.shade << ","
          << c.step << "," << c.scale << "," << (int) c.align << ":" << c.text << "\n";
    }
    return s;
}

} // namespace veldo::ui::perso
