#pragma once

#include "ui/perso/LookVeldo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldo::ui
{

/** A top-bar button: a text button that lets a handler see every mouse press
    before it does (the learn menu on a right click). A press the handler
    consumes never clicks, and the drag and release that follow it are
    ignored. Takes no keyboard focus. Message thread. */
class BoutonBarre : public juce::TextButton
{
public:
    explicit BoutonBarre (const juce::String& buttonText);

    /** Offered every press first; true consumes it. Empty: a plain button. */
    std::function<bool (const juce::MouseEvent&)> rightClickHandler;
    /** From a consumed press until the following release. */
    bool pressConsumed = false;

    /** The button's click at once, as a click without modifier keys. */
    void clickNow();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

/** A bar button that remembers whether Shift was held at its last click
    (a click made by name carries no modifiers, so it stores false). */
class BoutonMaj : public BoutonBarre
{
public:
    using BoutonBarre::BoutonBarre;

    bool shiftAtClick = false;

protected:
    using BoutonBarre::clicked;
    void clicked (const juce::ModifierKeys& modifiers) override;
};

/** The look of the bar and of every child without a look of its own: bar
    buttons drawn from their toggle state and two properties, "tenu" (held:
    pressed by name, or FILL held) and "mode" (a mode switch with a lamp at
    its left). Everything else is LookVeldo's. */
struct LookBarre : public LookVeldo
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** The button's property name set to true. */
    static bool flag (const juce::Component& component, const juce::Identifier& name);
};

/** The look of the DARK button: an outlined box in a grey ink that lights
    white under the pointer; toggle state and properties are not shown. */
class LookOption : public juce::LookAndFeel_V4
{
public:
    juce::Colour ink { 0xff8d979fu };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

} // namespace veldo::ui
