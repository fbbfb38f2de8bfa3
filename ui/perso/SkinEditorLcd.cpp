// The emulated screen: rendering a composed LcdCanvas through its image
// cache, the display font, and the texts that shorten names and values for
// the screen.

#include "ui/perso/SkinEditor.h"

#include "VeldoBinaryData.h"
#include "machines/MachineCatalogue.h"

#include <cmath>

namespace veldo::ui::perso
{

namespace
{

// Shade 2 is ink and 1 is dim. Any other value gives the background colour, so a command with
// shade 0 erases what lies under it instead of being skipped.
juce::Colour shadeColour (int shade, juce::Colour ink, juce::Colour dim)
{
    if (shade == 2)
        return ink;
    if (shade == 1)
        return dim;
    return SkinEditor::displayBackground;
}

} // namespace

const juce::Colour SkinEditor::displayBackground { 0xfff3f3efu };
const juce::Colour SkinEditor::displayInk { 0xff1b1d1cu };
const juce::Colour SkinEditor::displayDim { 0xff6c706cu };
// The ink's RGB at alpha 0x18, about 9 percent, so the shadow darkens what is beneath it without
// hiding it.
const juce::Colour SkinEditor::displayShadow { 0x181b1d1cu };

// Can be null when the embedded data gives no typeface, so callers test it as displayFont does.
juce::Typeface::Ptr SkinEditor::displayTypeface()
{
    // Made once per process and kept until it ends.
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (VeldoBinaryData::jetbrainsmono700_ttf, (size_t) VeldoBinaryData::jetbrainsmono700_ttfSize);
    return face;
}

// Falls back to JUCE's default bold font at the same height, so text still appears without the
// embedded face.
juce::Font SkinEditor::displayFont (float height)
{
    if (auto face = displayTypeface())
        return juce::Font (face).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

// Renders the canvas into lcdImage at physical resolution and repaints that image only when
// something visible has changed. The area's position is not part of the comparison, because the
// picture is painted from a local origin of 0, 0: moving the screen reuses the image.
void SkinEditor::drawLcd (juce::Graphics& g, const LcdCanvas& canvas, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim, juce::Colour shadow)
{
    // Physical pixels per logical unit, kept at 0.25 or more so that the division by k below stays
    // finite. An area 200 wide at a factor of 1.5 gets an image 300 pixels wide.
    const float k = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::jmax (1, juce::roundToInt (area.getWidth() * k));
    const int h = juce::jmax (1, juce::roundToInt (area.getHeight() * k));
    auto signature = canvas.signature();

    // Everything that affects the picture must be compared here. A new drawing input that is left
    // out would leave a stale image on the screen.
    const bool reuse = lcdImage.isValid() && lcdImage.getWidth() == w && lcdImage.getHeight() == h && lcdInk == ink
        && lcdDim == dim && lcdShadow == shadow && lcdRaster == canvas.raster() && lcdSignature == signature;
    if (!reuse)
    {
        // Cleared to transparent. Cells of value 0 are never painted, so whatever the caller drew
        // behind the screen shows through them.
        lcdImage = juce::Image (juce::Image::ARGB, w, h, true);
        {
            // The inner block ends this Graphics before the image is drawn below. Its transform
            // lets both painters work in the area's logical units.
            juce::Graphics ig (lcdImage);
            ig.addTransform (juce::AffineTransform::scale (k));
            const juce::Rectangle<float> local (0.0f, 0.0f, area.getWidth(), area.getHeight());
            // The raster goes first, so commands lie on top of the cells.
            paintLcdRaster (canvas, ig, local, ink, dim, shadow);
            paintLcdCommands (ig, canvas, local, ink, dim);
        }
        // The key is stored only after painting. The signature is moved, so it must not be read
        // after this point.
        lcdRaster = canvas.raster();
        lcdSignature = std::move (signature);
        lcdInk = ink;
        lcdDim = dim;
        lcdShadow = shadow;
        ++lcdRenderCount;
    }

    // Scaling by 1 / k undoes the enlargement, which puts about one image pixel on each physical
    // pixel and keeps the edges sharp.
    g.drawImageTransformed (lcdImage, juce::AffineTransform::scale (1.0f / k).translated (area.getX(), area.getY()));
}

// Paints the cells in three passes, shadow, dim and ink, so that no shadow falls over a lit cell.
void SkinEditor::paintLcdRaster (const LcdCanvas& canvas, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim, juce::Colour shadow)
{
    const float cw = area.getWidth() / (float) LcdCanvas::width;
    const float ch = area.getHeight() / (float) LcdCanvas::height;

    // One rectangle per horizontal run of matching cells.
    auto runs = [&] (auto matches, float offset)
    {
        for (int row = 0; row < LcdCanvas::height; ++row)
        {
            int x = 0;
            while (x < LcdCanvas::width)
            {
                if (!matches (canvas.cell (x, row)))
                {
                    ++x;
                    continue;
                }
                // The run ends at the first cell that does not match or at the row's end. Matching
                // cells 3 to 6 give x0 = 3 and x = 7, one rectangle four cells wide.
                const int x0 = x;
                while (x < LcdCanvas::width && matches (canvas.cell (x, row)))
                    ++x;
                // The extra 0.2 covers hairline gaps between neighbouring rectangles. Joining
                // cells into runs also keeps the translucent shadow from doubling at each cell
                // border within a row.
                g.fillRect (area.getX() + (float) x0 * cw, area.getY() + (float) row * ch + offset, (float) (x - x0) * cw + 0.2f, ch + 0.2f);
            }
        }
    };

    // Any cell that is not 0 casts a shadow, shifted down by 0.8. A value other than 1 or 2 would
    // show its shadow alone.
    g.setColour (shadow);
    runs ([] (std::uint8_t c)
        { return c != 0; },
        0.8f);
    g.setColour (dim);
    runs ([] (std::uint8_t c)
        { return c == 1; },
        0.0f);
    g.setColour (ink);
    runs ([] (std::uint8_t c)
        { return c == 2; },
        0.0f);
}

// Draws the canvas's vector commands in list order, later ones over earlier ones. Positions and
// sizes are in cells and are scaled here to the area.
void SkinEditor::paintLcdCommands (juce::Graphics& g, const LcdCanvas& canvas, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim)
{
    if (canvas.commands().empty())
        return;
    const float cw = area.getWidth() / (float) LcdCanvas::width;
    const float ch = area.getHeight() / (float) LcdCanvas::height;
    // Stroke width for frames and needles, 0.735 of a cell's width: 2.94 units for cells 4 units
    // wide.
    const float t = cw * 0.42f * 1.75f;
    const float ax = area.getX(), ay = area.getY();

    for (const auto& c : canvas.commands())
    {
        // Relies on text being the last kind drawn here. A kind numbered after it needs this test
        // changed as well as a case below.
        if (c.kind > LcdCanvas::text)
            continue;
        auto colour = shadeColour (c.shade, ink, dim);
        g.setColour (colour);
        switch (c.kind)
        {
            case LcdCanvas::filledRect:
                g.fillRect (ax + c.x * cw, ay + c.y * ch, c.w * cw, c.h * ch);
                break;
            case LcdCanvas::frameRect:
                // The stroke is centred on the middle of the border cells, hence the half cell and
                // the w - 1. Ten cells of width 4 give an outer width of 2.94 + 36 = 38.94.
                g.drawRect (juce::Rectangle<float> (ax + (c.x + 0.5f) * cw - t / 2.0f, ay + (c.y + 0.5f) * ch - t / 2.0f,
                                juce::jmax (0.0f, t + (c.w - 1.0f) * cw), juce::jmax (0.0f, t + (c.h - 1.0f) * ch)),
                    t);
                break;
            case LcdCanvas::hLine:
            case LcdCanvas::vLine:
            {
                float d = cw * 1.75f * 0.42f;
                // A step above 1 is not drawn as dots: the line stays continuous but becomes
                // thinner and paler.
                if (c.step > 1)
                {
                    g.setColour (colour.withMultipliedAlpha (0.75f));
                    d = cw * 1.75f * 0.22f;
                }
                if (c.kind == LcdCanvas::hLine)
                    g.fillRect (ax + c.x * cw, ay + (c.y + 0.5f) * ch - d / 2.0f, c.w * cw, d);
                else
                    g.fillRect (ax + (c.x + 0.5f) * cw - d / 2.0f, ay + c.y * ch, d, c.h * ch);
                break;
            }
            case LcdCanvas::circle:
                // The radius is 4.6 cell widths on both axes, so the circle stays round even when
                // cells are not square. The command's own width and height are not used.
                g.drawEllipse (ax + (c.x + 0.5f) * cw - 4.6f * cw, ay + (c.y + 0.5f) * ch - 4.6f * cw, 9.2f * cw, 9.2f * cw, cw * 0.42f);
                break;
            case LcdCanvas::needle:
            {
                // Here w is an angle in radians, not a width. 0 points right and, as y grows
                // downwards, positive angles turn clockwise. The line runs from 0.6 to 3.9 cells
                // from the centre, which leaves the pivot open.
                const float cx = ax + (c.x + 0.5f) * cw, cy = ay + (c.y + 0.5f) * ch;
                juce::Path p;
                p.startNewSubPath (cx + std::cos (c.w) * 0.6f * cw, cy + std::sin (c.w) * 0.6f * ch);
                p.lineTo (cx + std::cos (c.w) * 3.9f * cw, cy + std::sin (c.w) * 3.9f * ch);
                g.strokePath (p, juce::PathStrokeType (t * 1.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                break;
            }
            case LcdCanvas::text:
            {
                // For text, h is a size factor, and 0 or less means the normal size.
                const float f = c.h > 0.0f ? c.h : 1.0f;
                float s = (c.scale < 2 ? 3.3f : 7.4f) * ch * 1.5f * f;
                auto font = displayFont (s / 0.73f);
                float tw = font.getStringWidthFloat (c.text);
                // A positive w limits the width to w - 1 cells. With w = 11 and cells 4 wide the
                // limit is 40, so text measuring 50 shrinks to 0.8 of its size. It is then
                // measured again, because the alignment below needs the final width.
                if (c.w > 0.0f && tw > (c.w - 1.0f) * cw && tw > 0.0f)
                {
                    s *= (c.w - 1.0f) * cw / tw;
                    font = displayFont (s / 0.73f);
                    tw = font.getStringWidthFloat (c.text);
                }
                float tx = ax + c.x * cw;
                // x is the text's left edge for 0, its middle for 1 and its right edge for any
                // other value.
                if (c.align == 1)
                    tx -= tw / 2.0f;
                else if (c.align != 0)
                    tx -= tw;
                // The baseline lies half of s below the text's middle, and that middle moves down
                // 2.5 rows for each unit of scale.
                const float ty = ay + ((float) c.scale * 2.5f + c.y) * ch + s / 2.0f;
                g.setFont (font);
                g.drawSingleLineText (c.text, juce::roundToInt (tx), juce::roundToInt (ty), juce::Justification::left);
                break;
            }
            default:
                break;
        }
    }
}

//==============================================================================
juce::String SkinEditor::shortDisplayName (const juce::String& name, int maxLength)
{
    // Other characters are dropped, not turned into spaces, so "Hi-Hat" becomes the single word
    // "HIHAT".
    auto s = name.toUpperCase().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").trim();
    maxLength = juce::jmax (0, maxLength);
    if (s.length() <= maxLength)
        return s;

    juce::StringArray words;
    words.addTokens (s, " ", "");
    words.removeEmptyStrings();
    if (words.size() >= 2)
    {
        // Several words become the first one's initial followed by as much of the rest as fits:
        // "Bass Drum" in 4 characters gives "BDRU".
        juce::String result = words[0].substring (0, 1);
        for (int i = 1; i < words.size() && result.length() < maxLength; ++i)
            result += words[i].substring (0, maxLength - result.length());
        return result;
    }

    auto word = words.isEmpty() ? s : words[0];
    // A single word loses vowels from its end, never its first letter, until it fits: "SNARE" in 3
    // gives "SNR". Going backwards keeps the indices still to be visited valid after a removal.
    for (int i = word.length() - 1; i >= 1 && word.length() > maxLength; --i)
        if (juce::String ("AEIOU").containsChar (word[i]))
            word = word.substring (0, i) + word.substring (i + 1);
    return word.substring (0, maxLength);
}

juce::String SkinEditor::numericValueText (const juce::String& text, int maxLength)
{
    auto t = text.trim();
    const int lastSpace = t.lastIndexOfChar (' ');
    // A last word without a digit is taken as a unit and dropped, so "12.5 dB" becomes "12.5".
    if (lastSpace > 0 && !t.substring (lastSpace + 1).containsAnyOf ("0123456789"))
        t = t.substring (0, lastSpace).trim();
    if (t.length() > maxLength)
    {
        const int dot = t.indexOfChar ('.');
        // Digits before the point are not cut off when the point lies at or past the limit:
        // "12345.6" in 4 gives "12345", longer than asked but not a different number. "1234.5" in
        // 5 is cut to "1234." and then loses its point.
        t = (dot < 0 || dot < maxLength) ? t.substring (0, maxLength) : t.substring (0, dot);
        if (t.endsWithChar ('.'))
            t = t.dropLastCharacters (1);
    }
    return t.toUpperCase();
}

juce::String SkinEditor::sampleCaption (const juce::String& name, double seconds)
{
    // Upper case comes first, so the J and Z replacements catch small letters too.
    auto t = name.upToFirstOccurrenceOf (".", false, false).toUpperCase().replaceCharacter ('_', ' ').replaceCharacter ('J', 'I').replaceCharacter ('Z', 'S');
    const auto n = juce::String (seconds, seconds < 10.0 ? 2 : 1) + "S";
    // Name, space and duration fill at most 20 characters with ordinary durations: "1.50S" takes 5
    // and leaves 14 for the name.
    return t.substring (0, juce::jmax (19 - n.length(), 1)).trimEnd() + " " + n;
}

// Gives choices, switches and texts with letters or a slash as they are, and shows most plain
// numbers on a 0 to 127 scale. An unbound knob or unknown parameter gives an empty text.
juce::String SkinEditor::parameterValueText (int knob, float value, int maxLength) const
{
    const auto id = processor.knobParamIdForSelectedTrack (knob);
    auto* param = id.isEmpty() ? nullptr : processor.parameterTree.getParameter (id);
    if (param == nullptr)
        return {};
    // A separate unit word is already gone here, so a number with a unit does not pass for text in
    // the test below.
    const auto s = numericValueText (param->getText (value, 4), maxLength);
    if (dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr || dynamic_cast<juce::AudioParameterBool*> (param) != nullptr
        || s.isEmpty() || s.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ/"))
        return s;

    const auto binding = processor.getKnobBinding (knob);
    // Only lock ids 0 to 7 without a literal id or suffix are looked up among the machine's own
    // parameters.
    if (binding.lockId >= 0 && binding.lockId < 8 && binding.literalId.isEmpty() && binding.suffix.isEmpty())
    {
        const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
        const int machine = processor.trackMachine[(size_t) track].load();
        if (machine >= 0 && machine < veldo::machineCount())
        {
            const auto& info = veldo::machineDef (machine).info;
            if (binding.lockId < info.count)
            {
                const auto unit = info.params[(size_t) binding.lockId].unit;
                // These units keep their real number, since a 0 to 127 position would hide the
                // value that counts.
                if (unit == veldo::ParamUnit::Integer || unit == veldo::ParamUnit::FmRatio)
                    return s;
            }
        }
    }
    // The value is the normalised position: 0.25 gives 31.75, shown as 32.
    return juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * 127.0f));
}

} // namespace veldo::ui::perso
