/*
 * Draws one menu row and sorts its clicks into three actions. The constructor turns off the menu's
 * automatic picking, so mouseUp decides from the button and the x position whether the row is
 * picked, its star flips or its right-click callback runs. paint and getIdealSize share rowFont,
 * so the width asked for matches the text drawn, and paint reads the favourite flag that mouseUp
 * changes.
 */
#include "ui/LigneEtoile.h"

#include "ui/perso/LookVeldo.h"
#include "ui/perso/Palette.h"

#include <algorithm>
#include <cmath>

namespace veldo::ui
{

const juce::Colour LigneEtoile::light { 0xfffffbd8u };
const juce::Colour LigneEtoile::dark { 0xff050505u };

LigneEtoile::LigneEtoile (const juce::String& rowName, bool isFavourite, bool isCurrent)
    : juce::PopupMenu::CustomComponent (false), // a click picks the row only outside the star
      name (rowName),
      favourite (isFavourite),
      current (isCurrent)
{
}

LigneEtoile::~LigneEtoile() = default;

juce::Font LigneEtoile::rowFont() { return LookVeldo::monoBold (14.0f); }

juce::Path LigneEtoile::starPath (int h)
{
    const juce::Point<float> centre (15.0f, (float) (h / 2));
    constexpr float outer = 5.5f, inner = 2.475f;
    const float start = -juce::MathConstants<float>::halfPi;

    juce::Path star;
    // Ten points, 36 degrees apart, take the outer and inner radius in turn, starting straight up.
    // In a row 24 high the centre is (15, 12) and the first tip is at y 6.5.
    for (int i = 0; i < 10; ++i)
    {
        const float angle = start + (float) i * juce::MathConstants<float>::pi / 5.0f;
        const float radius = (i % 2 == 0) ? outer : inner;
        const juce::Point<float> p (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
        if (i == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();
    return star;
}

void LigneEtoile::paint (juce::Graphics& g)
{
    const int x = 0, y = 0, w = getWidth(), h = getHeight();
    const bool lit = isHighlighted ? isHighlighted() : isItemHighlighted();

    if (lit)
    {
        g.setColour (light);
        g.fillRect (x + 4, y + 1, std::max (w - 8, 0), std::max (h - 2, 0));
    }

    const auto star = starPath (h);
    if (favourite)
    {
        g.setColour (paletteAccent);
        g.fillPath (star);
    }
    else
    {
        g.setColour (withAlphaByte (lit ? dark : light, 0.45f));
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }

    const auto ink = lit ? dark : light;
    g.setColour (ink);
    g.setFont (rowFont());
    g.drawText (name, juce::Rectangle<int> (x + 28, y, std::max (std::max (w - 26, 0) - 4, 0), std::max (h, 0)), juce::Justification::centredLeft, true);

    if (current)
        g.fillEllipse ((float) (x + w - 18), (float) (y + h / 2 - 3), 6.0f, 6.0f);
}

void LigneEtoile::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealHeight = 24;
    // The extra 90 pixels hold the 28 left of the name and the 18 at the right edge where the dot
    // goes, with room to spare.
    idealWidth = rowFont().getStringWidth (name) + 90;
}

void LigneEtoile::mouseUp (const juce::MouseEvent& e)
{
    // The callbacks may close the menu, which deletes this row: copy them
    // first and touch nothing afterwards.
    if (e.mods.isRightButtonDown())
    {
        if (auto callback = onRightClick)
            callback();
        return;
    }

    if (e.x >= starZoneWidth)
    {
        triggerMenuItem();
        return;
    }

    // The row flips its own flag and repaints at once, since the menu stays open and the row isn't
    // built again.
    favourite = !favourite;
    repaint();
    if (auto callback = onStar)
        callback (favourite);
}

} // namespace veldo::ui
