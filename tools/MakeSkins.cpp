// Paints the two panel skins, light ("panel_p2_clair.png") and dark
// ("panel_p2_sombre.png"), from the panel's own layout table: the plate, caps
// on the buttons, pads and step keys, knob bodies, LED sockets, the screen's
// bezel and the printed legends. The legends that light up are printed exactly
// in their rectangles, and the blank patches the panel copies over them are
// checked to be bare plate.
//
// A build tool without JUCE and without the core library: libpng writes the
// images, FreeType draws the letters.
//
// Usage: veldo_make_skins <output folder> <bold sans-serif .ttf>

#include "ui/perso/LitLegend.h"
#include "ui/perso/SkinElement.h"
#include "ui/perso/TrackDef.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace veldo::ui::perso;

// Painters work in frame units and multiply by this only when they reach pixels. Line widths and
// radii given in units therefore scale with the picture.
constexpr float kScale = (float) kSkinPixelsPerUnit;
constexpr float kPi = 3.14159265358979f;

// Channels run from 0 to 1 and stay floats until writePng rounds them, so the many layers blended
// over each other do not add up rounding errors.
struct Rgb
{
    float r, g, b;
};

// Splits 0xRRGGBB into its channels. For example, 0x333438 gives a red of 0x33 = 51, and 51 / 255
// = 0.2.
Rgb hex (unsigned value)
{
    return { (float) ((value >> 16) & 0xff) / 255.0f, (float) ((value >> 8) & 0xff) / 255.0f, (float) (value & 0xff) / 255.0f };
}

