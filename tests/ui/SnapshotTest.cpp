// Pictures of the whole editor at its default size, light and dark, in the
// build folder's "ui-snapshots" for a person to look at.

#include "PanelTestSupport.h"

#include "ui/perso/Palette.h"

using veldo::test::PanelTest;

TEST_F (PanelTest, WritesSnapshotsOfTheEditorLightAndDark)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getWidth(), 1350);
    ASSERT_EQ (e.getHeight(), 790);

    for (const bool dark : { false, true })
    {
        e.darkSkin = dark;
        const auto shot = veldo::test::snapshotOf (e);
        const auto file = veldo::test::writeSnapshot (shot, dark ? "editor-dark.png" : "editor-light.png");
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_GT (file.getSize(), 10000);

        // The top bar above the frame shows its ground between LIMIT and
        // DARK; the frame shows the skin (the screen's glass is light on both).
        EXPECT_TRUE (veldo::test::pixelNear (shot, 1247, 20, veldo::ui::paletteBackground, 2));
        const auto screen = e.elementCentre (*veldo::ui::perso::SkinEditor::findElement ("display"));
        EXPECT_TRUE (veldo::test::pixelNear (shot, (int) screen.x, (int) screen.y, juce::Colour (0xffececE7u), 12));
        const auto plate = e.toComponentPoint ({ 800.0f, 880.0f });
        const auto plateColour = shot.getPixelAt ((int) plate.x, (int) plate.y);
        EXPECT_EQ (plateColour.getBrightness() < 0.5f, dark) << plateColour.toDisplayString (false);
    }
}
