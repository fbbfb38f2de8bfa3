// The program's looks: their palette colours, fonts and faces, and what a
// styled button and a real popup menu put on screen under Xvfb.

#include "PanelTestSupport.h"

#include "ui/perso/LookReglages.h"
#include "ui/perso/LookVeldo.h"
#include "ui/perso/Palette.h"

namespace
{

using namespace veldo::ui;
using veldo::test::colourNear;
using veldo::test::pixelNear;

// A colour id and the exact value a look must return for it.
struct ColourRow
{
    int id;
    juce::Colour colour;
};

/** The button drawn by look into an image over a black ground. */
juce::Image drawButton (juce::LookAndFeel& look, juce::TextButton& button, bool highlighted, bool down)
{
    // The look's drawing methods get no size argument and have to take it from the button, which
    // starts out empty.
    button.setSize (80, 24);
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    juce::Graphics g (image);
    // An opaque ground gives translucent colours something known to blend with, so the tests can
    // compute expected pixels with overlaidWith on black.
    g.fillAll (juce::Colours::black);
    // Hover and press are plain arguments, so no mouse or window is needed. findColour prefers a
    // colour set on the button and falls back to its look.
    look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
    look.drawButtonText (g, button, highlighted, down);
    return image;
}

} // namespace

TEST (Look, PaletteAndTheColoursOfBothLooks)
{
    // Declared first so that it is destroyed last: the look objects below must be gone before
    // JUCE's GUI side shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (paletteBackground.getARGB(), 0xff17181au);
    EXPECT_EQ (paletteSurface.getARGB(), 0xff2e3034u);
    EXPECT_EQ (paletteText.getARGB(), 0xffd8d4cbu);
    EXPECT_EQ (paletteAccent.getARGB(), 0xfffd4633u);
    // The factor becomes the alpha byte and the colour stays: 0.85 * 255 = 216.75 rounds to 217,
    // 0xd9; below, 0.35 * 255 = 89.25 rounds to 89, 0x59.
    EXPECT_EQ (textAt (0.85f).getARGB(), 0xd9d8d4cbu);
    EXPECT_EQ (accentAt (0.35f).getARGB(), 0x59fd4633u);

    LookVeldo veldo;
    const ColourRow general[] = {
        { juce::ResizableWindow::backgroundColourId, paletteBackground },
        { juce::Label::textColourId, textAt (0.85f) },
        { juce::ComboBox::textColourId, textAt (0.92f) },
        { juce::ComboBox::backgroundColourId, paletteBackground },
        { juce::ComboBox::arrowColourId, textAt (0.65f) },
        { juce::PopupMenu::backgroundColourId, paletteSurface },
        { juce::PopupMenu::textColourId, paletteText },
        { juce::PopupMenu::highlightedBackgroundColourId, accentAt (0.35f) },
        { juce::PopupMenu::highlightedTextColourId, paletteText },
        { juce::Slider::textBoxTextColourId, textAt (0.8f) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u) },
        { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000u) },
        { juce::TextButton::buttonColourId, juce::Colour (0x00000000u) },
        { juce::TextButton::textColourOffId, textAt (0.92f) },
        { juce::TextButton::textColourOnId, paletteAccent },
    };
    // All four channels must match exactly. The id is printed in hex, the way JUCE's headers write
    // it, to find the failing row.
    for (const auto& row : general)
        EXPECT_EQ (veldo.findColour (row.id).getARGB(), row.colour.getARGB()) << std::hex << row.id;

    LookReglages settings;
    // The settings look replaces some general colours: label text is at 0.88 instead of 0.85, and
    // buttons get the surface colour where the general look has a transparent one.
    const ColourRow window[] = {
        { juce::Label::textColourId, textAt (0.88f) },
        { juce::ListBox::backgroundColourId, surfaceAt (0.55f) },
        { juce::ListBox::outlineColourId, textAt (0.22f) },
        { juce::ListBox::textColourId, paletteText },
        { juce::ToggleButton::textColourId, textAt (0.92f) },
        { juce::ToggleButton::tickColourId, paletteAccent },
        { juce::ToggleButton::tickDisabledColourId, textAt (0.35f) },
        { juce::ScrollBar::thumbColourId, textAt (0.35f) },
        { juce::ScrollBar::trackColourId, juce::Colour (0x00000000u) },
        { juce::TextEditor::backgroundColourId, surfaceAt (0.55f) },
        { juce::TextEditor::textColourId, paletteText },
        { juce::TextEditor::outlineColourId, textAt (0.22f) },
        { juce::TextEditor::focusedOutlineColourId, paletteAccent },
        { juce::TextEditor::highlightColourId, accentAt (0.35f) },
        { juce::CaretComponent::caretColourId, paletteAccent },
        { juce::ComboBox::outlineColourId, textAt (0.28f) },
        { juce::AlertWindow::backgroundColourId, paletteBackground },
        { juce::AlertWindow::textColourId, paletteText },
        { juce::AlertWindow::outlineColourId, textAt (0.22f) },
        { juce::TextButton::buttonColourId, paletteSurface },
        // Inherited from the general look.
        { juce::PopupMenu::highlightedBackgroundColourId, accentAt (0.35f) },
        { juce::TextButton::textColourOnId, paletteAccent },
    };
    for (const auto& row : window)
        EXPECT_EQ (settings.findColour (row.id).getARGB(), row.colour.getARGB()) << std::hex << row.id;
}

