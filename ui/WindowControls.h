#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvex
{

/** The standalone window's controls in the top bar, 120 pixels wide: an
    "OPTIONS" box (x below 64), a minimise glyph (64 to 91) and a close glyph
    (92 and above). A release inside the strip calls the matching window entry
    of the standalone hooks, when it is set; the strip has no pressed look and
    paints no background. Takes no keyboard focus. Message thread. */
class ControlesFenetre : public juce::Component
{
public:
    ControlesFenetre();

    juce::Colour ink { 0xff8d979fu };
    juce::Colour accent { 0xfffd4633u };
    /** -1 none, 0 the "OPTIONS" box, 1 minimise, 2 close. */
    int hoverZone = -1;

    /** The zone at x in the strip's coordinates. */
    static int zoneAt (float x) noexcept { return x < 64.0f ? 0 : (x < 92.0f ? 1 : 2); }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

} // namespace talvex
