// Painting the panel: lit legends on both skins, LEDs, pad flashes, step
// keys, knob pointers, and what a missing skin or a name the table lacks
// draws.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"

using veldo::test::PanelTest;
using veldo::ui::perso::SkinEditor;

namespace
{

/** Pixels of the shot within a frame rectangle near a colour. */
int countNear (const SkinEditor& editor, const juce::Image& shot, juce::Rectangle<float> frameArea, juce::Colour colour, int tolerance)
{
    // The frame rectangle is widened to whole component pixels and then clipped to the shot, so
    // the loops read only pixels that exist. If nothing is left after clipping, the count is 0,
    // which also satisfies a test that expects no match.
    const auto area = editor.getGeometry().enclosingComponentArea (frameArea).getIntersection (shot.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (veldo::test::colourNear (shot.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}

// A name the table lacks gives an empty rectangle at the origin instead of a failure, so a
// misspelt name can let an "expect no pixels" check pass.
juce::Rectangle<float> frameAreaOf (const juce::String& name)
{
    const auto* e = SkinEditor::findElement (name);
    return e != nullptr ? juce::Rectangle<float> ((float) e->x, (float) e->y, (float) e->w, (float) e->h) : juce::Rectangle<float>();
}

juce::Colour centrePixel (SkinEditor& editor, const juce::Image& shot, const juce::String& name)
{
    // centreOf records a test failure for an unknown name but still returns a point, the origin,
    // so the caller goes on with a pixel from the corner.
    const auto c = veldo::test::centreOf (editor, name);
    return shot.getPixelAt ((int) c.x, (int) c.y);
}

/** A transparent frame-sized image drawn into by one of the editor's layers, in frame units. */
juce::Image drawnAlone (const std::function<void (juce::Graphics&)>& draw)
{
    // The image starts fully transparent and no scale is applied, so one pixel is one frame unit.
    // Table coordinates can be probed directly, and a pixel with alpha above 0 was touched by the
    // layer.
    juce::Image image (juce::Image::ARGB, 1688, 932, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool anyPixel (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 1)
        for (int x = 0; x < image.getWidth(); x += 1)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

} // namespace

// The legend is counted with FUNCTION off and then on for each skin. The zero count when off shows
// that the printed plate has nothing near the lit colour, so the pixels found later come from the
// latch.
TEST_F (PanelTest, LitLegendsTakeTheSkinsLegendColour)
{
    auto& e = openEditor();
    const juce::Rectangle<float> legend (61.0f, 393.0f, 66.0f, 11.0f); // FUNCTION, as printed
    for (const bool dark : { false, true })
    {
        e.darkSkin = dark;
        const auto colour = juce::Colour (dark ? 0xffff5a46u : 0xffd9301fu);
        // Both reds map to the one colour of the current skin, while keyBlue passes through
        // unchanged.
        EXPECT_EQ (e.legendColour (SkinEditor::ledRed), colour);
        EXPECT_EQ (e.legendColour (SkinEditor::alertRed), colour);
        EXPECT_EQ (e.legendColour (SkinEditor::keyBlue), SkinEditor::keyBlue);

        e.functionLatched = false;
        const int unlit = countNear (e, veldo::test::snapshotOf (e), legend, colour, 24);
        e.functionLatched = true;
        const auto shot = veldo::test::snapshotOf (e);
        const int lit = countNear (e, shot, legend, colour, 24);
        EXPECT_EQ (unlit, 0) << (dark ? "dark" : "light");
        EXPECT_GT (lit, 40) << (dark ? "dark" : "light");
        veldo::test::writeSnapshot (shot, dark ? "panel-function-lit-dark.png" : "panel-function-lit-light.png");
    }
}

TEST_F (PanelTest, LedsShowOnAndOffAndAMissingSkinStillDrawsThemOnBlack)
{
    auto& e = openEditor();
    e.tempoLedSeen = false;
    auto shot = veldo::test::snapshotOf (e);
    const auto off = centrePixel (e, shot, "tempoLed");
    // The flag is set by hand and the refresh timer is stopped, so the two shots differ by this
    // flag alone.
    e.tempoLedSeen = true;
    shot = veldo::test::snapshotOf (e);
    const auto on = centrePixel (e, shot, "tempoLed");
    EXPECT_LT (off.getRed(), 140) << off.toDisplayString (true);
    EXPECT_GT (on.getRed(), 220) << on.toDisplayString (true);
    EXPECT_GT (on.getGreen(), 120) << on.toDisplayString (true); // the hot spot
    // The page LED of knob page 0 is lit, the others not.
    EXPECT_GT (centrePixel (e, shot, "pageLed1").getRed(), 220);
    EXPECT_LT (centrePixel (e, shot, "pageLed3").getRed(), 140);

    // A skin that failed to decode: black plate, the LEDs still there.
    e.lightSkinImage = juce::Image();
    // The light skin must be the one selected, since that is the image just emptied.
    e.darkSkin = false;
    e.functionLatched = true;
    shot = veldo::test::snapshotOf (e);
    veldo::test::writeSnapshot (shot, "panel-no-skin.png");
    // A spot on the bare plate, away from the LEDs probed below, has to be exactly black, hence
    // tolerance 0.
    const auto plate = e.toComponentPoint ({ 800.0f, 880.0f });
    EXPECT_TRUE (veldo::test::pixelNear (shot, (int) plate.x, (int) plate.y, juce::Colours::black, 0));
    EXPECT_GT (centrePixel (e, shot, "tempoLed").getRed(), 220);
    EXPECT_LT (centrePixel (e, shot, "pageLed3").getRed(), 140);
    // An unlit LED is dark but not black: red between 20 and 140 tells it from the empty plate,
    // which would give 0.
    EXPECT_GT (centrePixel (e, shot, "pageLed3").getRed(), 20);
}

TEST_F (PanelTest, PadsLightTheSelectedTrackAndFlashUnmutedTriggers)
{
    auto& e = openEditor();
    auto& p = *processor;
    p.selectedTrack = 0;
    const int pad = 1; // slot2
    // Pads and tracks are numbered separately, so the flash and the mute below use this track
    // index while the drawing is looked up by pad. It must not be 0, because track 0 is selected
    // and its pad would already be green.
    const int track = SkinEditor::trackIndexByName (pad);
    ASSERT_GT (track, 0);
    const auto area = frameAreaOf (SkinEditor::padElementName (pad));

    auto shot = veldo::test::snapshotOf (e);
    EXPECT_GT (countNear (e, shot, frameAreaOf ("slot1"), SkinEditor::padGreen, 20), 15);
    EXPECT_EQ (countNear (e, shot, area, SkinEditor::padGreen, 20), 0);
    EXPECT_EQ (countNear (e, shot, area, SkinEditor::padFlashRed, 20), 0);

    // No tick runs between this line and the muted shot, so the red that goes missing there is
    // down to the mute and not to a flash run out by the timer.
    e.padFlash[(size_t) track] = 2;
    shot = veldo::test::snapshotOf (e);
    veldo::test::writeSnapshot (shot, "panel-pad-flash.png");
    EXPECT_GT (countNear (e, shot, area, SkinEditor::padFlashRed, 20), 15);

    // A muted track never flashes; in MUTE mode every unmuted pad is lit.
    p.toggleTrackMute (track);
    shot = veldo::test::snapshotOf (e);
    EXPECT_EQ (countNear (e, shot, area, SkinEditor::padFlashRed, 20), 0);
    e.muteModeOn = true;
    shot = veldo::test::snapshotOf (e);
    EXPECT_EQ (countNear (e, shot, area, SkinEditor::padGreen, 20), 0);
    // Pad index 3 is neither muted nor selected, so its green comes from MUTE mode alone.
    EXPECT_GT (countNear (e, shot, frameAreaOf (SkinEditor::padElementName (3)), SkinEditor::padGreen, 20), 15);
}

TEST_F (PanelTest, StepKeysShowTrigsOnlyWithinTheTrackLength)
{
    auto& e = openEditor();
    auto& p = *processor;
    p.selectedTrack = 0;
    p.setStep (0, 0, true, 0.8f);
    // Step index 4 holds a trig, but a length of 4 covers only indices 0 to 3, so key 5 must show
    // neither bar nor lit LED.
    p.setStep (0, 4, true, 0.8f);
    auto& track = p.patternBank[(size_t) p.currentPatternIndex()].tracks[0];
    auto& first = track.steps[0];
    first.lockCount = 5; // five locks show four dots
    for (int i = 0; i < 5; ++i)
        first.locks[(size_t) i].param = (uint8_t) i;
    track.length = 4;

    const auto shot = veldo::test::snapshotOf (e);
    veldo::test::writeSnapshot (shot, "panel-step-keys.png");
    const auto key1 = frameAreaOf ("step1"), key5 = frameAreaOf ("step5");
    // The strip where the trig bar is drawn: 7 units in from each side, 5 down and 4 high. It ends
    // at 9, above the lock dots that start at 13.5, so the two checks don't mix.
    const juce::Rectangle<float> bar1 (key1.getX() + 7.0f, key1.getY() + 5.0f, key1.getWidth() - 14.0f, 4.0f);
    const juce::Rectangle<float> bar5 (key5.getX() + 7.0f, key5.getY() + 5.0f, key5.getWidth() - 14.0f, 4.0f);
    EXPECT_GT (countNear (e, shot, bar1, SkinEditor::trigRed, 40), 20);
    EXPECT_EQ (countNear (e, shot, bar5, SkinEditor::trigRed, 40), 0);
    EXPECT_GT (centrePixel (e, shot, "stepLed1").getRed(), 220);
    EXPECT_LT (centrePixel (e, shot, "stepLed5").getRed(), 140);

    const juce::Rectangle<float> dots (key1.getX() + 7.0f + 6.0f, key1.getY() + 7.5f + 6.0f, 40.0f, 4.0f);
    const int dotPixels = countNear (e, shot, dots, SkinEditor::keyBlue, 40);
    // Dots are 7 units apart, so four start at 0, 7, 14 and 21, and a fifth would start at 28.
    // That place must stay free of blue although five locks are set.
    const juce::Rectangle<float> fifth (key1.getX() + 7.0f + 6.0f + 28.0f, key1.getY() + 7.5f + 6.0f, 4.0f, 4.0f);
    EXPECT_GT (dotPixels, 8);
    EXPECT_EQ (countNear (e, shot, fifth, SkinEditor::keyBlue, 40), 0);
}

TEST_F (PanelTest, KnobPointersUnknownNamesAndZeroSizeRows)
{
    auto& e = openEditor();
    const auto* knob = SkinEditor::findElement ("capData1");
    ASSERT_NE (knob, nullptr);
    // Probe offsets are given in knob radii, so the checks hold for whatever size the table gives
    // the knob.
    const float cx = knob->centreX(), cy = knob->centreY(), r = (float) knob->w / 2.0f;

    // No value (-1): straight up; above 1: the end of the sweep, down-right.
    for (const auto& [value, dx, dy] : { std::tuple { -1.0f, 0.0f, -0.6f }, std::tuple { 0.5f, 0.0f, -0.6f }, std::tuple { 7.0f, 0.42f, 0.42f }, std::tuple { 0.0f, -0.42f, 0.42f } })
    {
        const auto image = drawnAlone ([&] (juce::Graphics& g)
            { e.drawKnobPointer (g, "capData1", value); });
        // Each probe lies about 0.6 of the radius from the centre: 0.42 both ways is 0.42 x 1.414
        // = 0.59 along the diagonal. As y grows downwards, value 0 points down-left, 0.5 straight
        // up, and 7 is held at the down-right end.
        EXPECT_TRUE (veldo::test::pixelNear (image, juce::roundToInt (cx + dx * r), juce::roundToInt (cy + dy * r), SkinEditor::pointerWhite, 30)) << value;
    }

    // Names the table lacks and rows without area draw nothing.
    e.hoverElement = "bankGroupLed";
    const auto nothing = drawnAlone ([&] (juce::Graphics& g)
        {
            e.drawKnobPointer (g, "noSuchKnob", 0.5f);
            e.drawLedByName (g, "noSuchLed", true);
            e.drawLitButton (g, "noSuchButton", SkinEditor::ledRed);
            e.drawLitButton (g, "altBtn", SkinEditor::ledRed);
            e.drawLedByName (g, "bankGroupLed", true);
            e.drawLedByName (g, "bankRowLed", true);
            // drawFillButton takes no name and works from hoverElement, which is set above to a
            // row without area.
            e.drawFillButton (g); });
    EXPECT_FALSE (anyPixel (nothing));

    // A button without a legend gets a faint tint; a hovered button a light one.
    e.hoverElement = "play";
    // Both layers go into one image, as each is probed only at the centre of its own button.
    const auto tinted = drawnAlone ([&] (juce::Graphics& g)
        {
            e.drawLitButton (g, "reloadBtn", SkinEditor::ledRed);
            e.drawFillButton (g); });
    const auto reload = frameAreaOf ("reloadBtn").getCentre();
    const auto tint = tinted.getPixelAt ((int) reload.x, (int) reload.y);
    EXPECT_NEAR (tint.getAlpha(), 31, 1); // 0.12 of 0xffd64636
    // getPixelAt gives the colour with alpha divided out again, so the tint reads close to its
    // full red, 214 against 70 green. At alpha 31 one stored level is worth about 8, and the
    // margin of 80 leaves room for that rounding.
    EXPECT_GT (tint.getRed(), tint.getGreen() + 80) << tint.toDisplayString (true);
    const auto play = frameAreaOf ("play").getCentre();
    // Alpha 36 of 255 is an opacity of about 0.14, slightly stronger than the 0.12 tint.
    EXPECT_EQ (tinted.getPixelAt ((int) play.x, (int) play.y).getAlpha(), 36);
}
