/*
 * Converts between MIDI note numbers and note names, and finds a note written in a sample's file
 * name. Both directions put note 60 at C4, so the octave offsets in midiNoteName and noteAt have
 * to change together. The file name search tries noteAt at the start of each separated word and
 * keeps the last success.
 */
#include "model/NoteNames.h"

#include <array>

namespace veldo
{

namespace
{
constexpr std::array<const char*, 12> kNoteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

bool isNameSeparator (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '-' || c == '.' || c == '_';
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

/** Pitch class of a note letter A..G in either case, -1 for anything else. */
int letterPitchClass (juce::juce_wchar c) noexcept
{
    switch (juce::CharacterFunctions::toUpperCase (c))
    {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return -1;
    }
}

/** The note that starts at position i of text, or -1 when none starts there. */
int noteAt (const juce::String& text, int i)
{
    const int length = text.length();
    int note = letterPitchClass (text[i]);
    if (note < 0)
        return -1;

    int pos = i + 1;
    if (pos < length && (text[pos] == 's' || text[pos] == '#'))
    {
        ++note;
        ++pos;
    }
    else if (pos + 1 < length && text[pos] == 'b' && isDigit (text[pos + 1]))
    {
        --note;
        ++pos;
    }

    if (pos >= length || !isDigit (text[pos]))
        return -1;

    const int octaveDigit = (int) (text[pos] - '0');
    ++pos;
    // Only one octave digit is accepted, so "C10" is no note.
    if (pos < length && !isNameSeparator (text[pos]))
        return -1;

    // The lowest result is 11, from "Cb0" (-1 + 12), so a real note cannot be mistaken for -1.
    return note + 12 * (octaveDigit + 1);
}
} // namespace

juce::String noteName (int note)
{
    // The remainder of a negative note is negative in C++; adding 12 brings it into range: -1
    // becomes 11, "B".
    return kNoteNames[(size_t) (((note % 12) + 12) % 12)];
}

juce::String midiNoteName (int note)
{
    // Note 70 gives q = 5, octave 4 and pitch class 70 - 60 = 10, hence "A#4".
    const int q = note / 12; // truncated towards zero
    const int octave = q - 1;
    const juce::String octaveText = octave < 0 ? "-" + juce::String (-octave) : juce::String (octave);
    return noteName (note - 12 * q) + octaveText;
}

int noteFromFileName (const juce::String& fileName)
{
    const int dot = fileName.indexOfChar ('.');
    const juce::String text = dot >= 0 ? fileName.substring (0, dot) : fileName;

    int result = -1;
    for (int i = 0; i < text.length(); ++i)
    {
        if (i > 0 && !isNameSeparator (text[i - 1]))
            continue;

        const int note = noteAt (text, i);
        if (note >= 0)
            result = note;
    }
    return result;
}

} // namespace veldo
