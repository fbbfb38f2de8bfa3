#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace veldo::ui
{

/** The program's general look: buttons, popup menus, combo boxes and rotary
    sliders on the UI palette. The panel editor owns one and lends it to the
    menus of its children. */
class LookVeldo : public juce::LookAndFeel_V4
{
public:
    LookVeldo();

    /** The faces behind the fonts: the default sans-serif face of the
        process's default look is pinned to DejaVu Sans, so that another
        installed font cannot change the look. Message thread. */
    static void pinDefaultTypefaces();

    /** Font options of the look: height h, bold or plain, in the default
        sans-serif face or in the monospaced face of the menus (DejaVu Sans
        Mono, which has the menus' symbols). */
    static juce::Font bold (float height);
    static juce::Font plain (float height);
    static juce::Font monoBold (float height);
    static juce::Font monoPlain (float height);

    /** The light ink of popup menus and their dark ground. */
    static const juce::Colour menuInk;
    static const juce::Colour menuGround;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Slider
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};

} // namespace veldo::ui
