#pragma once

#include "ui/perso/LookVeldo.h"

namespace veldo::ui
{

/** The look of settings windows and dialogs: LookVeldo with list boxes, text
    editors, scroll bars, toggle buttons, labels and the level meter of the
    audio settings. */
class LookReglages : public LookVeldo
{
public:
    LookReglages();

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    /** Segments of the level meter lit at level (0..1). */
    static int litMeterSegments (float level);
};

} // namespace veldo::ui