// The clamp lets callers pass a position outside their gradient, which then takes the nearer end
// colour.
Rgb mix (Rgb a, Rgb b, float t)
{
    t = std::clamp (t, 0.0f, 1.0f);
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

// The sign picks the direction: 0.25 goes a quarter of the way to white, -0.2 a fifth of the way
// to black, and 0 leaves the colour as it is.
Rgb shade (Rgb c, float amount)
{
    return amount >= 0.0f ? mix (c, hex (0xffffff), amount) : mix (c, hex (0x000000), -amount);
}

/** The colours of one skin. */
struct Theme
{
    // Both theme functions fill these fields by position. The colours all have one type, so a
    // field added or moved here without the same change in both lists shifts the later colours,
    // and the compiler accepts it.
    Rgb plateTop, plateBottom, plateEdge;
    Rgb ink, inkDim;
    Rgb capTop, capBottom, capEdge;
    Rgb padTop, padBottom;
    Rgb stepA, stepB, stepEdge;
    Rgb knobSkirt, knobBody, knobCap;
    Rgb socket, rule;
    // The strength of the shadows, passed as their alpha.
    float shadow;
};

Theme darkTheme()
{
    return { hex (0x333438), hex (0x26272a), hex (0x16171a), hex (0xd9d5cb), hex (0x8f8c85),
        hex (0x505257), hex (0x3b3d41), hex (0x17181b), hex (0x5d5f64), hex (0x47494d),
        hex (0xdedbd3), hex (0xb3b0a8), hex (0x141517), hex (0x161719), hex (0x45474c),
        hex (0x34363a), hex (0x0c0c0e), hex (0x55575c), 0.55f };
}

// Ink and plate swap brightness against the dark skin, and shadows are weaker, 0.32 against 0.55.
// The two step-key colours are much further apart here: near white and dark grey.
Theme lightTheme()
{
    return { hex (0xe2e0d9), hex (0xd2cfc7), hex (0x9d9a92), hex (0x26272a), hex (0x6e6c66),
        hex (0xf3f1ec), hex (0xd8d5cd), hex (0x9a978f), hex (0xebe8e1), hex (0xd5d2ca),
        hex (0xf7f5f0), hex (0x4a4c51), hex (0x8c8981), hex (0x2a2b2e), hex (0x4f5156),
        hex (0x3c3e42), hex (0x3a3b3e), hex (0xa9a69e), 0.32f };
}

//==============================================================================
/** An RGB image in floats, addressed in frame units. */
struct Canvas
{
    int width = kSkinWidth;
    int height = kSkinHeight;
    // Pixels lie row by row from the top. They start black, and paintPlate overwrites each of them
    // before anything is blended.
    std::vector<Rgb> pixels = std::vector<Rgb> ((size_t) (kSkinWidth * kSkinHeight));

    // Lays a colour over the pixel. Positions off the canvas and alphas of zero or less are
    // ignored, so shapes may hang over the border, and an alpha above 1 counts as 1.
    void blend (int px, int py, Rgb c, float alpha)
    {
        if (px < 0 || py < 0 || px >= width || py >= height || alpha <= 0.0f)
            return;
        auto& p = pixels[(size_t) (py * width + px)];
        p = mix (p, c, std::min (alpha, 1.0f));
    }

    /** Runs paint for every pixel whose centre lies in the frame rectangle,
        with the centre in frame units. */
    void forEach (float x, float y, float w, float h, const std::function<void (int, int, float, float)>& paint)
    {
        // Rounding outwards takes in pixels that the rectangle only partly covers, which soft
        // edges need. The limits to the canvas leave an empty range for a rectangle wholly
        // outside.
        const int x0 = std::max (0, (int) std::floor (x * kScale));
        const int y0 = std::max (0, (int) std::floor (y * kScale));
        const int x1 = std::min (width, (int) std::ceil ((x + w) * kScale));
        const int y1 = std::min (height, (int) std::ceil ((y + h) * kScale));
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                paint (px, py, ((float) px + 0.5f) / kScale, ((float) py + 0.5f) / kScale);
    }
};

// The distance to the outline in frame units, negative inside. The point is folded into one
// quadrant about the centre and measured against the box left when the corner radius is taken off.
// For a 10 by 10 square at the origin with r = 2, (5, 5) gives -5 and (12, 5) gives 2.
float roundRectDistance (float px, float py, float x, float y, float w, float h, float r)
{
    // The radius may not exceed half the shorter side, or the inner box would get a negative size.
    // At exactly half, the ends become round.
    r = std::min ({ r, w * 0.5f, h * 0.5f });
    const float qx = std::abs (px - (x + w * 0.5f)) - (w * 0.5f - r);
    const float qy = std::abs (py - (y + h * 0.5f)) - (h * 0.5f - r);
    const float ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    // The root counts outside the inner box and the second term inside it. Taking off r then moves
    // the zero line out to the rounded outline.
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - r;
}

// The distance to a line with round ends. The point is projected onto the segment, and the clamp
// keeps the nearest place between the ends. The ends must differ, since their squared distance is
// the divisor.
float segmentDistance (float px, float py, float ax, float ay, float bx, float by, float radius)
{
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp (((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt (dx * dx + dy * dy) - radius;
}

/** Anti-aliased coverage of a signed distance in frame units (one pixel wide). */
float coverage (float distance)
{
    // A pixel centre right on the outline gets 0.5. Half a pixel further in gives 1 and half a
    // pixel further out gives 0, so the ramp is one pixel wide at whatever scale is set.
    return std::clamp (0.5f - distance * kScale, 0.0f, 1.0f);
}

using ColourAt = std::function<Rgb (float, float)>;

ColourAt flat (Rgb c)
{
    return [c] (float, float)
    { return c; };
}

ColourAt vertical (Rgb top, Rgb bottom, float y, float h)
{
    // Captured by value, because the function returned is used after these parameters are gone.
    // Rows above or below the span take the end colours through the clamp in mix.
    return [=] (float, float py)
    { return mix (top, bottom, (py - y) / h); };
}

void fillRoundRect (Canvas& canvas, float x, float y, float w, float h, float r, const ColourAt& colour, float alpha = 1.0f)
{
    // The extra unit on each side leaves room for the soft edge, whose outer half lies beyond the
    // shape.
    canvas.forEach (x - 1, y - 1, w + 2, h + 2, [&] (int px, int py, float fx, float fy)
        { canvas.blend (px, py, colour (fx, fy), alpha * coverage (roundRectDistance (fx, fy, x, y, w, h, r))); });
}

void strokeRoundRect (Canvas& canvas, float x, float y, float w, float h, float r, float thickness, Rgb colour, float alpha)
{
    canvas.forEach (x - thickness - 1, y - thickness - 1, w + 2 * thickness + 2, h + 2 * thickness + 2, [&] (int px, int py, float fx, float fy)
        {
            // The absolute value measures from the outline to either side, so the line is centred
            // on it: a thickness of 4 reaches 2 units out and 2 units in.
            const float d = std::abs (roundRectDistance (fx, fy, x, y, w, h, r)) - thickness * 0.5f;
            canvas.blend (px, py, colour, alpha * coverage (d)); });
}

void fillCircle (Canvas& canvas, float cx, float cy, float radius, const ColourAt& colour, float alpha = 1.0f)
{
    canvas.forEach (cx - radius - 1, cy - radius - 1, 2 * radius + 2, 2 * radius + 2, [&] (int px, int py, float fx, float fy)
        {
            const float d = std::hypot (fx - cx, fy - cy) - radius;
            canvas.blend (px, py, colour (fx, fy), alpha * coverage (d)); });
}

void strokeSegment (Canvas& canvas, float ax, float ay, float bx, float by, float thickness, Rgb colour, float alpha = 1.0f)
{
    // Taking the smaller coordinates as the corner lets the ends come in either order.
    const float x0 = std::min (ax, bx) - thickness - 1, y0 = std::min (ay, by) - thickness - 1;
    canvas.forEach (x0, y0, std::abs (bx - ax) + 2 * thickness + 2, std::abs (by - ay) + 2 * thickness + 2, [&] (int px, int py, float fx, float fy)
        { canvas.blend (px, py, colour, alpha * coverage (segmentDistance (fx, fy, ax, ay, bx, by, thickness * 0.5f))); });
}

/** A soft shadow of a rounded rectangle, feathered over feather units. */
void shadowRoundRect (Canvas& canvas, float x, float y, float w, float h, float r, float feather, float alpha)
{
    canvas.forEach (x - feather, y - feather, w + 2 * feather, h + 2 * feather, [&] (int px, int py, float fx, float fy)
        {
            const float d = roundRectDistance (fx, fy, x, y, w, h, r);
            // Full strength under the shape and at its edge, falling to nothing at the feather's
            // width. The square makes the fall soft: halfway out, t is 0.5 and a quarter of alpha
            // remains.
            const float t = std::clamp (1.0f - d / feather, 0.0f, 1.0f);
            canvas.blend (px, py, hex (0x000000), alpha * t * t); });
}

// The same fall-off as for the rectangle, measured from the circle's edge.
void shadowCircle (Canvas& canvas, float cx, float cy, float radius, float feather, float alpha)
{
    canvas.forEach (cx - radius - feather, cy - radius - feather, 2 * (radius + feather), 2 * (radius + feather), [&] (int px, int py, float fx, float fy)
        {
            const float d = std::hypot (fx - cx, fy - cy) - radius;
            const float t = std::clamp (1.0f - d / feather, 0.0f, 1.0f);
            canvas.blend (px, py, hex (0x000000), alpha * t * t); });
}

//==============================================================================
/** Text through FreeType: a string rendered once into a coverage map, then
    area-sampled into any frame rectangle (stretched to fit). */
class Lettering
{
public:
    explicit Lettering (const char* fontPath)
    {
        // Each call needs the one before it, and the chain stops at the first that fails. The
        // handles not reached stay null, which the destructor relies on. Letters are rendered at
        // 160 pixels, and draw then resamples them to their size on the panel.
        ok = FT_Init_FreeType (&library) == 0 && FT_New_Face (library, fontPath, 0, &face) == 0
            && FT_Set_Pixel_Sizes (face, 0, 160) == 0;
    }

    ~Lettering()
    {
        // The face goes before the library it was opened in, because closing the library destroys
        // the faces it still holds.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    // To be checked before render, which reads the face without testing it.
    bool isOk() const { return ok; }

    /** The ink of text: coverage 0..1, tightly cropped. */
    struct Ink
    {
        // A width of zero stands for no ink at all, and both draw and print then do nothing.
        int width = 0, height = 0;
        std::vector<float> alpha;
        std::vector<double> table; ///< summed-area table, (width + 1) x (height + 1)

        // The total coverage in the half-open box from (x0, y0) to (x1, y1), from four lookups
        // whatever its size. The table's extra first row and column are zero, so boxes that touch
        // the left or top edge need no special case.
        double sum (int x0, int y0, int x1, int y1) const
        {
            const int stride = width + 1;
            return table[(size_t) (y1 * stride + x1)] - table[(size_t) (y0 * stride + x1)] - table[(size_t) (y1 * stride + x0)]
                + table[(size_t) (y0 * stride + x0)];
        }
    };

    // Goes through the text twice: first to add up the advances and size the bitmap, then to draw
    // the glyphs. Kerning is not applied. Each byte is taken as one character code, so the text
    // must be plain ASCII.
    Ink render (const std::string& text) const
    {
        // FreeType gives these metrics in 64ths of a pixel, hence the shifts by 6. The descender
        // is negative, so subtracting it adds the depth below the baseline.
        const int ascent = (int) (face->size->metrics.ascender >> 6);
        const int lineHeight = (int) ((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        int totalWidth = 0;
        for (char c : text)
            if (FT_Load_Char (face, (FT_ULong) (unsigned char) c, FT_LOAD_DEFAULT) == 0)
                totalWidth += (int) (face->glyph->advance.x >> 6);

        // A margin of 32 on each side catches glyphs that reach beyond their advance or above the
        // ascent. Cropping removes it again.
        const int bw = totalWidth + 64, bh = lineHeight + 64;
        std::vector<float> bitmap ((size_t) (bw * bh), 0.0f);
        int pen = 32;
        for (char c : text)
        {
            if (FT_Load_Char (face, (FT_ULong) (unsigned char) c, FT_LOAD_RENDER) != 0)
                continue;
            const auto& g = *face->glyph;
            for (unsigned row = 0; row < g.bitmap.rows; ++row)
                for (unsigned col = 0; col < g.bitmap.width; ++col)
                {
                    // The glyph's own offsets place it from the pen and the baseline. The baseline
                    // lies at 32 + ascent, and bitmap_top counts upwards from it while rows count
                    // downwards.
                    const int x = pen + g.bitmap_left + (int) col;
                    const int y = 32 + ascent - g.bitmap_top + (int) row;
                    // Where neighbouring glyphs overlap, the stronger coverage stays, so the later
                    // one cannot cut into the earlier.
                    if (x >= 0 && y >= 0 && x < bw && y < bh)
                        bitmap[(size_t) (y * bw + x)] = std::max (bitmap[(size_t) (y * bw + x)], g.bitmap.buffer[row * (unsigned) g.bitmap.pitch + col] / 255.0f);
                }
            pen += (int) (g.advance.x >> 6);
        }

        // The bounds start inside out. If no pixel holds ink, x1 stays below x0, and that is how
        // blank text is recognised below.
        int x0 = bw, y0 = bh, x1 = -1, y1 = -1;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                if (bitmap[(size_t) (y * bw + x)] > 0.0f)
                {
                    x0 = std::min (x0, x);
                    y0 = std::min (y0, y);
                    x1 = std::max (x1, x);
                    y1 = std::max (y1, y);
                }

        Ink ink;
        if (x1 < x0)
            return ink;
        ink.width = x1 - x0 + 1;
        ink.height = y1 - y0 + 1;
        ink.alpha.resize ((size_t) (ink.width * ink.height));
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                ink.alpha[(size_t) (y * ink.width + x)] = bitmap[(size_t) ((y + y0) * bw + x + x0)];

        // Each entry is its own pixel plus the sums above and to the left, less the part that both
        // contain. Doubles keep the differences exact enough over a large bitmap.
        const int stride = ink.width + 1;
        ink.table.assign ((size_t) (stride * (ink.height + 1)), 0.0);
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                ink.table[(size_t) ((y + 1) * stride + x + 1)] = ink.alpha[(size_t) (y * ink.width + x)] + ink.table[(size_t) (y * stride + x + 1)]
                    + ink.table[(size_t) ((y + 1) * stride + x)] - ink.table[(size_t) (y * stride + x)];
        return ink;
    }

    /** The ink of text stretched exactly over the frame rectangle. */
    static void draw (Canvas& canvas, const Ink& ink, float x, float y, float w, float h, Rgb colour, float alpha = 1.0f)
    {
        if (ink.width == 0)
            return;
        // The edges are rounded, not the size, so the ink starts and ends on whole pixels. A lit
        // legend laid over the same rectangle depends on this match.
        const int px0 = (int) std::lround (x * kScale), py0 = (int) std::lround (y * kScale);
        const int px1 = (int) std::lround ((x + w) * kScale), py1 = (int) std::lround ((y + h) * kScale);
        // The number of ink pixels per canvas pixel along each axis. They are independent, so the
        // text may be stretched. The lower limit of 1 avoids dividing by zero for a rectangle
        // thinner than a pixel.
        const double sx = (double) ink.width / (double) std::max (1, px1 - px0);
        const double sy = (double) ink.height / (double) std::max (1, py1 - py0);
        for (int py = py0; py < py1; ++py)
            for (int px = px0; px < px1; ++px)
            {
                const double fx0 = (px - px0) * sx, fx1 = (px - px0 + 1) * sx;
                const double fy0 = (py - py0) * sy, fy1 = (py - py0 + 1) * sy;
                const int ix0 = (int) fx0, iy0 = (int) fy0;
                // The box of ink is widened to whole pixels and holds at least one, so enlarging
                // works too. With sx = 2.5, the second pixel spans 2.5 to 5 and averages columns 2
                // to 4.
                const int ix1 = std::max (ix0 + 1, std::min (ink.width, (int) std::ceil (fx1)));
                const int iy1 = std::max (iy0 + 1, std::min (ink.height, (int) std::ceil (fy1)));
                const double area = (double) (ix1 - ix0) * (double) (iy1 - iy0);
                canvas.blend (px, py, colour, alpha * (float) (ink.sum (ix0, iy0, ix1, iy1) / area));
            }
    }

    /** text with its letters height units high, at its natural width, placed
        by its horizontal centre (align 0), left edge (-1) or right edge (1). */
    void print (Canvas& canvas, const std::string& text, float anchorX, float y, float h, Rgb colour, int align = 0, float alpha = 1.0f) const
    {
        const auto ink = render (text);
        if (ink.width == 0)
            return;
        // The height applies to the cropped ink, not to the font size, and the width follows from
        // its proportions. Ink of 400 by 100 printed 10 high becomes 10 * 4 * 0.92 = 36.8 wide.
        const float w = h * (float) ink.width / (float) ink.height * widthFactor (text);
        const float x = align == 0 ? anchorX - w * 0.5f : (align < 0 ? anchorX : anchorX - w);
        draw (canvas, ink, x, y, w, h, colour, alpha);
    }

private:
    /** Words in capitals keep their proportions; a lone digit or letter too. */
    static float widthFactor (const std::string&) { return 0.92f; }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok = false;
};

//==============================================================================
const SkinElement& element (const char* name)
{
    // The name must be one in the skin layout, as the pointer found is dereferenced at once. That
    // goes for the names in the legend table below and for those put together from a number.
    return *findSkinElement (name);
}

struct Printed
{
    const char* element;
    const char* text;
};

/** The legends printed under buttons and knobs (the lit ones are placed by
    their own table). */
constexpr Printed printedLegends[] = {
    { "familyBtn", "MACHINE" },
    { "tempoBtn", "TEMPO" },
    { "globalBtn", "GLOBAL" },
    { "songBtn", "SONG" },
    { "rndStepBtn", "RND STEP" },
    { "rndFxBtn", "RND FX" },
    { "rndSoundBtn", "RND SOUND" },
    { "reloadBtn", "RELOAD" },
    { "pageBtn", "PAGE" },
    { "enterBtn", "ENTER" },
    { "exitBtn", "EXIT" },
    { "rec", "REC" },
    { "play", "PLAY" },
    { "stop", "STOP" },
    { "sampleBtn", "SAMPLE" },
    { "soloBtn", "SOLO" },
    { "fillBtn", "FILL" },
    { "barBtn", "BAR" },
    { "master", "MASTER" },
    { "level", "LEVEL" },
};

// Sets the pixels outright and so has to come first. Dividing by height - 1 gives the last row
// exactly the bottom colour. checkPatches works out the same gradient again, so the two formulas
// must change together.
void paintPlate (Canvas& canvas, const Theme& theme)
{
    for (int py = 0; py < canvas.height; ++py)
    {
        const auto c = mix (theme.plateTop, theme.plateBottom, (float) py / (float) (canvas.height - 1));
        for (int px = 0; px < canvas.width; ++px)
            canvas.pixels[(size_t) (py * canvas.width + px)] = c;
    }
}

void paintFrame (Canvas& canvas, const Theme& theme)
{
    // Bevelled edge of the plate and a fine inner border.
    strokeRoundRect (canvas, 2, 2, kFrameWidth - 4, kFrameHeight - 4, 14, 4, theme.plateEdge, 0.9f);
    strokeRoundRect (canvas, 5, 5, kFrameWidth - 10, kFrameHeight - 10, 11, 1, shade (theme.plateTop, 0.25f), 0.35f);
    strokeRoundRect (canvas, 30, 30, kFrameWidth - 60, kFrameHeight - 60, 10, 0.8f, theme.rule, 0.5f);

    // Screws in the corners.
    for (const auto& [cx, cy] : { std::pair { 16.0f, 16.0f }, { kFrameWidth - 16.0f, 16.0f }, { 16.0f, kFrameHeight - 16.0f }, { kFrameWidth - 16.0f, kFrameHeight - 16.0f } })
    {
        // This shadow sits one unit lower than the screw, as if light fell from above. Caps and
        // knobs shift theirs down as well.
        shadowCircle (canvas, cx, cy + 1, 7, 2.5f, theme.shadow);
        fillCircle (canvas, cx, cy, 7, vertical (hex (0xb9bbbe), hex (0x5e6064), cy - 7, 14));
        strokeSegment (canvas, cx - 4.2f, cy + 1.2f, cx + 4.2f, cy - 1.2f, 1.6f, hex (0x2a2b2e), 0.9f);
    }

    // Section rules.
    strokeSegment (canvas, 40, 455, kFrameWidth - 40, 455, 0.8f, theme.rule, 0.7f);
    strokeSegment (canvas, 40, 710, kFrameWidth - 40, 710, 0.8f, theme.rule, 0.7f);
    // The upright rules stop short of the level ones at 455 and 710, leaving 15 units above and 12
    // below.
    strokeSegment (canvas, 792, 470, 792, 698, 0.8f, theme.rule, 0.7f);
    strokeSegment (canvas, 1163, 470, 1163, 698, 0.8f, theme.rule, 0.7f);
}

void paintBrand (Canvas& canvas, const Theme& theme, const Lettering& letters)
{
    // The last argument of print chooses the edge that x names: -1 starts the text there, and 1
    // makes it end there.
    letters.print (canvas, "VELDO", 265, 60, 34, theme.ink, -1);
    letters.print (canvas, "SIXTEEN TRACK RHYTHM COMPOSER", 704, 84, 10, theme.inkDim, 1);
    letters.print (canvas, "TALVEX", kFrameWidth - 60, 866, 18, theme.ink, 1);
    letters.print (canvas, "AUDIO", kFrameWidth - 60, 889, 8, theme.inkDim, 1);
}

// Painted from the outside in, each layer covering the middle of the one before: shadow, a bezel
// 12 units wide, a dark recess 4 units wide, then the screen in the display's exact rectangle.
void paintDisplayBezel (Canvas& canvas, const Theme& theme)
{
    const auto& d = element ("display");
    shadowRoundRect (canvas, d.x - 12, d.y - 10, d.w + 24, d.h + 24, 12, 6, theme.shadow);
    fillRoundRect (canvas, d.x - 12, d.y - 12, d.w + 24, d.h + 24, 12, vertical (hex (0x1d1e21), hex (0x0d0d0f), d.y - 12, d.h + 24));
    strokeRoundRect (canvas, d.x - 12, d.y - 12, d.w + 24, d.h + 24, 12, 1, hex (0x4a4b50), 0.5f);
    fillRoundRect (canvas, d.x - 4, d.y - 4, d.w + 8, d.h + 8, 6, flat (hex (0x070708)));
    fillRoundRect (canvas, d.x, d.y, d.w, d.h, 3, vertical (hex (0xf3f3ef), hex (0xe4e4de), d.y, d.h));
}

// The whole shape is filled with the edge colour and the face laid over it slightly smaller. What
// stays uncovered is the rim, so no outline has to be drawn.
void paintCap (Canvas& canvas, const SkinElement& e, Rgb top, Rgb bottom, Rgb edge, float radius, float shadow)
{
    const float x = (float) e.x, y = (float) e.y, w = (float) e.w, h = (float) e.h;
    shadowRoundRect (canvas, x, y + 2, w, h, radius, 4, shadow);
    fillRoundRect (canvas, x, y, w, h, radius, flat (edge));
    // One unit in from the left, top and right, but 1.5 from the bottom: 1 + (h - 2.5) ends at h -
    // 1.5. The thicker lower rim makes the cap look raised.
    fillRoundRect (canvas, x + 1, y + 1, w - 2, h - 2.5f, radius - 1, vertical (top, bottom, y, h));
    strokeSegment (canvas, x + radius, y + 1.6f, x + w - radius, y + 1.6f, 1.0f, shade (top, 0.35f), 0.55f);
}

void paintButtons (Canvas& canvas, const Theme& theme)
{
    for (const auto& e : skinLayout)
    {
        // Entries without an area have nothing to paint a cap on.
        if (!e.hasArea())
            continue;
        if (e.kind == SkinElement::Button)
            paintCap (canvas, e, theme.capTop, theme.capBottom, theme.capEdge, 6, theme.shadow);
        else if (e.kind == SkinElement::TrackPad)
            paintCap (canvas, e, theme.padTop, theme.padBottom, theme.capEdge, 5, theme.shadow);
        else if (e.kind == SkinElement::StepKey)
        {
            // Reads the number after the four letters of "step", then colours the keys in groups
            // of four. "step5" gives key 4, and 4 / 4 = 1 is odd, so it takes stepB, while keys 1
            // to 4 take stepA.
            const int key = std::atoi (e.name + 4) - 1;
            const auto face = (key / 4) % 2 == 0 ? theme.stepA : theme.stepB;
            paintCap (canvas, e, shade (face, 0.08f), shade (face, -0.1f), theme.stepEdge, 7, theme.shadow);
            // A shallow dish in the middle of the key.
            fillRoundRect (canvas, e.x + 7, e.y + 7.5f, e.w - 14, e.h - 15, 6, vertical (shade (face, -0.07f), shade (face, 0.05f), e.y + 7.5f, e.h - 15), 0.8f);
        }
    }
}

void paintSymbols (Canvas& canvas, const Theme& theme)
{
    const auto ink = shade (theme.ink, 0.0f);
    // The angle says where the tip points. As y grows downwards, -kPi / 2 is up and kPi is left.
    // The other two corners follow at thirds of a turn, 7 units from the element's centre.
    auto triangle = [&] (const SkinElement& e, float angle)
    {
        const float cx = e.centreX(), cy = e.centreY(), r = 7;
        float px[3], py[3];
        for (int i = 0; i < 3; ++i)
        {
            const float a = angle + (float) i * 2.0f * kPi / 3.0f;
            px[i] = cx + r * std::cos (a);
            py[i] = cy + r * std::sin (a);
        }
        canvas.forEach (cx - r - 1, cy - r - 1, 2 * r + 2, 2 * r + 2, [&] (int ix, int iy, float fx, float fy)
            {
                // Signed distance to each edge line, negative on the side of
                // the centre; the largest is the distance to the triangle.
                float d = -1e9f;
                for (int i = 0; i < 3; ++i)
                {
                    const int j = (i + 1) % 3;
                    // A vector at right angles to the edge. Which way it points depends on the
                    // order of the corners, so the sign below is taken from the centre.
                    const float nx = py[j] - py[i], ny = px[i] - px[j];
                    const float len = std::hypot (nx, ny);
                    const float side = ((cx - px[i]) * nx + (cy - py[i]) * ny) > 0.0f ? -1.0f : 1.0f;
                    d = std::max (d, side * ((fx - px[i]) * nx + (fy - py[i]) * ny) / len);
                }
                canvas.blend (ix, iy, ink, 0.85f * coverage (d)); });
    };

    triangle (element ("upBtn"), -kPi / 2);
    triangle (element ("downBtn"), kPi / 2);
    triangle (element ("leftBtn"), kPi);
    triangle (element ("rightBtn"), 0);
    triangle (element ("play"), 0);
    const auto& rec = element ("rec");
    fillCircle (canvas, rec.centreX(), rec.centreY(), 6, flat (hex (0xd8402c)), 0.9f);
    const auto& stop = element ("stop");
    // A square of 11 units, set back by half of that so that it is centred on its button.
    fillRoundRect (canvas, stop.centreX() - 5.5f, stop.centreY() - 5.5f, 11, 11, 1.5f, flat (ink), 0.85f);
}

void paintKnobs (Canvas& canvas, const Theme& theme)
{
    for (const auto& e : skinLayout)
    {
        if (e.kind != SkinElement::Knob)
            continue;
        // The radius comes from the width alone, so a knob is painted as a circle whatever its
        // height.
        const float cx = e.centreX(), cy = e.centreY(), r = (float) e.w * 0.5f;

        // Scale: eleven ticks over the 270-degree sweep, the ends and the
        // centre longer.
        for (int i = 0; i <= 10; ++i)
        {
            // Tick 0 stands at -225 degrees, the lower left. Tick 5 is at -90, straight up, and
            // tick 10 at 45, the lower right. The gap of the scale is thus at the bottom.
            const float a = ((float) i / 10.0f * 270.0f - 225.0f) * kPi / 180.0f;
            const float inner = r + 3.0f, outer = r + ((i % 5) == 0 ? 8.0f : 6.0f);
            strokeSegment (canvas, cx + inner * std::cos (a), cy + inner * std::sin (a), cx + outer * std::cos (a), cy + outer * std::sin (a), 1.3f, theme.inkDim, 0.9f);
        }

        // Drawn after the ticks, so the knob's shadow falls over them, and before the skirt that
        // covers its middle.
        shadowCircle (canvas, cx, cy + 2.5f, r, 5, theme.shadow + 0.1f);
        fillCircle (canvas, cx, cy, r, vertical (shade (theme.knobSkirt, 0.12f), shade (theme.knobSkirt, -0.2f), cy - r, 2 * r));
        // Knurled grip: fine radial ridges on the skirt.
        for (int i = 0; i < 48; ++i)
        {
            // The ridges are 7.5 degrees apart and run from 0.8 to 0.97 of the radius. They stay
            // on the skirt, since the body drawn next reaches only 0.78.
            const float a = (float) i / 48.0f * 2.0f * kPi;
            strokeSegment (canvas, cx + 0.8f * r * std::cos (a), cy + 0.8f * r * std::sin (a), cx + 0.97f * r * std::cos (a), cy + 0.97f * r * std::sin (a), 0.7f, hex (0x000000), 0.35f);
        }
        fillCircle (canvas, cx, cy, 0.78f * r, vertical (shade (theme.knobBody, 0.2f), shade (theme.knobBody, -0.25f), cy - r, 2 * r));
        fillCircle (canvas, cx, cy, 0.62f * r, [&] (float fx, float fy)
            {
                // The distance from a point up and to the left of the centre, so the cap is
                // lightest there and darkens away from it, like a lit dome.
                const float t = std::hypot (fx - (cx - 0.25f * r), fy - (cy - 0.3f * r)) / (1.2f * r);
                return mix (shade (theme.knobCap, 0.22f), shade (theme.knobCap, -0.2f), t); });
        // A square with corners rounded by half its side is a circle, so the outline of the cap
        // needs no function of its own.
        strokeRoundRect (canvas, cx - 0.62f * r, cy - 0.62f * r, 1.24f * r, 1.24f * r, 0.62f * r, 0.8f, hex (0x000000), 0.35f);
    }
}

void paintLedSockets (Canvas& canvas, const Theme& theme)
{
    for (const auto& e : skinLayout)
    {
        if (e.kind != SkinElement::Led || !e.hasArea())
            continue;
        const float cx = e.centreX(), cy = e.centreY(), r = (float) e.w * 0.5f;
        // Three discs, each over the last: a faint light rim one unit wider than the LED, the
        // socket, and a dark red lens for the LED when it is off.
        fillCircle (canvas, cx, cy, r + 1.0f, flat (shade (theme.plateTop, 0.15f)), 0.5f);
        fillCircle (canvas, cx, cy, r, flat (theme.socket));
        fillCircle (canvas, cx, cy, r * 0.62f, vertical (hex (0x3a1410), hex (0x1c0806), cy - r, 2 * r), 0.9f);
    }
}

void paintLegends (Canvas& canvas, const Theme& theme, const Lettering& letters)
{
    // Under buttons and knobs, at the height of the lit legends.
    for (const auto& p : printedLegends)
    {
        const auto& e = element (p.element);
        // Knobs keep their legend one unit further away than buttons do.
        const float below = e.kind == SkinElement::Knob ? 10.0f : 9.0f;
        letters.print (canvas, p.text, e.centreX(), (float) (e.y + e.h) + below, 11, theme.ink);
    }

    // The legends that light up, exactly in their rectangles.
    for (const auto& legend : litLegends)
        Lettering::draw (canvas, letters.render (legend.legend), (float) legend.x, (float) legend.y, (float) legend.w, (float) legend.h, theme.ink);

    // LED captions.
    auto besideLed = [&] (const char* led, const char* text)
    {
        const auto& e = element (led);
        // The text starts 6 units right of the LED. At 9 units high it is raised by 4.5, so its
        // middle lines up with the LED.
        letters.print (canvas, text, (float) (e.x + e.w) + 6, e.centreY() - 4.5f, 9, theme.ink, -1);
    };
    besideLed ("classicLed", "CLASSIC");
    besideLed ("extendedLed", "EXTENDED");
    besideLed ("patternLed", "PATTERN");
    besideLed ("songLed", "SONG");
    besideLed ("pageLed1", "SYNTH");
    besideLed ("pageLed2", "FX");
    besideLed ("pageLed3", "ROUTING");
    // Not done through besideLed, because this caption is printed in the dimmer ink.
    const auto& tempoLed = element ("tempoLed");
    letters.print (canvas, "BEAT", (float) (tempoLed.x + tempoLed.w) + 6, tempoLed.centreY() - 4.5f, 9, theme.inkDim, -1);

    // Data knobs are numbered, the four bar LEDs too.
    for (int k = 1; k <= 8; ++k)
    {
        // The name is a temporary that lasts for the lookup only. The reference stays good, as it
        // refers to the layout entry.
        const auto& e = element (("data" + std::to_string (k)).c_str());
        letters.print (canvas, std::to_string (k), e.centreX(), (float) (e.y + e.h) + 10, 9, theme.inkDim);
    }
    for (int b = 1; b <= 4; ++b)
    {
        const auto& e = element (("barLed" + std::to_string (b)).c_str());
        // These numbers stand above their LEDs, unlike those of the knobs and step keys.
        letters.print (canvas, std::to_string (b), e.centreX(), (float) e.y - 12, 8, theme.inkDim);
    }

    // Step numbers under the keys, track codes in the corner of each pad.
    for (int k = 1; k <= 16; ++k)
    {
        const auto& e = element (("step" + std::to_string (k)).c_str());
        letters.print (canvas, std::to_string (k), e.centreX(), (float) (e.y + e.h) + 8, 10, theme.ink);
    }
    for (const auto& track : veldo::trackDefs)
    {
        // The sixteen pads carry two series of names: pads 0 to 7 are "slot1" to "slot8", and pad
        // 8 starts again as "mute1", since 8 - 7 = 1.
        const std::string name = track.pad < 8 ? "slot" + std::to_string (track.pad + 1) : "mute" + std::to_string (track.pad - 7);
        const auto& e = element (name.c_str());
        letters.print (canvas, track.code, (float) e.x + 7, (float) (e.y + e.h) - 14, 8, theme.inkDim, -1);
    }

    // Group captions.
    letters.print (canvas, "TRACKS", 50, 461, 8, theme.inkDim, -1);
    letters.print (canvas, "PATTERN", 49, 621, 8, theme.inkDim, -1);
}

/** The blank patches beside the lit legends must be bare plate. */
bool checkPatches (const Canvas& canvas, const Theme& theme)
{
    bool ok = true;
    for (const auto& legend : litLegends)
    {
        // The patches are scaled straight to pixels and read without clipping, so each must lie
        // inside the frame.
        const int x0 = legend.patchX() * kSkinPixelsPerUnit, y0 = legend.patchY() * kSkinPixelsPerUnit;
        const int x1 = x0 + legend.patchW() * kSkinPixelsPerUnit, y1 = y0 + legend.patchH() * kSkinPixelsPerUnit;
        for (int py = y0; py < y1; ++py)
        {
            const auto plate = mix (theme.plateTop, theme.plateBottom, (float) py / (float) (canvas.height - 1));
            for (int px = x0; px < x1; ++px)
            {
                const auto& p = canvas.pixels[(size_t) (py * canvas.width + px)];
                // The three differences together may come to one step of an 8-bit channel. That
                // allows for float noise, but even a faint shadow or the edge of a letter on the
                // patch is reported.
                if (std::abs (p.r - plate.r) + std::abs (p.g - plate.g) + std::abs (p.b - plate.b) > 1.0f / 255.0f)
                {
                    std::fprintf (stderr, "veldo_make_skins: the patch beside \"%s\" is not blank at (%d, %d)\n", legend.legend, px, py);
                    ok = false;
                    // Leaves the outer loop as well, so each legend gives one message at most
                    // while the remaining legends are still checked.
                    py = y1;
                    break;
                }
            }
        }
    }
    return ok;
}

// Returns false when the file cannot be opened, written or closed. A write that breaks off leaves
// the partial file behind.
bool writePng (const Canvas& canvas, const std::string& path)
{
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later call ends in
    // the same clean-up. The test of info comes first, because without a write struct there is no
    // jump buffer to set.
    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        return false;
    }

    png_init_io (png, file);
    // Eight bits each of red, green and blue with no alpha, so the image is opaque. The row buffer
    // below has to match, at three bytes a pixel.
    png_set_IHDR (png, info, (png_uint_32) canvas.width, (png_uint_32) canvas.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    std::vector<png_byte> row ((size_t) canvas.width * 3);
    // Rounds to the nearest step and does not cut off, so a colour that came from hex goes back to
    // the same byte: 0.2 * 255 = 51.
    auto toByte = [] (float v)
    { return (png_byte) std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
    for (int y = 0; y < canvas.height; ++y)
    {
        for (int x = 0; x < canvas.width; ++x)
        {
            const auto& p = canvas.pixels[(size_t) (y * canvas.width + x)];
            row[(size_t) x * 3] = toByte (p.r);
            row[(size_t) x * 3 + 1] = toByte (p.g);
            row[(size_t) x * 3 + 2] = toByte (p.b);
        }
        png_write_row (png, row.data());
    }
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose (file) == 0;
}

// The order is the stacking: each painter draws over those before it. The plate must come first,
// and the legends after the buttons, because the track codes are printed on the pads.
bool makeSkin (const Theme& theme, const Lettering& letters, const std::string& path)
{
    Canvas canvas;
    paintPlate (canvas, theme);
    paintFrame (canvas, theme);
    paintBrand (canvas, theme, letters);
    paintDisplayBezel (canvas, theme);
    paintButtons (canvas, theme);
    paintSymbols (canvas, theme);
    paintKnobs (canvas, theme);
    paintLedSockets (canvas, theme);
    paintLegends (canvas, theme, letters);

    // Checked before writing, so a skin with a marked patch produces no file and one from an
    // earlier run stays as it was.
    if (!checkPatches (canvas, theme))
        return false;
    if (!writePng (canvas, path))
    {
        std::fprintf (stderr, "veldo_make_skins: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: veldo_make_skins <output folder> <bold sans-serif .ttf>\n");
        return 2;
    }

    // The font is loaded once and serves both skins.
    const Lettering letters (argv[2]);
    if (!letters.isOk())
    {
        std::fprintf (stderr, "veldo_make_skins: cannot read the font %s\n", argv[2]);
        return 1;
    }

    // The folder must exist already: opening a file for writing does not create it.
    const std::string folder = argv[1];
    // The first failure ends the run with 1, which a build step sees as an error. If the dark skin
    // fails, the light one is already on disk.
    if (!makeSkin (lightTheme(), letters, folder + "/panel_p2_clair.png"))
        return 1;
    if (!makeSkin (darkTheme(), letters, folder + "/panel_p2_sombre.png"))
        return 1;
    return 0;
}
