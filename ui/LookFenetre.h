#pragma once

#include "ui/perso/LookReglages.h"

namespace veldo::ui
{

/** The look of the preset dialogs (Save as, Delete preset, Tidy up): a dark
    box with light double outline, light text and outlined buttons in the
    menus' monospaced face. */
class LookFenetre : public LookReglages
{
public:
    LookFenetre();

    static const juce::Colour light;
    static const juce::Colour dark;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // AlertWindow
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};

/** The one LookFenetre of the process, made on first use and destroyed at exit. */
LookFenetre& lookFenetre();

} // namespace veldo::ui
