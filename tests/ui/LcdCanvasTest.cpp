// The screen's canvas: what composing records, the texts that shorten names
// and values, and the renderer's image cache.

#include "PanelTestSupport.h"

using veldo::test::PanelTest;
using veldo::ui::perso::LcdCanvas;
using veldo::ui::perso::SkinEditor;

namespace
{

struct TextCase
{
    // Only short and value are matched by name; other text, caption included, leads to
    // sampleCaption.
    const char* function;
    const char* input;
    double number; ///< maxLength, or seconds for sampleCaption
    const char* expected;
};

// A name that fits keeps its words; a longer one of several words becomes the first initial plus
// the rest, cut to the limit: Open Hi Hat gives OHIHAT, then OHIHA. The inner double space makes
// one open hat row nine characters, one over its limit of 8. A value can lose its fraction but
// keeps its whole part even past the limit, as 12345 at 4 shows. The long caption has its name cut
// at 14 characters.
const TextCase textCases[] = {
    { "short", "BASS DRUM", 5, "BDRUM" },
    { "short", "Tambourine", 6, "TAMBRN" },
    { "short", "CLAP", 6, "CLAP" },
    { "short", "hi-hat!", 5, "HIHAT" },
    { "short", "  open  hat ", 8, "OHAT" },
    { "short", " open hat ", 8, "OPEN HAT" },
    { "short", "Open Hi Hat", 5, "OHIHA" },
    { "short", "", 4, "" },
    { "value", "440.0 Hz", 4, "440" },
    { "value", "12345.6", 4, "12345" },
    { "value", "-12.5 dB", 4, "-12" },
    { "value", "0.25", 4, "0.25" },
    { "value", "1/16 T", 4, "1/16" },
    { "value", "off", 4, "OFF" },
    { "value", "12 st", 5, "12" },
    { "caption", "kick.wav", 0.45, "KICK 0.45S" },
    { "caption", "jazz_loop.aif", 12.34, "IASS LOOP 12.3S" },
    { "caption", "a_very_long_sample_name_here.wav", 3.0, "A VERY LONG SA 3.00S" },
};

} // namespace

TEST (LcdText, ShortNamesValuesAndCaptions)
{
    for (const auto& c : textCases)
    {
        // A juce::String compares characters with ==, where two const char pointers would compare
        // addresses.
        const juce::String function (c.function);
        juce::String got;
        if (function == "short")
            got = SkinEditor::shortDisplayName (c.input, (int) c.number);
        else if (function == "value")
            got = SkinEditor::numericValueText (c.input, (int) c.number);
        else
            got = SkinEditor::sampleCaption (c.input, c.number);
        EXPECT_EQ (got, juce::String (c.expected)) << c.function << " (\"" << c.input << "\", " << c.number << ")";
    }
}

