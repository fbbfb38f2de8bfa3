#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veldo::ui::perso
{

/** Where the top bar, the panel frame and the project-manager overlay sit in
    an editor of a given size. The frame (1688 x 932 units) is scaled
    uniformly into the area below the bar and centred there. */
struct PanelGeometry
{
    /** The top bar's natural height. */
    static constexpr int barHeight = 44;

    static constexpr int initialWidth = 1350; ///< roundToInt (0.8 x 1688)
    static constexpr int initialHeight = 790; ///< roundToInt (0.8 x 932) + bar
    static constexpr int minimumWidth = 844;
    static constexpr int minimumHeight = 494;
    static constexpr int maximumWidth = 2532;
    static constexpr int maximumHeight = 1442;
    static constexpr double aspectRatio = (double) initialWidth / (double) initialHeight;

    /** The width the top bar is laid out at: wider in the standalone program,
        whose bar carries the window controls. */
    static constexpr int barReferenceWidth (bool standalone) noexcept { return standalone ? 1544 : 1418; }

    /** The layout of an editor of width x height. */
    static PanelGeometry layout (int width, int height, bool standalone);

    /** Top bar: its bounds before the transform and the scale of the transform
        (1 = none); barPixels is the height it takes on screen. */
    juce::Rectangle<int> barBounds;
    float barScale = 1.0f;
    int barPixels = 0;

    /** Component pixels per frame unit (0.8 until the first layout), the
        component position of the frame's top-left corner and the scaled
        frame's size. */
    float panelScale = 0.8f;
    juce::Point<int> panelOrigin;
    juce::Point<int> panelSize;

    /** The project manager's overlay: the panel less 6 % on every side. */
    juce::Rectangle<int> overlayBounds;

    /** The transform of the bar (a scale when it is shrunk). */
    juce::AffineTransform barTransform() const;

    /** The frame in component pixels. */
    juce::Rectangle<int> panelBounds() const noexcept { return { panelOrigin.x, panelOrigin.y, panelSize.x, panelSize.y }; }

    /** Frame units to component pixels: scale, then translate. */
    juce::AffineTransform frameToComponent() const;
    /** A component point in frame units. */
    juce::Point<float> toFramePoint (juce::Point<float> componentPoint) const noexcept;
    /** A frame point in component coordinates. */
    juce::Point<float> toComponentPoint (juce::Point<float> framePoint) const noexcept;
    /** The smallest integer rectangle holding a frame rectangle mapped to the
        component. */
    juce::Rectangle<int> enclosingComponentArea (juce::Rectangle<float> frameArea) const;
};

} // namespace veldo::ui::perso
