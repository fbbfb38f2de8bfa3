/*
 * Works out where the bar and the scaled frame go, and converts points between frame units and
 * component pixels. layout() settles the bar first, since the panel gets the height left over; the
 * conversions then read the resulting scale and origin.
 */
#include "ui/perso/PanelGeometry.h"

#include "ui/perso/SkinElement.h"

namespace veldo::ui::perso
{

PanelGeometry PanelGeometry::layout (int width, int height, bool standalone)
{
    PanelGeometry g;
    const int reference = barReferenceWidth (standalone);

    // The bar shrinks but never grows: a standalone width of 772 gives 0.5 and 22 pixels on
    // screen.
    g.barScale = juce::jmin ((float) width / (float) reference, 1.0f);
    g.barBounds = g.barScale < 1.0f ? juce::Rectangle<int> (0, 0, reference, barHeight) : juce::Rectangle<int> (0, 0, width, barHeight);
    g.barPixels = juce::jmin (juce::roundToInt (g.barScale * (float) barHeight), height);

    const int areaHeight = height - g.barPixels;
    // The tighter side decides. At 1350 x 790 without the standalone bar, 42 pixels go to the bar
    // and the width limits the scale to about 0.7998, giving a panel of 1350 x 745 at (0, 44).
    g.panelScale = juce::jmin ((float) areaHeight / (float) kFrameHeight, (float) width / (float) kFrameWidth);
    g.panelSize = { juce::roundToInt (g.panelScale * (float) kFrameWidth), juce::roundToInt (g.panelScale * (float) kFrameHeight) };
    g.panelOrigin = { width / 2 - g.panelSize.x / 2, g.barPixels + areaHeight / 2 - g.panelSize.y / 2 };

    const int mx = juce::roundToInt (0.06f * (float) g.panelSize.x);
    const int my = juce::roundToInt (0.06f * (float) g.panelSize.y);
    g.overlayBounds = { g.panelOrigin.x + mx, g.panelOrigin.y + my, juce::jmax (0, g.panelSize.x - 2 * mx), juce::jmax (0, g.panelSize.y - 2 * my) };
    return g;
}

juce::AffineTransform PanelGeometry::barTransform() const
{
    return barScale < 1.0f ? juce::AffineTransform::scale (barScale) : juce::AffineTransform();
}

juce::AffineTransform PanelGeometry::frameToComponent() const
{
    return juce::AffineTransform::scale (panelScale).translated ((float) panelOrigin.x, (float) panelOrigin.y);
}

juce::Point<float> PanelGeometry::toFramePoint (juce::Point<float> p) const noexcept
{
    // Exact inverse of toComponentPoint(); it needs a panelScale other than 0.
    return { (p.x - (float) panelOrigin.x) / panelScale, (p.y - (float) panelOrigin.y) / panelScale };
}

juce::Point<float> PanelGeometry::toComponentPoint (juce::Point<float> p) const noexcept
{
    return { p.x * panelScale + (float) panelOrigin.x, p.y * panelScale + (float) panelOrigin.y };
}

juce::Rectangle<int> PanelGeometry::enclosingComponentArea (juce::Rectangle<float> frameArea) const
{
    // Rounding outwards includes partly covered edge pixels.
    return frameArea.transformedBy (frameToComponent()).getSmallestIntegerContainer();
}

} // namespace veldo::ui::perso
