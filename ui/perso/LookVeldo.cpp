/*
 * Draws buttons, popup menus, combo boxes and rotary sliders for JUCE, which calls these overrides
 * whenever a widget using this look is painted or measured. The constructor first fixes the
 * typeface names and then fills the colour table that the widgets and some of the drawing methods
 * read. Menus use their own pair of inks instead of the palette, swapping them for the highlighted
 * row. Sizes reported by the measuring methods have to agree with the margins used by the drawing
 * ones, so change them together.
 */
#include "ui/perso/LookVeldo.h"

#include "ui/perso/Palette.h"

#include <cmath>

namespace veldo::ui
{

const juce::Colour LookVeldo::menuInk { 0xfffffbd8u };
const juce::Colour LookVeldo::menuGround { 0xff050505u };

LookVeldo::LookVeldo()
{
    // This changes the process's default look, while the next line sets the name on this object.
    // Creating another look repeats the call with the same name and so has no further effect.
    pinDefaultTypefaces();
    setDefaultSansSerifTypefaceName ("DejaVu Sans");

    setColour (juce::ResizableWindow::backgroundColourId, paletteBackground);
    setColour (juce::Label::textColourId, textAt (0.85f));
    setColour (juce::ComboBox::textColourId, textAt (0.92f));
    setColour (juce::ComboBox::backgroundColourId, paletteBackground);
    setColour (juce::ComboBox::arrowColourId, textAt (0.65f));
    setColour (juce::PopupMenu::backgroundColourId, paletteSurface);
    setColour (juce::PopupMenu::textColourId, paletteText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentAt (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, paletteText);
    setColour (juce::Slider::textBoxTextColourId, textAt (0.8f));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000u));
    // Zero alpha is the value drawButtonBackground() tests for to choose the flat style, so giving
    // this colour any opacity changes the shape of buttons as well as their tint.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000u));
    setColour (juce::TextButton::textColourOffId, textAt (0.92f));
    setColour (juce::TextButton::textColourOnId, paletteAccent);
}

void LookVeldo::pinDefaultTypefaces()
{
    // Fonts find their face through the process's default look, whichever
    // look draws them.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
}

juce::Font LookVeldo::bold (float height) { return juce::Font (height, juce::Font::bold); }
juce::Font LookVeldo::plain (float height) { return juce::Font (height, juce::Font::plain); }
juce::Font LookVeldo::monoBold (float height) { return juce::Font ("DejaVu Sans Mono", height, juce::Font::bold); }
juce::Font LookVeldo::monoPlain (float height) { return juce::Font ("DejaVu Sans Mono", height, juce::Font::plain); }

//==============================================================================
void LookVeldo::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // A disabled button gets no background at all; drawButtonText() shows the state by dimming the
    // label.
    if (!button.isEnabled())
        return;

    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    constexpr float corner = 4.0f;

    // Flat style: nothing is painted at rest, and hovering or pressing adds a translucent plate.
    if (backgroundColour.getAlpha() == 0)
    {
        if (down || highlighted)
        {
            g.setColour (down ? accentAt (0.3f) : textAt (0.1f));
            g.fillRoundedRectangle (area, corner);
        }
        return;
    }

    // The alpha of backgroundColour is replaced, not multiplied, so beyond the zero test above it
    // has no influence. The fill strengthens from rest through hover to pressed, while the outline
    // stays at 0.75.
    g.setColour (withAlphaByte (backgroundColour, down ? 0.55f : (highlighted ? 0.42f : 0.3f)));
    g.fillRoundedRectangle (area, corner);
    g.setColour (withAlphaByte (backgroundColour, 0.75f));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

juce::Font LookVeldo::getTextButtonFont (juce::TextButton&, int) { return bold (11.5f); }

void LookVeldo::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The disabled test comes first so that the dimmed colour wins over the pressed one.
    if (!button.isEnabled())
        g.setColour (textAt (0.28f));
    else if (down)
        g.setColour (paletteAccent);
    else
        g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void LookVeldo::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (menuGround);
    g.setColour (menuInk);
    g.drawRect (0, 0, width, height, 2);
}