TEST (Look, FontsFacesAndSizes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LookVeldo look;

    // The default sans-serif face is pinned; the menus' face has their symbols.
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (LookVeldo::bold (11.5f).getTypefacePtr()->getName(), "DejaVu Sans");
    const auto menuFont = look.getPopupMenuFont();
    EXPECT_EQ (menuFont.getTypefacePtr()->getName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 14.0f);
    EXPECT_TRUE (menuFont.isBold());
    for (const juce::juce_wchar symbol : { (juce::juce_wchar) 0x2605, (juce::juce_wchar) 0x21e7, (juce::juce_wchar) 0x232b, (juce::juce_wchar) 0x203a, (juce::juce_wchar) 0x25cf })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        menuFont.getGlyphPositions (juce::String::charToString (symbol), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        menuFont.getTypefacePtr()->getOutlineForGlyph (glyphs[0], outline);
        // Glyph 0 is what fonts use for a missing character, and an empty outline means a glyph
        // that draws nothing; both are ruled out for each symbol.
        EXPECT_GT (glyphs[0], 0) << std::hex << (int) symbol;
        EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) symbol;
    }

    juce::TextButton button ("OK");
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 11.5f);
    EXPECT_TRUE (look.getTextButtonFont (button, 40).isBold());
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 11.5f);

    int w = 0, h = 0;
    // The true asks for a separator, and 20 is the height the caller proposes. Neither result
    // follows it: a separator is 9 high, and the item below 24.
    look.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);
    look.getIdealPopupMenuItemSize ("SAVE KIT", false, 20, w, h);
    EXPECT_EQ (h, 24);
    // The text's own width, rounded up so that a part of a pixel is not cut off, plus 64 pixels.
    EXPECT_EQ (w, (int) std::ceil (menuFont.getStringWidthFloat ("SAVE KIT")) + 64);

    LookReglages settings;
    juce::Label small, tall;
    small.setFont (juce::Font (12.0f));
    tall.setFont (juce::Font (20.0f));
    // Small label fonts are raised to a minimum: 12 becomes 12.5, while 20 passes unchanged.
    EXPECT_FLOAT_EQ (settings.getLabelFont (small).getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (settings.getLabelFont (tall).getHeight(), 20.0f);
}

