// The panel's layout table, its lookups by name and by point, the track
// table, and where the bar, the frame and the overlay sit at every size.

#include "PanelTestSupport.h"

#include "ui/perso/PanelGeometry.h"
#include "ui/perso/SkinElement.h"
#include "ui/perso/TrackDef.h"

#include <map>
#include <set>
#include <string>

namespace
{

using namespace veldo::ui::perso;
using veldo::test::PanelTest;

constexpr const char* zeroSizeRows[] = { "wheel", "altBtn", "lfoBtn", "bankBtn", "bankGroupLed", "bankRowLed" };

bool isZeroSizeName (const char* name)
{
    for (const auto* zero : zeroSizeRows)
        if (std::string (zero) == name)
            return true;
    return false;
}

} // namespace

TEST (SkinLayout, HasItsRowsKindsAndUniqueNames)
{
    ASSERT_EQ (skinLayout.size(), 141u);
    std::map<int, int> kinds;
    std::set<std::string> names;
    for (const auto& row : skinLayout)
    {
        ++kinds[row.kind];
        EXPECT_TRUE (names.insert (row.name).second) << row.name;
        EXPECT_STREQ (row.label, "");
        EXPECT_EQ (!row.hasArea(), isZeroSizeName (row.name)) << row.name;
    }
    EXPECT_EQ (kinds[SkinElement::Button], 42);
    EXPECT_EQ (kinds[SkinElement::KnobTouch], 10);
    EXPECT_EQ (kinds[SkinElement::Display], 1);
    EXPECT_EQ (kinds[SkinElement::Knob], 10);
    EXPECT_EQ (kinds[SkinElement::Led], 46);
    EXPECT_EQ (kinds[SkinElement::TrackPad], 16);
    EXPECT_EQ (kinds[SkinElement::StepKey], 16);

    EXPECT_STREQ (skinLayout[0].name, "familyBtn");
    EXPECT_STREQ (skinLayout[124].name, "display");
    EXPECT_STREQ (skinLayout[140].name, "capMaster");

    // Every knob's touch area has the knob's rectangle.
    for (const auto& [knob, touch] : { std::pair { "master", "capMaster" }, { "level", "capLevel" }, { "data1", "capData1" }, { "data8", "capData8" } })
    {
        const auto* k = findSkinElement (knob);
        const auto* t = findSkinElement (touch);
        ASSERT_TRUE (k != nullptr && t != nullptr);
        EXPECT_EQ (std::tie (k->x, k->y, k->w, k->h), std::tie (t->x, t->y, t->w, t->h)) << knob;
    }
}

TEST (SkinLayout, FindsExactNamesOnlyAndAnUnknownNameIsNotFound)
{
    for (const auto& row : skinLayout)
        EXPECT_EQ (SkinEditor::findElement (row.name), &row) << row.name;

    // Names come from learn, shortcut and profile files: whatever they hold
    // that is no row is not found (never a stand-in row).
    for (const auto* unknown : { "", "bar:play", "Step1", "familybtn", "familyBtn ", "step17", "data0", "slot9" })
        EXPECT_EQ (SkinEditor::findElement (unknown), nullptr) << '"' << unknown << '"';

    const auto* wheel = SkinEditor::findElement ("wheel");
    ASSERT_NE (wheel, nullptr);
    EXPECT_FALSE (wheel->hasArea());
}

TEST (SkinLayout, HitTestsByPointWithEdgesAndOrder)
{
    // A knob answers before its touch area; screen and LEDs are not hit.
    const auto* data3 = findSkinElement ("data3");
    EXPECT_EQ (SkinEditor::hitElement (data3->centreX(), data3->centreY()), data3);
    const auto* display = findSkinElement ("display");
    EXPECT_EQ (SkinEditor::hitElement (display->centreX(), display->centreY()), nullptr);
    const auto* led = findSkinElement ("stepLed5");
    EXPECT_EQ (SkinEditor::hitElement (led->centreX(), led->centreY()), nullptr);

    // Left and top edges belong to the key, right and bottom edges do not.
    const auto* step1 = findSkinElement ("step1");
    EXPECT_EQ (SkinEditor::hitElement ((float) step1->x, (float) step1->y), step1);
    EXPECT_EQ (SkinEditor::hitElement ((float) (step1->x + step1->w), step1->centreY()), nullptr);
    EXPECT_EQ (SkinEditor::hitElement (step1->centreX(), (float) (step1->y + step1->h)), nullptr);
    EXPECT_EQ (SkinEditor::hitElement ((float) (step1->x + step1->w) - 0.01f, step1->centreY()), step1);

    // Points outside the frame, and the corner where the zero-size rows sit.
    EXPECT_EQ (SkinEditor::hitElement (0.0f, 0.0f), nullptr);
    EXPECT_EQ (SkinEditor::hitElement (-5.0f, 300.0f), nullptr);
    EXPECT_EQ (SkinEditor::hitElement (2000.0f, 300.0f), nullptr);

    // A sweep over the whole frame: only hittable kinds come back, never a
    // zero-size row, a touch area, the screen or an LED.
    for (float y = -2.0f; y < (float) kFrameHeight + 2.0f; y += 1.5f)
        for (float x = -2.0f; x < (float) kFrameWidth + 2.0f; x += 1.5f)
            if (const auto* hit = SkinEditor::hitElement (x, y))
            {
                ASSERT_TRUE (hit->hasArea()) << hit->name;
                ASSERT_TRUE (hit->kind == SkinElement::Button || hit->kind == SkinElement::Knob || hit->kind == SkinElement::TrackPad
                    || hit->kind == SkinElement::StepKey)
                    << hit->name;
            }
}

