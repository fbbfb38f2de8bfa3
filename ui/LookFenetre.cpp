/*
 * Paints alert windows and their buttons in two colours, one light and one dark. The constructor
 * hands these to the stock drawing of text fields through colour ids, while the overridden draw
 * methods use them directly and ignore the button colour JUCE passes in. The button and message
 * fonts come from getAlertWindowFont, only the title has its own size, and dialogs share the
 * single object that lookFenetre returns.
 */
#include "ui/LookFenetre.h"

#include "ui/perso/Palette.h"

#include <algorithm>

namespace veldo::ui
{

const juce::Colour LookFenetre::light { 0xfffffbd8u };
const juce::Colour LookFenetre::dark { 0xff050505u };

LookFenetre::LookFenetre()
{
    setColour (juce::AlertWindow::backgroundColourId, dark);
    setColour (juce::AlertWindow::textColourId, light);
    setColour (juce::AlertWindow::outlineColourId, light);
    setColour (juce::TextEditor::backgroundColourId, dark);
    setColour (juce::TextEditor::textColourId, light);
    setColour (juce::TextEditor::outlineColourId, withAlphaByte (light, 0.6f));
    setColour (juce::TextEditor::focusedOutlineColourId, light);
}

//==============================================================================
void LookFenetre::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    r.setSize (std::max (r.getWidth(), 0.0f), std::max (r.getHeight(), 0.0f));

    // Pressed wins over hovered: the solid light fill here goes with the dark text that
    // drawButtonText picks for the same state, so both must change together.
    if (down)
    {
        g.setColour (light);
        g.fillRect (r);
    }
    else if (highlighted)
    {
        g.setColour (withAlphaByte (light, 0.12f));
        g.fillRect (r);
    }

    g.setColour (withAlphaByte (light, button.isEnabled() ? 0.85f : 0.25f));
    g.drawRect (r, 1.0f);
}

juce::Font LookFenetre::getTextButtonFont (juce::TextButton&, int) { return getAlertWindowFont(); }

void LookFenetre::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getAlertWindowFont());
    if (down)
        g.setColour (dark);
    else
        g.setColour (withAlphaByte (light, button.isEnabled() ? 1.0f : 0.32f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void LookFenetre::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto b = window.getLocalBounds().toFloat();
    const float bx = b.getX(), by = b.getY(), bw = b.getWidth(), bh = b.getHeight();

    g.setColour (dark);
    g.fillRect (b);

    g.setColour (light);
    g.drawRect (juce::Rectangle<float> (bx + 0.5f, by + 0.5f, std::max (bw - 1.0f, 0.0f), std::max (bh - 1.0f, 0.0f)), 1.0f);
    // The inner frame sits 4.5 pixels in on each side: a window 300 wide gets one 291 wide. The
    // clamps keep a tiny window from giving a negative size.
    g.setColour (withAlphaByte (light, 0.25f));
    g.drawRect (juce::Rectangle<float> (bx + 4.5f, by + 4.5f, std::max (bw - 9.0f, 0.0f), std::max (bh - 9.0f, 0.0f)), 1.0f);

    textLayout.draw (g, textArea.toFloat());
}

int LookFenetre::getAlertWindowButtonHeight() { return 26; }

juce::Font LookFenetre::getAlertWindowTitleFont() { return monoBold (14.0f); }

juce::Font LookFenetre::getAlertWindowMessageFont() { return getAlertWindowFont(); }

juce::Font LookFenetre::getAlertWindowFont() { return monoBold (13.0f); }

//==============================================================================
LookFenetre& lookFenetre()
{
    // Built on the first call, which must come after this file's light and dark are initialised,
    // because the constructor reads them.
    static LookFenetre look;
    return look;
}

} // namespace veldo::ui
