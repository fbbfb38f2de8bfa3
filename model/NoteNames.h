#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/** The name of a note's pitch class: "C", "C#", "D", "D#", "E", "F", "F#",
    "G", "G#", "A", "A#" or "B" for note mod 12 (a negative note wraps, so -1
    is "B"). Key names use the same table. Pure, any thread. */
juce::String noteName (int note);

/** The MIDI note name of note with its octave, where 60 is "C4", 70 "A#4"
    and 0 "C-1". The octave is q - 1 with q = note / 12 truncated towards
    zero; an octave below 0 is written "-" and its magnitude. Pure, any
    thread. */
juce::String midiNoteName (int note);

/** The MIDI note that a sample's file name names, or -1 when it names none.

    Everything from the first "." on is ignored. A note is a letter A..G (or
    a..g), an optional "s" or "#" (sharp) or "b" (flat), and one octave digit
    d, giving the note's pitch class + 12 x (d + 1). It must start the name or
    follow a separator (space, "-", ".", "_") and be followed by a separator or
    the end; when several are present the last one wins. "Kick C1.wav" gives
    24, "pad_F#3_long" 54, "Bb2" 46, "Cello" -1. The result can exceed 127
    ("B#9" gives 132). Pure, any thread. */
int noteFromFileName (const juce::String& fileName);

} // namespace veldo