TEST (SkinLayout, TrackTableAndPadNames)
{
    EXPECT_STREQ (veldo::trackDef (-3).code, "BD");
    EXPECT_STREQ (veldo::trackDef (16).code, "P4");
    EXPECT_STREQ (veldo::trackDef (9).code, "OH");
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ (SkinEditor::trackIndexByName (pad), pad);
    EXPECT_EQ (SkinEditor::trackIndexByName (16), -1);
    EXPECT_EQ (SkinEditor::trackIndexByName (-1), -1);

    EXPECT_EQ (SkinEditor::padElementName (0), "slot1");
    EXPECT_EQ (SkinEditor::padElementName (7), "slot8");
    EXPECT_EQ (SkinEditor::padElementName (8), "mute1");
    EXPECT_EQ (SkinEditor::padLedName (15), "muteLed8");
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto* element = SkinEditor::findElement (SkinEditor::padElementName (pad));
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->kind, SkinElement::TrackPad);
        EXPECT_EQ (element->y, pad < 8 ? 475 : 535);
        EXPECT_NE (SkinEditor::findElement (SkinEditor::padLedName (pad)), nullptr);
    }
}

TEST (PanelGeometry, LaysOutBarFrameAndOverlay)
{
    struct Case
    {
        bool standalone;
        int width, height;
        int barWidth, barPixels;
        float barScale;
        int originX, originY, panelWidth, panelHeight;
        int overlayInsetX, overlayInsetY;
    };
    const Case cases[] = {
        // Initial size in the standalone program: the bar is laid out 1544
        // wide and drawn shrunk.
        { true, 1350, 790, 1544, 38, 1350.0f / 1544.0f, 0, 42, 1350, 745, 81, 45 },
        // The plug-in at the same size.
        { false, 1350, 790, 1418, 42, 1350.0f / 1418.0f, 0, 44, 1350, 745, 81, 45 },
        // A wide plug-in: the bar at its natural height, as wide as the editor.
        { false, 2532, 1442, 2532, 44, 1.0f, 0, 44, 2532, 1398, 152, 84 },
        // A window wider than the frame: equal bands left and right.
        { false, 2000, 790, 2000, 44, 1.0f, 325, 44, 1351, 746, 81, 45 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.standalone ? " standalone" : " plug-in"));
        const auto g = PanelGeometry::layout (c.width, c.height, c.standalone);
        EXPECT_EQ (g.barBounds, juce::Rectangle<int> (0, 0, c.barWidth, 44));
        EXPECT_NEAR (g.barScale, c.barScale, 1e-5f);
        EXPECT_EQ (g.barTransform().isIdentity(), c.barScale >= 1.0f);
        EXPECT_EQ (g.barPixels, c.barPixels);
        EXPECT_EQ (g.panelOrigin, juce::Point<int> (c.originX, c.originY));
        EXPECT_EQ (g.panelSize, juce::Point<int> (c.panelWidth, c.panelHeight));
        EXPECT_EQ (g.overlayBounds, juce::Rectangle<int> (c.originX + c.overlayInsetX, c.originY + c.overlayInsetY, c.panelWidth - 2 * c.overlayInsetX, c.panelHeight - 2 * c.overlayInsetY));
        EXPECT_FLOAT_EQ (g.panelScale, std::min ((float) (c.height - c.barPixels) / 932.0f, (float) c.width / 1688.0f));
    }

    // A window taller than the frame: equal bands above and below.
    const auto tall = PanelGeometry::layout (1350, 1200, false);
    const int above = tall.panelOrigin.y - tall.barPixels;
    const int below = 1200 - (tall.panelOrigin.y + tall.panelSize.y);
    EXPECT_EQ (tall.panelOrigin.x, 0);
    EXPECT_GT (above, 100);
    EXPECT_LE (std::abs (above - below), 1);
}

TEST_F (PanelTest, OpensAtItsSizeWithItsLimitsAndAspect)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 1350);
    EXPECT_EQ (e.getHeight(), 790);
    EXPECT_TRUE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 844);
    EXPECT_EQ (constrainer->getMinimumHeight(), 494);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2532);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1442);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1350.0 / 790.0, 1e-9);

    // The layout follows every size change.
    EXPECT_EQ (e.getGeometry().panelOrigin, juce::Point<int> (0, 44));
    e.setSize (2532, 1442);
    EXPECT_EQ (e.getGeometry().panelSize, juce::Point<int> (2532, 1398));
}

TEST_F (PanelTest, ElementCentresHitTheirElementsAtEverySize)
{
    auto& e = openEditor (juce::AudioProcessor::wrapperType_Standalone);
    for (const auto& [w, h] : { std::pair { 1350, 790 }, { 844, 494 }, { 2532, 1442 }, { 1600, 790 }, { 1000, 1000 } })
    {
        e.setBounds (0, 0, w, h);
        for (const auto& row : skinLayout)
        {
            if (!row.hasArea() || row.kind == SkinElement::Led || row.kind == SkinElement::Display)
                continue;
            const auto frame = e.toFramePoint (veldo::test::centreOf (e, row.name));
            const auto* hit = SkinEditor::hitElement (frame.x, frame.y);
            ASSERT_NE (hit, nullptr) << row.name << " at " << w << " x " << h;
            // A touch area answers as its knob.
            if (row.kind == SkinElement::KnobTouch)
                EXPECT_EQ (hit->kind, SkinElement::Knob) << row.name;
            else
                EXPECT_EQ (hit, &row) << row.name << " at " << w << " x " << h;
        }

        // Frame and component points map back onto each other.
        const auto p = e.toComponentPoint ({ 100.0f, 200.0f });
        EXPECT_NEAR (e.toFramePoint (p).x, 100.0f, 1e-3f);
        EXPECT_NEAR (e.toFramePoint (p).y, 200.0f, 1e-3f);
    }
}
