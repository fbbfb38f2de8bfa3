/*
 * Checks the conversions between note numbers and their names in both directions: number to pitch
 * class, number to name with octave, and sample file name back to number. All of them use the
 * scale where 60 is C4, and the parser answers -1 when it finds no note.
 */
#include "model/NoteNames.h"

#include <gtest/gtest.h>

using namespace veldo;

// The range i - 12 runs from -12 to -1, where the C++ remainder is zero or negative; the wrap has
// to bring it back to 0 to 11 before the name is looked up.
TEST (NoteNames, PitchClassesNameTheTwelveNotesAndWrapBothWays)
{
    const char* expected[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (noteName (i), expected[i]) << i;
        EXPECT_EQ (noteName (i + 24), expected[i]) << i + 24;
        EXPECT_EQ (noteName (i - 12), expected[i]) << i - 12;
    }
}

TEST (NoteNames, MidiNoteNamesCarryTheirOctave)
{
    // The octave is the note divided by 12, less one: 60 gives 5 - 1 = 4. Notes outside 0 to 127
    // are named by the same rule and not clamped.
    const struct
    {
        int note;
        const char* name;
    } cases[] = {
        { 60, "C4" },
        { 70, "A#4" },
        { 0, "C-1" },
        { 11, "B-1" },
        { 12, "C0" },
        { 23, "B0" },
        { 48, "C3" },
        { 127, "G9" },
        { 132, "C10" },
        { -12, "C-2" },
        { -24, "C-3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (midiNoteName (c.note), c.name) << c.note;
}

TEST (NoteNames, RootNoteIsTheLastNoteNamedInTheFileName)
{
    // The number is 12 * (octave + 1) plus the semitone: Bb2 is 36 + 10 = 46. Accidentals may
    // cross the octave, so Cb0 is 12 - 1 = 11, and B#9 gives 132, above the MIDI range.
    const struct
    {
        const char* fileName;
        int note;
    } cases[] = {
        // Examples the sample browser shows.
        { "Kick C1.wav", 24 },
        { "pad_F#3_long", 54 },
        { "Bb2", 46 },
        { "Cello", -1 },
        { "Bass", -1 },
        { "C2-E3", 52 },
        { "Kick C3", 48 },
        // Letters in either case, accidentals in their exact form.
        { "c3", 48 },
        { "Lead g#2", 44 },
        { "Cs3", 49 },
        { "CS3", -1 },
        { "C#3.aif", 49 },
        { "Cb0", 11 },
        { "A0", 21 },
        { "B#9", 132 },
        { "Eb", -1 },
        { "Eb x", -1 },
        // A note starts the name or follows a separator and ends at one.
        { "xC3", -1 },
        { "C3x", -1 },
        { "C10", -1 },
        { "Tom_D2", 38 },
        { "Tom-D2 hit", 38 },
        { "Tom D2_", 38 },
        { "Pad B", -1 },
        { "F#", -1 },
        { "G#4 Ab2", 44 },
        { "Ab2 G#4", 68 },
        // Only the part before the first dot counts.
        { "Snare.C3.wav", -1 },
        { "Snare C3.old.wav", 48 },
        { ".C3", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteFromFileName (c.fileName), c.note) << c.fileName;
}
