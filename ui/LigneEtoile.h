#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldo::ui
{

/** One preset row of the preset menu: a star that marks the preset as a
    favourite, its number and name, and a dot on the loaded preset. A click
    on the star (x below starZoneWidth) flips it and keeps the menu open; a
    click elsewhere picks the row; a right-button release asks to delete it. */
class LigneEtoile : public juce::PopupMenu::CustomComponent
{
public:
    LigneEtoile (const juce::String& rowName, bool isFavourite, bool isCurrent);
    ~LigneEtoile() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    /** The star's zone at the left of the row, in pixels. */
    static constexpr int starZoneWidth = 26;
    static const juce::Colour light;
    static const juce::Colour dark;

    /** The five-pointed star of a row of height h. */
    static juce::Path starPath (int h);
    static juce::Font rowFont();

    juce::String name;
    bool favourite = false;
    bool current = false;
    std::function<void (bool)> onStar;
    std::function<void()> onRightClick;

    /** Whether the menu shows the row highlighted; the menu's own hover
        unless a test sets it. */
    std::function<bool()> isHighlighted;
};

} // namespace veldo::ui
