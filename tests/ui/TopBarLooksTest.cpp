// The window-controls strip with fake window hooks, and how the bar and its
// buttons look: pixels probed with a tolerance, snapshots in the build folder.

#include "TopBarTestSupport.h"

#include "ui/perso/Palette.h"

namespace
{

using namespace veldo::test;
using veldo::ui::paletteAccent;
using veldo::ui::paletteBackground;
using veldo::ui::paletteText;

juce::Colour over (juce::Colour ground, juce::Colour ink, float alpha)
{
    return ground.interpolatedWith (ink, alpha);
}

} // namespace

TEST_F (TopBarTest, TheWindowStripCallsOptionsMinimiseAndCloseByWhereTheReleaseIs)
{
    installWindowHooks();
    talvex::ControlesFenetre strip;
    strip.setSize (120, 36);

    struct Case
    {
        float x, y;
        int options, minimise, close;
    };
    const Case cases[] = {
        { 63.0f, 18.0f, 1, 0, 0 },
        { 64.0f, 18.0f, 1, 1, 0 },
        { 91.0f, 18.0f, 1, 2, 0 },
        { 92.0f, 18.0f, 1, 2, 1 },
        { 130.0f, 18.0f, 1, 2, 1 }, // released outside: nothing
        { 30.0f, 40.0f, 1, 2, 1 },
        { 30.0f, -1.0f, 1, 2, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        strip.mouseUp (mouseEventAt (strip, { c.x, c.y }));
        EXPECT_EQ (optionsCalls, c.options);
        EXPECT_EQ (minimiseCalls, c.minimise);
        EXPECT_EQ (closeCalls, c.close);
    }
    EXPECT_EQ (optionsTarget, &strip);

    // The highlight follows the pointer and leaves with it.
    for (const auto& [x, zone] : { std::pair { 63.0f, 0 }, { 64.0f, 1 }, { 92.0f, 2 } })
    {
        strip.mouseMove (mouseEventAt (strip, { x, 18.0f }));
        EXPECT_EQ (strip.hoverZone, zone) << x;
    }
    const auto lit = snapshotOf (strip);
    writeSnapshot (lit, "topbar-window-strip-close-lit.png");
    EXPECT_TRUE (pixelNear (lit, 106, 18, strip.accent, 40)); // the cross's centre
    EXPECT_EQ (lit.getPixelAt (40, 2).getAlpha(), 0); // no background of its own
    strip.mouseExit (mouseEventAt (strip, { 200.0f, 18.0f }));
    EXPECT_EQ (strip.hoverZone, -1);
    EXPECT_FALSE (strip.getWantsKeyboardFocus());

    // Empty hooks: the strip does nothing.
    standaloneHooks() = StandaloneHooks {};
    for (const float x : { 10.0f, 70.0f, 100.0f })
        strip.mouseUp (mouseEventAt (strip, { x, 18.0f }));
    EXPECT_EQ (optionsCalls + minimiseCalls + closeCalls, 4);
}

TEST_F (TopBarTest, TheBarDrawsItsLooksFromToggleHeldAndModeStates)
{
    auto& b = openBar (true);
    auto& p = *processor;
    b.setTransform ({});
    p.allTracksMode.store (true); // ALL on: a lit mode switch
    b.refresh();
    b.undoBtn.getProperties().set ("tenu", true); // UNDO held while disabled
    b.repaint();

    const auto image = snapshotOf (b);
    writeSnapshot (image, "topbar-standalone.png");

    // Ground, the bottom line and a separator.
    EXPECT_TRUE (pixelNear (image, 1300, 20, paletteBackground));
    EXPECT_TRUE (pixelNear (image, 1300, 43, veldo::ui::paletteSurface));
    EXPECT_TRUE (pixelNear (image, 440, 22, over (paletteBackground, paletteText, 0.14f), 4));

    // ALL's lamp is filled with the accent; its face is tinted.
    const int lampX = b.all.getX() + 8, lampY = b.all.getY() + 18;
    EXPECT_TRUE (pixelNear (image, lampX, lampY, paletteAccent, 8));
    EXPECT_TRUE (pixelNear (image, b.all.getRight() - 4, b.all.getY() + 8, over (paletteBackground, paletteAccent, 0.3f), 6));

    // LINK is an inactive, enabled mode switch: no fill, an outlined lamp.
    EXPECT_TRUE (pixelNear (image, b.link.getRight() - 4, b.link.getY() + 8, paletteBackground));
    EXPECT_TRUE (pixelNear (image, b.link.getX() + 8, lampY, paletteBackground, 3));

    // A held button shows the active look even though its toggle is off.
    EXPECT_TRUE (pixelNear (image, b.undoBtn.getRight() - 4, b.undoBtn.getY() + 8, over (paletteBackground, paletteAccent, 0.3f), 6));

    // The window strip's "OPTIONS" box outline in the bar's ink at 0.45
    // (its top edge straddles two pixel rows).
    EXPECT_TRUE (pixelNear (image, b.windowControls.getX() + 30, b.windowControls.getY() + 5, over (paletteBackground, paletteText, 0.225f), 12));

    // The plug-in's bar, for the eye.
    closeEditor();
    standaloneHooks() = StandaloneHooks {};
    auto& plugin = openBar (false);
    writeSnapshot (snapshotOf (*editor), "topbar-in-editor.png");
    plugin.setTransform ({});
    writeSnapshot (snapshotOf (plugin), "topbar-plugin.png");
}

TEST_F (TopBarTest, DisabledAndEnabledModeSwitchesOutlineTheirLampAtTheirAlphas)
{
    veldo::ui::LookBarre look;
    veldo::ui::BoutonBarre button ("ABC");
    button.getProperties().set ("mode", true);
    button.setSize (60, 36);

    const auto lampPixel = [&] (bool enabled)
    {
        button.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 60, 36, true);
        juce::Graphics g (image);
        g.fillAll (paletteBackground);
        look.drawButtonBackground (g, button, {}, false, false);
        return image.getPixelAt (6, 18); // the lamp's left edge
    };
    EXPECT_TRUE (colourNear (lampPixel (true), over (paletteBackground, paletteText, 0.45f), 10));
    EXPECT_TRUE (colourNear (lampPixel (false), over (paletteBackground, paletteText, 0.12f), 10));
    EXPECT_EQ (look.getTextButtonFont (button, 10).getHeight(), 14.0f);
    EXPECT_TRUE (look.getTextButtonFont (button, 80).isBold());
}
