// The embedded skins and display font: sizes, the lit legends printed in
// their rectangles with blank plate beside them, decoding once per process.

#include "PanelTestSupport.h"

#include "VeldoBinaryData.h"
#include "ui/perso/LitLegend.h"
#include "ui/perso/SkinImages.h"

namespace
{

using namespace veldo::ui::perso;
using veldo::test::PanelTest;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

} // namespace

TEST (SkinResources, SkinsAreTwoPixelsPerFrameUnitWithLegendsAndBlankPatches)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& skin : { SkinImages::light(), SkinImages::dark() })
    {
        ASSERT_TRUE (skin.isValid());
        ASSERT_EQ (skin.getWidth(), 3376);
        ASSERT_EQ (skin.getHeight(), 1864);

        for (const auto& legend : litLegends)
        {
            SCOPED_TRACE (legend.legend);
            // The patch the panel copies over a lit legend is bare plate:
            // each row one colour (the plate shades only from top to bottom).
            int worst = 0;
            for (int y = legend.patchY() * 2; y < (legend.patchY() + legend.patchH()) * 2; ++y)
            {
                const auto first = skin.getPixelAt (legend.patchX() * 2, y);
                for (int x = legend.patchX() * 2; x < (legend.patchX() + legend.patchW()) * 2; ++x)
                    worst = std::max (worst, channelDistance (skin.getPixelAt (x, y), first));
            }
            EXPECT_LE (worst, 3);

            // The printed legend fills its rectangle: ink reaches near each
            // of its four edges, and nothing is printed just outside it.
            const auto plate = skin.getPixelAt (legend.patchX() * 2, legend.y * 2 + legend.h);
            auto inkInColumn = [&] (int x)
            {
                for (int y = legend.y * 2; y < (legend.y + legend.h) * 2; ++y)
                    if (channelDistance (skin.getPixelAt (x, y), plate) > 120)
                        return true;
                return false;
            };
            EXPECT_TRUE (inkInColumn (legend.x * 2) || inkInColumn (legend.x * 2 + 1));
            EXPECT_TRUE (inkInColumn ((legend.x + legend.w) * 2 - 1) || inkInColumn ((legend.x + legend.w) * 2 - 2));
            EXPECT_FALSE (inkInColumn (legend.x * 2 - 3));
            EXPECT_FALSE (inkInColumn ((legend.x + legend.w) * 2 + 2));
        }
    }
}

TEST (SkinResources, TheDisplayFontIsEmbedded)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto face = juce::Typeface::createSystemTypefaceFor (VeldoBinaryData::jetbrainsmono700_ttf, (size_t) VeldoBinaryData::jetbrainsmono700_ttfSize);
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "JetBrains Mono");
    EXPECT_EQ (face->getStyle(), "Bold");
}

TEST_F (PanelTest, EditorsShareSkinsDecodedOncePerProcess)
{
    auto& p = makeProcessor();
    auto& first = openEditor();
    const auto light = first.lightSkinImage;
    const auto dark = first.darkSkinImage;
    {
        veldo::ui::perso::SkinEditor second (p);
        EXPECT_TRUE (second.lightSkinImage == light);
        EXPECT_TRUE (second.darkSkinImage == dark);
        EXPECT_EQ (SkinImages::decodeCount(), 1);
        p.editorBeingDeleted (&second);
    }
    // The processor keeps one receiver: the editor that went took it along.
    EXPECT_EQ (p.midiExecutor, nullptr);
}
