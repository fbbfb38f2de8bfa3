#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veldo::ui::perso
{

/** The two embedded panel skins, decoded once per process (a decoded skin is
    about 25 MB) and shared by every editor; released at JUCE's shut-down.
    A skin that fails to decode stays an empty image. Message thread. */
class SkinImages
{
public:
    static juce::Image light();
    static juce::Image dark();

    /** How many times the skins were decoded in this process. */
    static int decodeCount() noexcept;
};

} // namespace veldo::ui::perso
