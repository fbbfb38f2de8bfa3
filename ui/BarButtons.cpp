/*
 * Buttons for a bar and the two looks that paint them. A press goes first to an optional handler;
 * if it takes the press, the base button sees neither that press nor its drag and release,
 * otherwise JUCE's normal click path runs. Clicks, from the mouse or from code, pass through the
 * virtual clicked before onClick. The looks keep no drawing state: each paint reads the button's
 * own state, and LookBarre also reads its component properties.
 */
#include "ui/BarButtons.h"

#include "ui/perso/Palette.h"

namespace veldo::ui
{

BoutonBarre::BoutonBarre (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void BoutonBarre::clickNow()
{
    // Must come before onClick: BoutonMaj updates shiftAtClick here, so the callback reads this
    // click's value and not the previous one. Calling both directly runs them before returning,
    // whereas JUCE's triggerClick posts a message; it also leaves the toggle state alone and does
    // not notify button listeners.
    clicked (juce::ModifierKeys());
    if (onClick)
        onClick();
}

void BoutonBarre::mouseDown (const juce::MouseEvent& e)
{
    if (rightClickHandler && rightClickHandler (e))
    {
        pressConsumed = true;
        return;
    }
    // Clears a flag left over if the release of a consumed press never arrived; otherwise this
    // press's drag and release would be swallowed.
    pressConsumed = false;
    juce::TextButton::mouseDown (e);
}

void BoutonBarre::mouseDrag (const juce::MouseEvent& e)
{
    if (!pressConsumed)
        juce::TextButton::mouseDrag (e);
}

void BoutonBarre::mouseUp (const juce::MouseEvent& e)
{
    if (pressConsumed)
    {
        pressConsumed = false;
        return;
    }
    juce::TextButton::mouseUp (e);
}

void BoutonMaj::clicked (const juce::ModifierKeys& modifiers)
{
    shiftAtClick = modifiers.isShiftDown();
    BoutonBarre::clicked (modifiers);
}

//==============================================================================
bool LookBarre::flag (const juce::Component& component, const juce::Identifier& name)
{
    // A property that was never set reads as false, so plain buttons need no setup.
    return (bool) component.getProperties().getWithDefault (name, false);
}

void LookBarre::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down)
{
    const auto bounds = b.getLocalBounds().toFloat();
    // The half-pixel inset puts the 1 px outline on whole pixels: an 80 x 24 button gives 79 x 23
    // at (0.5, 0.5), stroked from 0 to 1 at the left. The clamp keeps tiny sizes from going
    // negative.
    const juce::Rectangle<float> r (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f), juce::jmax (bounds.getHeight() - 1.0f, 0.0f));
    const bool active = flag (b, "tenu") || b.getToggleState();
    const bool enabled = b.isEnabled();
    constexpr float corner = 4.0f;

    if (active || down)
    {
        g.setColour (accentAt (0.3f));
        g.fillRoundedRectangle (r, corner);
    }
    else if (highlighted)
    {
        g.setColour (textAt (0.1f));
        g.fillRoundedRectangle (r, corner);
    }

    // Disabled outranks active for the opacity but not the colour: a disabled active button keeps
    // the accent, at 0.1.
    const float outlineAlpha = !enabled ? 0.1f : (active ? 0.85f : 0.28f);
    g.setColour (withAlphaByte (active ? paletteAccent : paletteText, outlineAlpha));
    g.drawRoundedRectangle (r, corner, 1.0f);

    if (!flag (b, "mode"))
        return;
    const juce::Rectangle<float> lamp (r.getX() + 6.0f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
    if (active)
    {
        g.setColour (paletteAccent);
        g.fillRoundedRectangle (lamp, 1.0f);
    }
    else
    {
        g.setColour (textAt (enabled ? 0.45f : 0.12f));
        g.drawRoundedRectangle (lamp, 1.0f, 1.0f);
    }
}

juce::Font LookBarre::getTextButtonFont (juce::TextButton&, int) { return bold (14.0f); }

void LookBarre::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont (bold (14.0f));
    if (down || b.getToggleState() || flag (b, "tenu"))
        g.setColour (paletteAccent);
    else
        g.setColour (textAt (b.isEnabled() ? 0.92f : 0.28f));

    auto area = b.getLocalBounds();
    // Keeps the centred label off the lamp: at 80 wide the text centre moves from 40 to 45.5.
    if (flag (b, "mode"))
        area.removeFromLeft (11);
    g.drawText (b.getButtonText(), area, juce::Justification::centred, true);
}

//==============================================================================
void LookOption::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const auto bounds = b.getLocalBounds().toFloat();
    const juce::Rectangle<float> r (bounds.getX() + 1.0f, bounds.getY() + 2.0f, juce::jmax (bounds.getWidth() - 2.0f, 0.0f), juce::jmax (bounds.getHeight() - 4.0f, 0.0f));
    if (highlighted)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0.1f));
        g.fillRoundedRectangle (r, 4.0f);
    }
    g.setColour (withAlphaByte (ink, highlighted ? 0.9f : 0.45f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void LookOption::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool)
{
    // At rest the label uses the ink at full strength, while the outline uses it at 0.45.
    g.setColour (highlighted ? withAlphaByte (juce::Colours::white, 0.92f) : ink);
    g.setFont (LookVeldo::bold (11.5f));
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

} // namespace veldo::ui
