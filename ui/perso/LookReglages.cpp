/*
 * Restyles the widgets of settings windows on top of the general look, whose constructor runs
 * first, so that colours set again here replace the inherited ones. Painting methods take their
 * colours mainly from the palette helpers, and the JUCE colour ids serve the widgets that look
 * them up themselves. A toggle button delegates its box to drawTickBox(), and the level meter gets
 * its count of lit segments from litMeterSegments().
 */
#include "ui/perso/LookReglages.h"

#include "ui/perso/Palette.h"

#include <cmath>

namespace veldo::ui
{

LookReglages::LookReglages()
{
    setColour (juce::ResizableWindow::backgroundColourId, paletteBackground);
    setColour (juce::Label::textColourId, textAt (0.88f));
    setColour (juce::ListBox::backgroundColourId, surfaceAt (0.55f));
    setColour (juce::ListBox::outlineColourId, textAt (0.22f));
    setColour (juce::ListBox::textColourId, paletteText);
    setColour (juce::ToggleButton::textColourId, textAt (0.92f));
    setColour (juce::ToggleButton::tickColourId, paletteAccent);
    setColour (juce::ToggleButton::tickDisabledColourId, textAt (0.35f));
    setColour (juce::ScrollBar::thumbColourId, textAt (0.35f));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000u));
    setColour (juce::TextEditor::backgroundColourId, surfaceAt (0.55f));
    setColour (juce::TextEditor::textColourId, paletteText);
    setColour (juce::TextEditor::outlineColourId, textAt (0.22f));
    setColour (juce::TextEditor::focusedOutlineColourId, paletteAccent);
    setColour (juce::TextEditor::highlightColourId, accentAt (0.35f));
    setColour (juce::CaretComponent::caretColourId, paletteAccent);
    setColour (juce::ComboBox::outlineColourId, textAt (0.28f));
    setColour (juce::AlertWindow::backgroundColourId, paletteBackground);
    setColour (juce::AlertWindow::textColourId, paletteText);
    setColour (juce::AlertWindow::outlineColourId, textAt (0.22f));
    // An opaque button colour makes the inherited drawButtonBackground() take its filled and
    // outlined branch. The general look's transparent value gives flat buttons instead.
    setColour (juce::TextButton::buttonColourId, paletteSurface);
}

void LookReglages::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    if (thumbSize <= 0)
        return;

    juce::Rectangle<float> thumb;
    // The thumb takes the middle 40 % of the bar's thickness. A vertical bar 10 wide at x = 0
    // gives 3 to 7, and the half-pixel inset below leaves 3.5 to 6.5.
    if (isScrollbarVertical)
        thumb = { (float) x + (float) width * 0.3f, (float) thumbStartPosition, (float) width * 0.4f, (float) thumbSize };
    else
        thumb = { (float) thumbStartPosition, (float) y + (float) height * 0.3f, (float) thumbSize, (float) height * 0.4f };
    thumb = { thumb.getX() + 0.5f, thumb.getY() + 0.5f, thumb.getWidth() - 1.0f, thumb.getHeight() - 1.0f };

    g.setColour (textAt (isMouseOver || bar.isMouseOver (true) ? 0.55f : 0.32f));
    g.fillRoundedRectangle (thumb, juce::jmin (thumb.getWidth(), thumb.getHeight()) / 2.0f);
}

void LookReglages::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled, bool highlighted, bool)
{
    // The half-pixel offset centres the 1-pixel outline on whole pixels. For a 15-pixel tick area
    // the box is 12 wide and the mark inside it 6, which leaves 3 on every side.
    const juce::Rectangle<float> box (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f);
    g.setColour (paletteBackground);
    g.fillRoundedRectangle (box, 2.5f);
    g.setColour (!isEnabled ? textAt (0.2f) : (highlighted ? textAt (0.7f) : textAt (0.45f)));
    g.drawRoundedRectangle (box, 2.5f, 1.0f);

    if (ticked)
    {
        g.setColour (isEnabled ? paletteAccent : textAt (0.35f));
        g.fillRoundedRectangle (x + 4.5f, y + 4.5f, w - 9.0f, h - 9.0f, 1.5f);
    }
}

void LookReglages::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float height = (float) button.getHeight();
    // The box follows the button's height up to 15 pixels: a height of 15 gives 12, while a height
    // of 24 would give 19.2 and is capped.
    const float tick = juce::jmin (0.8f * height, 15.0f);
    drawTickBox (g, button, 4.0f, (height - tick) / 2.0f, tick, tick, button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setFont (plain (12.5f));
    const auto colour = button.findColour (juce::ToggleButton::textColourId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    const int t = (int) tick;
    // With a 15-pixel box, which ends at x = 19, the text starts at 25 and stops 2 pixels before
    // the right edge. It may wrap to two lines.
    g.drawFittedText (button.getButtonText(), t + 10, 0, button.getWidth() - t - 12, button.getHeight(), juce::Justification::centredLeft, 2);
}

juce::Font LookReglages::getLabelFont (juce::Label& label)
{
    // Labels keep their own font above a height of 16, as a heading would; at 16 or below, the
    // font set on the label is replaced.
    return label.getFont().getHeight() > 16.0f ? label.getFont() : plain (12.5f);
}

int LookReglages::litMeterSegments (float level)
{
    // The fourth root spreads quiet levels over more segments: 0.01 lights 4 of 12, 0.0625 lights
    // 6 and 1 lights all 12. The clamp keeps a negative level out of the root and the count within
    // 0 to 12.
    return juce::roundToInt (12.0f * std::pow (juce::jlimit (0.0f, 1.0f, level), 0.25f));
}

void LookReglages::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    const float w = (float) width, h = (float) height;
    g.setColour (surfaceAt (0.55f));
    g.fillRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f);
    g.setColour (textAt (0.22f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);

    // The 1 is the outline's inset and the 4 is two pixels of padding at either end. A width of
    // 125 gives a pitch of 10, with bars 8.5 wide and gaps of 1.5.
    const float segment = (w - 1.0f - 4.0f) / 12.0f;
    const int lit = litMeterSegments (level);
    for (int i = 0; i < 12; ++i)
    {
        // The last three segments use the accent colour; the first of them lights at a level of
        // about 0.39.
        if (i < lit)
            g.setColour (i >= 9 ? paletteAccent : textAt (0.85f));
        else
            g.setColour (textAt (0.1f));
        g.fillRoundedRectangle (2.5f + (float) i * segment, 3.5f, segment - 1.5f, h - 1.0f - 6.0f, 1.0f);
    }
}

} // namespace veldo::ui
