#pragma once

// The program's UI palette: four process-wide colours, made during static
// initialisation and never changed. Every look-and-feel builds on them.

#include <juce_graphics/juce_graphics.h>

namespace veldo::ui
{

inline const juce::Colour paletteBackground { 0xff17181au };
inline const juce::Colour paletteSurface { 0xff2e3034u };
inline const juce::Colour paletteText { 0xffd8d4cbu };
inline const juce::Colour paletteAccent { 0xfffd4633u };

/** The colour with its alpha byte set to round (alpha x 255). */
inline juce::Colour withAlphaByte (juce::Colour colour, float alpha)
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

/** paletteText, paletteSurface or paletteAccent at an alpha. */
inline juce::Colour textAt (float alpha) { return withAlphaByte (paletteText, alpha); }
inline juce::Colour surfaceAt (float alpha) { return withAlphaByte (paletteSurface, alpha); }
inline juce::Colour accentAt (float alpha) { return withAlphaByte (paletteAccent, alpha); }

} // namespace veldo::ui