TEST (LcdCanvasRecording, CommandsAreRecordedAndTheRasterIsLeftAlone)
{
    // Nine calls leave seven commands: the two with empty text record nothing, so index 3 below is
    // NAME, the fifth call.
    LcdCanvas canvas;
    canvas.fillRect (1, 2, 3, 4, 2);
    canvas.drawHLine (5, 6, 7, 1, 2);
    canvas.drawVLine (8, 9, 10, 2, 1);
    canvas.drawText (3, 34, "", 0, 1);
    canvas.drawText (3, 34, "NAME", 0, 2, 0.72f);
    canvas.drawText (3, 40, "PAT", 0, 1, 1.0f);
    canvas.drawTextInBox (40, "16ST", 0, 3, 42, 2, 1);
    canvas.drawTextInBox (3, "LEV", 1, 47, 20, 1, 1);
    canvas.drawTextInBox (3, "", 1, 47, 20, 1, 1);

    const auto& c = canvas.commands();
    ASSERT_EQ (c.size(), 7u);
    EXPECT_EQ (c[0].kind, LcdCanvas::filledRect);
    EXPECT_EQ (c[1].kind, LcdCanvas::hLine);
    EXPECT_EQ (c[1].w, 7.0f);
    EXPECT_EQ (c[1].h, 1.0f);
    EXPECT_EQ (c[1].step, 2);
    // A vertical line stores its length in h and a thickness of 1 in w, the reverse of the
    // horizontal line.
    EXPECT_EQ (c[2].w, 1.0f);
    EXPECT_EQ (c[2].h, 10.0f);
    EXPECT_EQ (c[3].text, "NAME");
    EXPECT_FLOAT_EQ (c[3].h, 0.72f);
    EXPECT_EQ (c[3].scale, 2);
    EXPECT_EQ (c[4].h, 0.0f); // a factor of exactly 1 is stored as 0
    EXPECT_EQ (c[5].x, 45.0f); // right-aligned: the anchor is the box's right edge
    EXPECT_EQ (c[5].w, 42.0f);
    EXPECT_EQ (c[5].align, 2);
    // Centred text is anchored at the middle of its box: 47 + 20 / 2 = 57.
    EXPECT_EQ (c[6].x, 57.0f);
    for (auto v : canvas.raster())
        ASSERT_EQ (v, 0);

    // Equal contents must give equal signatures whichever canvas holds them, and one more command
    // must change the result.
    LcdCanvas same;
    same.fillRect (1, 2, 3, 4, 2);
    EXPECT_NE (same.signature(), canvas.signature());
    LcdCanvas other;
    other.fillRect (1, 2, 3, 4, 2);
    EXPECT_EQ (same.signature(), other.signature());
    other.fillRect (1, 2, 3, 4, 1);
    EXPECT_NE (same.signature(), other.signature());
}

namespace
{

/** The canvas rendered by the editor into a transparent image of size w x h. */
juce::Image render (SkinEditor& editor, const LcdCanvas& canvas, int w = 256, int h = 128)
{
    // The last argument clears the image to transparent; without it the pixels would start out
    // undefined.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The area sets the scale: 256 pixels across 128 cells make 2 per cell, and 512 make 4.
    editor.drawLcd (g, canvas, { 0.0f, 0.0f, (float) w, (float) h }, SkinEditor::displayInk, SkinEditor::displayDim, SkinEditor::displayShadow);
    return image;
}

bool allTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

} // namespace

