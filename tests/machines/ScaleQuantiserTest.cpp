#include "machines/ScaleQuantiser.h"

#include <gtest/gtest.h>

using namespace veldo;

TEST (ScaleQuantiser, QuantisesToNearestNoteWithLowerWinningTies)
{
    struct Case
    {
        float semitones;
        int scale, key, root;
        float expected;
    };
    const Case cases[] = {
        { 3.4f, 0, 0, 48, 3.4f }, // off: unchanged, not made whole
        { 3.4f, 11, 0, 48, 3.4f }, // unknown scale: unchanged
        { 3.4f, -1, 0, 48, 3.4f },
        { 3.4f, 1, 0, 48, 3.0f }, // chromatic
        { 3.5f, 1, 0, 48, 4.0f }, // halves away from zero
        { -3.5f, 1, 0, 48, -4.0f },
        { 1.0f, 2, 0, 48, 0.0f }, // major C: C# goes down to C
        { 6.0f, 2, 0, 48, 5.0f }, // F# to F
        { 3.0f, 2, 0, 48, 2.0f },
        { 0.0f, 2, 2, 48, -1.0f }, // major D: C (degree 10) to B
        { 1.0f, 2, 2, 48, 1.0f }, // C# is the seventh of D major
        { 1.0f, 8, 0, 48, 0.0f }, // minor pentatonic
        { 2.0f, 8, 0, 48, 3.0f }, // D: C two below, D# one above
        { 8.0f, 8, 0, 48, 7.0f },
        { -1.0f, 10, 0, 48, -2.0f }, // blues below the root
        { 25.0f, 2, 0, 60, 24.0f },
        { -30.0f, 9, 7, 0, -29.0f }, // negative absolute note keeps its degree in 0..11
    };
    for (const auto& c : cases)
        EXPECT_EQ (quantiseToScale (c.semitones, c.scale, c.key, c.root), c.expected)
            << c.semitones << " scale " << c.scale << " key " << c.key;
}

TEST (ScaleQuantiser, EveryResultIsInItsScale)
{
    for (int scale = 1; scale <= 10; ++scale)
        for (int key = 0; key < 12; ++key)
            for (int s = -30; s <= 30; ++s)
            {
                const int r = (int) quantiseToScale ((float) s, scale, key, 48);
                const int degree = ((r + 48 - key) % 12 + 12) % 12;
                bool found = false;
                for (int pc : kScales[(size_t) scale])
                    found = found || pc == degree;
                EXPECT_TRUE (found) << scale << " " << key << " " << s;
                EXPECT_LE (std::abs (r - s), 3);
            }
}

TEST (ScaleQuantiser, TableRowsEndWithMinusOne)
{
    EXPECT_EQ (kScales[0][0], -1);
    EXPECT_EQ (kScales[1][12], -1);
    EXPECT_STREQ (kScaleNames[7], "Harmonic minor");
    for (const auto& row : kScales)
    {
        int previous = -1;
        for (int pc : row)
        {
            if (pc < 0)
                break;
            EXPECT_GT (pc, previous);
            previous = pc;
        }
    }
}