void LookVeldo::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable*, const juce::Colour*)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (withAlphaByte (menuInk, 0.3f));
        // At the separator height of 9 from getIdealPopupMenuItemSize(), the line falls at y + 4,
        // with 4 pixels free above and below.
        g.fillRect (x + 10, y + h / 2, w - 20, 1);
        return;
    }

    // An inactive row is never shown as lit, even with the pointer on it, because the bar would
    // suggest it can be chosen.
    const bool lit = isActive && isHighlighted;
    juce::Colour ink;
    if (lit)
    {
        g.setColour (menuInk);
        // One pixel is left free at the top and bottom, so the bar does not touch the neighbouring
        // rows.
        g.fillRect (x + 4, y + 1, w - 8, h - 2);
        ink = menuGround;
    }
    else
    {
        ink = withAlphaByte (menuInk, isActive ? 1.0f : 0.32f);
    }

    g.setColour (ink);
    g.setFont (getPopupMenuFont());
    g.drawText (text, x + 12, y, w - 24, h, juce::Justification::centredLeft, true);

    // The tick and the chevron below use the row's ink as it is currently set. They must stay
    // ahead of the shortcut text, which changes the colour.
    if (isTicked)
        g.fillRect ((float) (x + w - 18), (float) (y + h / 2 - 3), 6.0f, 6.0f);

    if (hasSubMenu)
    {
        const float cy = (float) y + (float) h / 2.0f;
        const float right = (float) (x + w);
        juce::Path chevron;
        chevron.startNewSubPath (right - 18.0f, cy - 5.0f);
        chevron.lineTo (right - 14.0f, cy);
        chevron.lineTo (right - 18.0f, cy + 5.0f);
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (monoPlain (12.0f));
        g.setColour (lit ? withAlphaByte (menuGround, 0.6f) : withAlphaByte (menuInk, 0.45f));
        // The shortcut moves left to clear a tick or chevron. In a row 200 wide at x = 0 it ends
        // at 188 without a mark and at 172 with one, whose left edge is at 182.
        const int room = w - 24 - ((isTicked || hasSubMenu) ? 16 : 0);
        g.drawText (shortcutKeyText, x + 12, y, room, h, juce::Justification::centredRight, true);
    }
}

void LookVeldo::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (withAlphaByte (menuInk, 0.55f));
    g.setFont (monoBold (12.0f));
    g.drawText (sectionName, x + 12, y + 4, w - 24, h - 4, juce::Justification::centredLeft, true);
    // The rule lies in the row's second pixel line from the bottom, in the same ink as the name.
    g.fillRect (x + 10, y + h - 2, w - 20, 1);
}

juce::Font LookVeldo::getPopupMenuFont() { return monoBold (14.0f); }

void LookVeldo::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealHeight = 24;
    // Rounding up keeps a fractional text width from being cut to an ellipsis. Of the extra 64
    // pixels, 24 are the side margins of drawPopupMenuItem() and the other 40 leave room for
    // marks: a text 80.3 wide asks for 145.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 64;
}

//==============================================================================
void LookVeldo::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;
    if (box.isMouseOver (true))
    {
        g.setColour (textAt (0.08f));
        g.fillRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f);
    }

    // The box has no frame; this line along the bottom stands in for it and turns to the accent
    // colour while the list is open.
    g.setColour (box.isPopupActive() ? paletteAccent : textAt (0.28f));
    g.fillRect (2.0f, h - 2.0f, w - 4.0f, 1.0f);

    juce::Path arrow;
    arrow.startNewSubPath (w - 15.5f, h / 2.0f - 2.75f);
    arrow.lineTo (w - 12.0f, h / 2.0f + 0.75f);
    arrow.lineTo (w - 8.5f, h / 2.0f - 2.75f);
    g.setColour (textAt (0.65f));
    g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookVeldo::getComboBoxFont (juce::ComboBox&) { return plain (11.5f); }

void LookVeldo::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 16 pixels before the right edge, just short of the arrow, which starts at
    // 15.5. The 2 pixels taken from the height keep it off the bottom line.
    label.setBounds (4, 0, box.getWidth() - 20, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookVeldo::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const float line = juce::jmax (0.14f * radius, 1.6f);
    // A stroke extends half its width to both sides of its path, so the path is pulled in to keep
    // the ring inside the radius. Bounds of 46 x 46 give a radius of 20, a line of 2.8 and an arc
    // radius of 18.6.
    const float arcRadius = radius - line / 2.0f;
    const auto centre = bounds.getCentre();
    const juce::PathStrokeType stroke (line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (textAt (0.16f));
    g.strokePath (track, stroke);

    const float angle = startAngle + position * (endAngle - startAngle);
    // At the very start the value arc has practically no length, and its rounded caps could still
    // show as a dot, so it is left out.
    if (position > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        if (!slider.isEnabled())
            g.setColour (textAt (0.25f));
        else
            g.setColour (accentAt (slider.isMouseOverOrDragging() ? 1.0f : 0.8f));
        g.strokePath (value, stroke);
    }

    // Angles run clockwise from the top, as in addCentredArc(). That is why x takes the sine and y
    // subtracts the cosine: angle 0 points straight up.
    const auto along = [&] (float distance)
    { return juce::Point<float> (centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle)); };
    g.setColour (textAt (0.88f));
    g.drawLine (juce::Line<float> (along (0.3f * radius), along (radius - 1.35f * line)), 1.6f);
}

juce::Label* LookVeldo::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds and colours the label, and the slider takes ownership of the returned
    // pointer. Just the font differs here.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (plain (10.5f));
    return label;
}

} // namespace veldo::ui