TEST_F (PanelTest, LcdRendersEmptyTransparentAndReusesAnUnchangedImage)
{
    auto& e = openEditor();

    LcdCanvas empty;
    EXPECT_TRUE (allTransparent (render (e, empty)));
    const int afterEmpty = e.lcdRenderCount;

    // Raster cells: ink and dim, each with its shadow 0.8 units lower.
    LcdCanvas canvas;
    for (int x = 10; x < 20; ++x)
    {
        canvas.setCell (x, 10, 2);
        canvas.setCell (x, 30, 1);
    }
    canvas.fillRect (60, 10, 20, 10, 2);
    const auto image = render (e, canvas);
    EXPECT_EQ (e.lcdRenderCount, afterEmpty + 1);
    // At 2 pixels per cell, (30, 21) lies in cell (15, 10), (140, 30) at the middle of the filled
    // rectangle, and (30, 40) in the empty space between the two rows.
    EXPECT_TRUE (veldo::test::pixelNear (image, 30, 21, SkinEditor::displayInk, 2));
    EXPECT_TRUE (veldo::test::pixelNear (image, 30, 61, SkinEditor::displayDim, 2));
    EXPECT_TRUE (veldo::test::pixelNear (image, 140, 30, SkinEditor::displayInk, 2));
    EXPECT_EQ (image.getPixelAt (30, 40).getAlpha(), 0);

    // A dotted line is one continuous line, at 0.22 / 0.42 of the solid
    // thickness and three quarters of its alpha.
    {
        LcdCanvas lines;
        lines.drawHLine (10, 20, 100, 2, 1);
        lines.drawHLine (10, 40, 100, 2, 2);
        const auto drawn = render (e, lines, 512, 256);
        // Adding alpha down a column measures thickness times opacity, however antialiasing
        // spreads the line over the rows.
        auto columnAlpha = [&] (int x, int y0, int y1)
        {
            int sum = 0;
            for (int y = y0; y < y1; ++y)
                sum += drawn.getPixelAt (x, y).getAlpha();
            return sum;
        };
        // At 4 pixels per cell the lines run from x = 40 to 440, at y = 80 and 160. The columns
        // fall at different places within a cell, so a gap between dots would show as a low sum.
        for (int x : { 60, 201, 303 })
        {
            const int solid = columnAlpha (x, 70, 100);
            const int dotted = columnAlpha (x, 150, 180);
            EXPECT_NEAR (solid, 2.94 * 255, 40);
            // The expected ratio is about 0.39. The cast avoids an integer division, which would
            // give 0.
            EXPECT_NEAR ((double) dotted / solid, 0.75 * 0.22 / 0.42, 0.05);
        }
    }
    const int afterLines = e.lcdRenderCount;

    // The same canvas, again: one blit of the cached image.
    LcdCanvas again = canvas;
    render (e, again);
    // The lines took the place of canvas in the cache, so its copy is rendered once more before it
    // can be reused.
    EXPECT_EQ (e.lcdRenderCount, afterLines + 1);
    const auto second = render (e, again);
    EXPECT_EQ (e.lcdRenderCount, afterLines + 1);
    EXPECT_EQ (second.getPixelAt (30, 21), image.getPixelAt (30, 21));

    // A changed cell, a changed command, another size or another colour renders again.
    again.setCell (0, 0, 1);
    render (e, again);
    EXPECT_EQ (e.lcdRenderCount, afterLines + 2);
    // Changes pile up on one canvas, so each step differs from the last drawing in one respect and
    // adds one render.
    again.drawFrame (0, 0, 128, 64, 2);
    render (e, again);
    EXPECT_EQ (e.lcdRenderCount, afterLines + 3);
    render (e, again, 512, 256);
    EXPECT_EQ (e.lcdRenderCount, afterLines + 4);
    juce::Image image2 (juce::Image::ARGB, 512, 256, true);
    juce::Graphics g (image2);
    // Called directly because render fixes the colours; size and canvas stay as in the last call,
    // leaving the red ink as the only change.
    e.drawLcd (g, again, { 0.0f, 0.0f, 512.0f, 256.0f }, juce::Colours::red, SkinEditor::displayDim, SkinEditor::displayShadow);
    EXPECT_EQ (e.lcdRenderCount, afterLines + 5);
}

TEST_F (PanelTest, LcdTextShrinksOnlyToItsBoxLimit)
{
    auto& e = openEditor();
    auto inkSpan = [] (const juce::Image& image)
    {
        // An image without ink gives its width and -1, a negative span that fails the minimum
        // width checks below.
        int first = image.getWidth(), last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 60)
                {
                    first = juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }
        return std::make_pair (first, last);
    };

    LcdCanvas free;
    free.drawText (2, 20, "MMMMMMMMMMMMMMMMMMMM", 2, 1);
    const auto [freeFirst, freeLast] = inkSpan (render (e, free, 512, 256));
    EXPECT_GT (freeLast - freeFirst, 44 * 4); // 20 letters of about 2.4 cells, never shrunk

    LcdCanvas boxed;
    // The box starts at cell 2 and allows 20 cells of text, so the ink must stay between pixels 8
    // and 88, give or take one, though the unshrunk text needs about 48 cells. The minimum of 60
    // pixels rules out shrinking far below the limit.
    boxed.drawTextInBox (20, "MMMMMMMMMMMMMMMMMMMM", 2, 2, 21, 0, 1);
    const auto [boxFirst, boxLast] = inkSpan (render (e, boxed, 512, 256));
    EXPECT_GE (boxFirst, 2 * 4 - 1);
    EXPECT_LE (boxLast, (2 + 20) * 4 + 1); // within w - 1 cells of the anchor
    EXPECT_GT (boxLast - boxFirst, 15 * 4);
}
