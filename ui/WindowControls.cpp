/*
 * Draws three window controls in one strip and turns a mouse release on them into a call through
 * the standalone hooks. Hover, click and drawing share one zone numbering: 0 is options, 1
 * minimise, 2 close, and a hoverZone of -1 means the pointer is on none. Mouse moves only update
 * hoverZone and repaint; paint reads it to choose the lit colours.
 */
#include "ui/WindowControls.h"

#include "standalone/StandaloneHooks.h"
#include "ui/perso/LookVeldo.h"

namespace talvex
{

namespace
{

juce::Colour whiteAt (float alpha)
{
    // The cast picks the 8-bit overload of withAlpha, so alpha has to stay within 0 to 1: 0.92
    // gives 234.6, rounded to 235.
    return juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f));
}

} // namespace

ControlesFenetre::ControlesFenetre()
{
    setWantsKeyboardFocus (false);
    // Without this a click could still hand the keyboard focus to a parent.
    setMouseClickGrabsKeyboardFocus (false);
}

void ControlesFenetre::mouseMove (const juce::MouseEvent& e)
{
    const int zone = zoneAt (e.position.x);
    // Repaints only when the pointer crosses into another zone, not on each move.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void ControlesFenetre::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != -1)
    {
        hoverZone = -1;
        repaint();
    }
}

void ControlesFenetre::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, so dragging off before letting go
    // cancels the click.
    if (!getLocalBounds().toFloat().contains (e.position))
        return;

    // Copies: a hook may empty the registry while it runs (closing the window).
    auto& hooks = standaloneHooks();
    switch (zoneAt (e.position.x))
    {
        case 0:
            if (auto show = hooks.showOptionsMenu)
                show (this);
            break;
        case 1:
            if (auto minimise = hooks.minimiseWindow)
                minimise();
            break;
        default:
            if (auto close = hooks.closeWindow)
                close();
            break;
    }
}

void ControlesFenetre::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();

    const juce::Rectangle<float> box (2.0f, 5.0f, 58.0f, h - 10.0f);
    const bool optionsLit = hoverZone == 0;
    g.setColour (optionsLit ? whiteAt (0.1f) : juce::Colours::transparentBlack);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (ink.withAlpha ((juce::uint8) juce::roundToInt ((optionsLit ? 0.9f : 0.45f) * 255.0f)));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (optionsLit ? whiteAt (0.92f) : ink);
    g.setFont (veldo::ui::LookVeldo::bold (11.5f));
    g.drawText ("OPTIONS", juce::Rectangle<int> (2, 5, 58, juce::roundToInt (h - 10.0f)), juce::Justification::centred, true);

    // The glyphs sit at fixed x centres, 78 and 106, which have to agree with the zones zoneAt
    // returns.
    const float cy = h / 2.0f;
    {
        const float cx = 78.0f;
        g.setColour (hoverZone == 1 ? whiteAt (0.92f) : ink);
        g.drawLine (cx - 5.0f, cy + 3.0f, cx + 5.0f, cy + 3.0f, 1.4f);
    }
    {
        const float cx = 106.0f;
        juce::Path cross;
        cross.startNewSubPath (cx - 4.5f, cy - 4.5f);
        cross.lineTo (cx + 4.5f, cy + 4.5f);
        cross.startNewSubPath (cx + 4.5f, cy - 4.5f);
        cross.lineTo (cx - 4.5f, cy + 4.5f);
        g.setColour (hoverZone == 2 ? accent : ink);
        g.strokePath (cross, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

} // namespace talvex