TEST (Look, StyledButtonPixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LookVeldo look;
    juce::TextButton button;
    // Needed for findColour too: until a colour is set on the button, this look supplies the
    // transparent default.
    button.setLookAndFeel (&look);

    // The default transparent colour shows nothing until hovered or pressed.
    auto idle = drawButton (look, button, false, false);
    // The button has no text yet, so the sampled pixel shows background only, and tolerance 0
    // means that nothing may be drawn there.
    EXPECT_TRUE (pixelNear (idle, 4, 4, juce::Colours::black, 0));
    auto hovered = drawButton (look, button, true, false);
    // Text colour at alpha 0.1 over black: red 216 comes out near 22, so a tolerance of 3 still
    // tells hover from idle.
    EXPECT_TRUE (pixelNear (hovered, 4, 4, juce::Colours::black.overlaidWith (textAt (0.1f)), 3));
    auto pressed = drawButton (look, button, false, true);
    EXPECT_TRUE (pixelNear (pressed, 4, 4, juce::Colours::black.overlaidWith (accentAt (0.3f)), 3));

    // A coloured button: the colour at 0.3, 0.42 hovered, 0.55 pressed,
    // outlined at 0.75.
    button.setColour (juce::TextButton::buttonColourId, paletteSurface);
    auto surface = drawButton (look, button, false, false);
    EXPECT_TRUE (pixelNear (surface, 6, 6, juce::Colours::black.overlaidWith (surfaceAt (0.3f)), 3));
    EXPECT_TRUE (pixelNear (drawButton (look, button, true, false), 6, 6, juce::Colours::black.overlaidWith (surfaceAt (0.42f)), 3));
    EXPECT_TRUE (pixelNear (drawButton (look, button, false, true), 6, 6, juce::Colours::black.overlaidWith (surfaceAt (0.55f)), 3));
    EXPECT_TRUE (pixelNear (surface, 40, 0, juce::Colours::black.overlaidWith (surfaceAt (0.75f)), 40));

    // Text: the off colour, the accent while pressed; a disabled button has
    // no background and dim text.
    button.setButtonText ("MMMMMM");
    // Searches the middle columns, 20 to 59, where the centred text lies. Glyph edges are blended
    // with the ground, so the brightest pixel is the closest to the pure text colour.
    auto brightest = [] (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::black;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 20; x < 60; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };
    // The transparent ground is put back so that the text is the brightest thing in the scan.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000u));
    EXPECT_TRUE (colourNear (brightest (drawButton (look, button, false, false)), juce::Colours::black.overlaidWith (textAt (0.92f)), 12));
    // Two layers: the pressed ground at 0.3, then the accent text, which is opaque and hides it.
    EXPECT_TRUE (colourNear (brightest (drawButton (look, button, false, true)), juce::Colours::black.overlaidWith (accentAt (0.3f)).overlaidWith (paletteAccent), 12));
    button.setEnabled (false);
    // Both flags are true, to show that a disabled button ignores hover and press.
    auto disabled = drawButton (look, button, true, true);
    EXPECT_TRUE (pixelNear (disabled, 4, 4, juce::Colours::black, 0));
    EXPECT_TRUE (colourNear (brightest (disabled), juce::Colours::black.overlaidWith (textAt (0.28f)), 12));
    // The button refers to the look without owning it, so the link is cut while both still exist.
    button.setLookAndFeel (nullptr);
}

TEST (Look, APopupMenuOnScreenWearsTheLook)
{
    // Comes before the GUI initialiser because JUCE needs the display when it sets up its windows.
    ASSERT_TRUE (veldo::test::prepareXDisplay()) << "no X display";
    juce::ScopedJuceInitialiser_GUI gui;
    LookVeldo look;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("TRACK");
    menu.addItem (1, "COPY TRACK");
    menu.addItem (2, "PASTE TRACK", false);
    menu.addSeparator();
    // The last argument ticks the item; its mark is what the tick count further down looks for.
    menu.addItem (3, "CLEAR TRACK", true, true);

    const auto before = juce::Desktop::getInstance().getNumComponents();
    // The menu's window opens at once; without a window manager nothing has
    // the focus, so its timer would close it soon: look at it straight away.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }));
    ASSERT_GT (juce::Desktop::getInstance().getNumComponents(), before);
    // A newly opened window is added at the end of the desktop's list, so the last entry is the
    // menu.
    auto* window = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isShowing());

    // Paints the window into an image at scale 1, so one image pixel is one component unit and
    // nothing is read back from the screen.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    veldo::test::writeSnapshot (shot, "menu.png");
    const int w = shot.getWidth(), h = shot.getHeight();
    ASSERT_GT (w, 100);
    ASSERT_GT (h, 80);

    // The two-pixel outline in the light menu ink around the dark ground.
    EXPECT_TRUE (pixelNear (shot, 0, h / 2, LookVeldo::menuInk, 4));
    EXPECT_TRUE (pixelNear (shot, w - 1, h / 2, LookVeldo::menuInk, 4));
    // Six pixels from the right edge is past the outline and to the right of the tick columns,
    // which end at w - 13.
    EXPECT_TRUE (pixelNear (shot, w - 6, h / 2, LookVeldo::menuGround, 4));

    // Somewhere the ink of the item texts, and the tick square of the ticked
    // item at its place on the right.
    int inkPixels = 0, tickPixels = 0;
    // Starting 3 pixels in keeps the outline, drawn in the same ink, out of both counts.
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            if (colourNear (c, LookVeldo::menuInk, 30))
                ++inkPixels;
            // The tick is sought in six columns, w - 18 to w - 13, with a tighter tolerance than
            // the text. The 30 pixels required below equal five full rows of that band.
            if (x >= w - 18 && x < w - 12 && colourNear (c, LookVeldo::menuInk, 10))
                ++tickPixels;
        }
    EXPECT_GT (inkPixels, 50);
    EXPECT_GE (tickPixels, 30);

    juce::PopupMenu::dismissAllActiveMenus();
    // The loop runs for 50 ms so that the closing of the menu is dealt with before the look it
    // uses is destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (Look, LevelMeterSegments)
{
    struct Case
    {
        float level;
        int lit;
    };
    // The scale is not linear: 0.5 lights 10 of 12 segments, not 6. Even 0.0001 lights one, 4.0 is
    // held at 12, and a negative level lights none.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.0001f, 1 }, Case { 0.5f, 10 }, Case { 1.0f, 12 }, Case { 4.0f, 12 }, Case { -1.0f, 0 } })
        EXPECT_EQ (LookReglages::litMeterSegments (c.level), c.lit) << c.level;

    juce::ScopedJuceInitialiser_GUI gui;
    LookReglages look;
    juce::Image image (juce::Image::ARGB, 125, 16, true);
    {
        // The inner block ends the Graphics, so the drawing is complete before pixels are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        look.drawLevelMeter (g, 125, 16, 0.5f);
    }
    // Ten lit segments of 10 pixels: the tenth in the accent colour, the
    // eleventh unlit.
    const float segment = (125.0f - 5.0f) / 12.0f;
    // Each segment takes 10 pixels, 8.5 of them without the gap, starting 2.5 in. Segment 0 has
    // its centre at 6.75, read at 7; segment 9 at 96.75, read at 97.
    auto centre = [&] (int i)
    { return juce::roundToInt (2.5f + (float) i * segment + (segment - 1.5f) / 2.0f); };
    // The meter's own background over black; the translucent segment colours are blended onto
    // this, not onto black.
    const auto ground = juce::Colours::black.overlaidWith (surfaceAt (0.55f));
    EXPECT_TRUE (pixelNear (image, centre (0), 8, ground.overlaidWith (textAt (0.85f)), 4));
    EXPECT_TRUE (pixelNear (image, centre (9), 8, ground.overlaidWith (paletteAccent), 4));
    EXPECT_TRUE (pixelNear (image, centre (10), 8, ground.overlaidWith (textAt (0.1f)), 4));
}
