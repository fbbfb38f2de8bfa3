/*
 * Resolves control names and panel points to rows of one compile-time table. skinElementIndex
 * walks the table comparing names, and findSkinElement turns that index into a row pointer.
 * hitSkinElement walks the same table with a point and asks each row of a clickable kind whether
 * its rectangle holds it. Both searches stop at the first match, so the order of the rows decides
 * between overlapping rectangles and is part of the behaviour. Nothing here changes at run time
 * and the functions are constexpr, so calls need no set-up and can also be evaluated by the
 * compiler.
 */
#pragma once

// The panel's layout table: every live element of the hardware panel (buttons,
// knobs, pads, step keys, LEDs and the screen) with its rectangle in the fixed
// 1688 x 932 panel frame. Plain data without JUCE, so that the build's skin
// painter (tools/MakeSkins.cpp) draws the skins from the very same rows.

#include <array>
#include <cstddef>

namespace veldo::ui::perso
{

/** The panel frame, in frame units. */
constexpr int kFrameWidth = 1688;
// The rectangles all stay inside the frame: the lowest rows, the step keys, end at y 756 + 79 =
// 835, and the rightmost ones, such as slideBtn, end at x 1545 + 84 = 1629.
constexpr int kFrameHeight = 932;
/** Skin image pixels per frame unit: the skins are 3376 x 1864. */
constexpr int kSkinPixelsPerUnit = 2;
// Derived from the frame, so that a change of frame or scale carries over to the image size.
// Positions scale the same way: master at (62, 69) in frame units starts at skin pixel (124, 138).
constexpr int kSkinWidth = kFrameWidth * kSkinPixelsPerUnit;
constexpr int kSkinHeight = kFrameHeight * kSkinPixelsPerUnit;

/** One row of the layout table. The name is the control name that MIDI learn,
    key learn and the shortcut list store. */
struct SkinElement
{
    // Unscoped with int as its base, so that a kind converts to the int field without a cast and
    // table rows can write SkinElement::Button.
    enum Kind : int
    {
        Button = 0,
        // These rows repeat the rectangle of a knob under a second name. They stand after the
        // knobs in the table, so a hit test reaches the knob first, while a search by name still
        // finds either row.
        KnobTouch = 1,
        Display = 2,
        Knob = 3,
        // Left out of hit tests. A point on stepLed1, such as (80, 740), therefore hits nothing,
        // because step1 only begins at y 756; a point on slotLed1 lands on slot1, whose rectangle
        // encloses it.
        Led = 4,
        // Shared by the slot and the mute rows, so the kind alone does not tell the two apart; the
        // name does.
        TrackPad = 5,
        StepKey = 6
    };

    // The table fills the fields by position, so their order here must match the order of the
    // values in each row. The names are string literals, which live as long as the program, so the
    // pointer needs no owner.
    const char* name;
    const char* label; ///< empty in every row: the legends are printed on the skin
    // Holds one of the Kind values; hitSkinElement reads it to decide whether a row can be hit at
    // all.
    int kind;
    // Top left corner and size, in whole frame units, with y growing downwards.
    int x, y, w, h;

    /** Rows without a place on the panel: never hit, tinted or drawn. */
    constexpr bool hasArea() const noexcept { return w > 0 && h > 0; }

    /** Left and top edges belong to the element, right and bottom do not. */
    constexpr bool contains (float px, float py) const noexcept
    {
        // Half-open in both directions, so rectangles that share an edge never both claim a point
        // on it. For slot1, x 50 is inside and x 50 + 78 = 128 is outside. A row of zero size can
        // hold no point, because px would have to be at least x and below x at once; hit tests
        // thus skip the rows without a place on the panel and need no call to hasArea.
        return (float) x <= px && px < (float) (x + w) && (float) y <= py && py < (float) (y + h);
    }

    // Halving happens in float, so an odd size keeps its half unit: tempoLed, at x 854 and 21
    // wide, has its centre at 864.5, where integer division would give 864.
    constexpr float centreX() const noexcept { return (float) x + (float) w * 0.5f; }
    // Same rule vertically: familyBtn, at y 233 and 41 high, gives 253.5.
    constexpr float centreY() const noexcept { return (float) y + (float) h * 0.5f; }
};

// Must follow when a row is added or removed. More rows than this do not compile; fewer would
// leave rows at the end with a null name and zero area, which neither search can match.
constexpr int kSkinLayoutRows = 141;

/** The table, in its search order (both lookups walk it from the top). */
inline constexpr std::array<SkinElement, kSkinLayoutRows> skinLayout { {
    SkinElement { "familyBtn", "", SkinElement::Button, 55, 233, 76, 41 },
    SkinElement { "functionBtn", "", SkinElement::Button, 55, 341, 76, 43 },
    SkinElement { "tempoBtn", "", SkinElement::Button, 825, 76, 74, 41 },
    SkinElement { "globalBtn", "", SkinElement::Button, 825, 253, 74, 41 },
    SkinElement { "songBtn", "", SkinElement::Button, 825, 336, 74, 42 },
    SkinElement { "rndStepBtn", "", SkinElement::Button, 1092, 61, 79, 41 },
    SkinElement { "rndFxBtn", "", SkinElement::Button, 1208, 61, 79, 41 },
    SkinElement { "rndSoundBtn", "", SkinElement::Button, 1343, 60, 78, 42 },
    SkinElement { "reloadBtn", "", SkinElement::Button, 1469, 61, 77, 41 },
    SkinElement { "pageBtn", "", SkinElement::Button, 1545, 386, 75, 40 },
    SkinElement { "enterBtn", "", SkinElement::Button, 824, 476, 72, 35 },
    SkinElement { "exitBtn", "", SkinElement::Button, 824, 540, 72, 35 },
    SkinElement { "upBtn", "", SkinElement::Button, 986, 472, 69, 41 },
    SkinElement { "leftBtn", "", SkinElement::Button, 916, 533, 61, 42 },
    SkinElement { "downBtn", "", SkinElement::Button, 988, 533, 67, 42 },
    SkinElement { "rightBtn", "", SkinElement::Button, 1065, 534, 66, 41 },
    SkinElement { "rec", "", SkinElement::Button, 846, 636, 81, 41 },
    SkinElement { "play", "", SkinElement::Button, 939, 635, 83, 42 },
    SkinElement { "stop", "", SkinElement::Button, 1033, 635, 84, 41 },
    SkinElement { "sampleBtn", "", SkinElement::Button, 1195, 491, 85, 41 },
    SkinElement { "accentBtn", "", SkinElement::Button, 1313, 491, 85, 41 },
    SkinElement { "swingBtn", "", SkinElement::Button, 1430, 491, 84, 41 },
    SkinElement { "slideBtn", "", SkinElement::Button, 1545, 491, 84, 41 },
    SkinElement { "muteBtn", "", SkinElement::Button, 1196, 587, 84, 39 },
    SkinElement { "soloBtn", "", SkinElement::Button, 1314, 584, 84, 42 },
    SkinElement { "keyBtn", "", SkinElement::Button, 1431, 584, 83, 42 },
    SkinElement { "fillBtn", "", SkinElement::Button, 1545, 584, 84, 42 },
    SkinElement { "barBtn", "", SkinElement::Button, 1524, 786, 93, 43 },
    SkinElement { "slot1", "", SkinElement::TrackPad, 50, 475, 78, 42 },
    SkinElement { "slotLed1", "", SkinElement::Led, 114, 480, 9, 9 },
    SkinElement { "mute1", "", SkinElement::TrackPad, 50, 535, 78, 42 },
    SkinElement { "muteLed1", "", SkinElement::Led, 114, 540, 9, 9 },
    SkinElement { "slot2", "", SkinElement::TrackPad, 140, 475, 78, 42 },
    SkinElement { "slotLed2", "", SkinElement::Led, 204, 480, 9, 9 },
    SkinElement { "mute2", "", SkinElement::TrackPad, 140, 535, 78, 42 },
    SkinElement { "muteLed2", "", SkinElement::Led, 204, 540, 9, 9 },
    SkinElement { "slot3", "", SkinElement::TrackPad, 230, 475, 78, 42 },
    SkinElement { "slotLed3", "", SkinElement::Led, 294, 480, 9, 9 },
    SkinElement { "mute3", "", SkinElement::TrackPad, 230, 535, 78, 42 },
    SkinElement { "muteLed3", "", SkinElement::Led, 294, 540, 9, 9 },
    SkinElement { "slot4", "", SkinElement::TrackPad, 320, 475, 78, 42 },
    SkinElement { "slotLed4", "", SkinElement::Led, 384, 480, 9, 9 },
    SkinElement { "mute4", "", SkinElement::TrackPad, 320, 535, 78, 42 },
    SkinElement { "muteLed4", "", SkinElement::Led, 384, 540, 9, 9 },
    SkinElement { "slot5", "", SkinElement::TrackPad, 410, 475, 76, 42 },
    SkinElement { "slotLed5", "", SkinElement::Led, 472, 480, 9, 9 },
    SkinElement { "mute5", "", SkinElement::TrackPad, 410, 535, 76, 42 },
    SkinElement { "muteLed5", "", SkinElement::Led, 472, 540, 9, 9 },
    SkinElement { "slot6", "", SkinElement::TrackPad, 498, 475, 79, 42 },
    SkinElement { "slotLed6", "", SkinElement::Led, 563, 480, 9, 9 },
    SkinElement { "mute6", "", SkinElement::TrackPad, 498, 535, 79, 42 },
    SkinElement { "muteLed6", "", SkinElement::Led, 563, 540, 9, 9 },
    SkinElement { "slot7", "", SkinElement::TrackPad, 589, 475, 79, 42 },
    SkinElement { "slotLed7", "", SkinElement::Led, 654, 480, 9, 9 },
    SkinElement { "mute7", "", SkinElement::TrackPad, 589, 535, 79, 42 },
    SkinElement { "muteLed7", "", SkinElement::Led, 654, 540, 9, 9 },
    SkinElement { "slot8", "", SkinElement::TrackPad, 681, 475, 80, 42 },
    SkinElement { "slotLed8", "", SkinElement::Led, 747, 480, 9, 9 },
    SkinElement { "mute8", "", SkinElement::TrackPad, 681, 535, 80, 42 },
    SkinElement { "muteLed8", "", SkinElement::Led, 747, 540, 9, 9 },
    SkinElement { "patA", "", SkinElement::Button, 49, 635, 78, 39 },
    SkinElement { "patB", "", SkinElement::Button, 137, 635, 80, 39 },
    SkinElement { "patC", "", SkinElement::Button, 228, 635, 79, 39 },
    SkinElement { "patD", "", SkinElement::Button, 317, 635, 81, 39 },
    SkinElement { "patE", "", SkinElement::Button, 409, 635, 78, 39 },
    SkinElement { "patF", "", SkinElement::Button, 498, 635, 80, 39 },
    SkinElement { "patG", "", SkinElement::Button, 590, 635, 79, 39 },
    SkinElement { "patH", "", SkinElement::Button, 680, 635, 81, 39 },
    SkinElement { "step1", "", SkinElement::StepKey, 44, 756, 77, 79 },
    SkinElement { "stepLed1", "", SkinElement::Led, 75, 731, 21, 21 },
    SkinElement { "step2", "", SkinElement::StepKey, 134, 756, 77, 79 },
    SkinElement { "stepLed2", "", SkinElement::Led, 164, 731, 21, 21 },
    SkinElement { "step3", "", SkinElement::StepKey, 224, 756, 76, 79 },
    SkinElement { "stepLed3", "", SkinElement::Led, 252, 731, 21, 21 },
    SkinElement { "step4", "", SkinElement::StepKey, 312, 756, 78, 79 },
    SkinElement { "stepLed4", "", SkinElement::Led, 342, 731, 21, 21 },
    SkinElement { "step5", "", SkinElement::StepKey, 403, 756, 75, 79 },
    SkinElement { "stepLed5", "", SkinElement::Led, 432, 731, 21, 21 },
    SkinElement { "step6", "", SkinElement::StepKey, 490, 756, 78, 79 },
    SkinElement { "stepLed6", "", SkinElement::Led, 521, 731, 21, 21 },
    SkinElement { "step7", "", SkinElement::StepKey, 581, 756, 76, 79 },
    SkinElement { "stepLed7", "", SkinElement::Led, 610, 731, 21, 21 },
    SkinElement { "step8", "", SkinElement::StepKey, 669, 756, 78, 79 },
    SkinElement { "stepLed8", "", SkinElement::Led, 699, 731, 21, 21 },
    SkinElement { "step9", "", SkinElement::StepKey, 759, 756, 77, 79 },
    SkinElement { "stepLed9", "", SkinElement::Led, 787, 731, 21, 21 },
    SkinElement { "step10", "", SkinElement::StepKey, 848, 756, 78, 79 },
    SkinElement { "stepLed10", "", SkinElement::Led, 877, 731, 21, 21 },
    SkinElement { "step11", "", SkinElement::StepKey, 938, 756, 78, 79 },
    SkinElement { "stepLed11", "", SkinElement::Led, 968, 731, 21, 21 },
    SkinElement { "step12", "", SkinElement::StepKey, 1028, 756, 79, 79 },
    SkinElement { "stepLed12", "", SkinElement::Led, 1059, 731, 21, 21 },
    SkinElement { "step13", "", SkinElement::StepKey, 1119, 756, 78, 79 },
    SkinElement { "stepLed13", "", SkinElement::Led, 1150, 731, 21, 21 },
    SkinElement { "step14", "", SkinElement::StepKey, 1209, 756, 79, 79 },
    SkinElement { "stepLed14", "", SkinElement::Led, 1240, 731, 21, 21 },
    SkinElement { "step15", "", SkinElement::StepKey, 1301, 756, 78, 79 },
    SkinElement { "stepLed15", "", SkinElement::Led, 1332, 731, 21, 21 },
    SkinElement { "step16", "", SkinElement::StepKey, 1392, 756, 79, 79 },
    SkinElement { "stepLed16", "", SkinElement::Led, 1422, 731, 21, 21 },
    SkinElement { "master", "", SkinElement::Knob, 62, 69, 62, 62 },
    SkinElement { "level", "", SkinElement::Knob, 996, 151, 60, 60 },
    SkinElement { "data1", "", SkinElement::Knob, 1122, 151, 60, 60 },
    SkinElement { "data2", "", SkinElement::Knob, 1254, 149, 62, 62 },
    SkinElement { "data3", "", SkinElement::Knob, 1394, 147, 64, 64 },
    SkinElement { "data4", "", SkinElement::Knob, 1537, 147, 64, 64 },
    SkinElement { "data5", "", SkinElement::Knob, 1119, 260, 62, 62 },
    SkinElement { "data6", "", SkinElement::Knob, 1253, 260, 62, 62 },
    SkinElement { "data7", "", SkinElement::Knob, 1394, 260, 62, 62 },
    SkinElement { "data8", "", SkinElement::Knob, 1536, 260, 62, 62 },
    SkinElement { "classicLed", "", SkinElement::Led, 43, 178, 21, 21 },
    SkinElement { "extendedLed", "", SkinElement::Led, 43, 203, 21, 21 },
    SkinElement { "tempoLed", "", SkinElement::Led, 854, 49, 21, 21 },
    SkinElement { "patternLed", "", SkinElement::Led, 817, 189, 21, 21 },
    SkinElement { "songLed", "", SkinElement::Led, 817, 215, 21, 21 },
    SkinElement { "pageLed1", "", SkinElement::Led, 1081, 396, 21, 21 },
    SkinElement { "pageLed2", "", SkinElement::Led, 1211, 396, 21, 21 },
    SkinElement { "pageLed3", "", SkinElement::Led, 1345, 396, 21, 21 },
    SkinElement { "barLed1", "", SkinElement::Led, 1514, 731, 21, 21 },
    SkinElement { "barLed2", "", SkinElement::Led, 1546, 731, 21, 21 },
    SkinElement { "barLed3", "", SkinElement::Led, 1577, 731, 21, 21 },
    SkinElement { "barLed4", "", SkinElement::Led, 1608, 731, 21, 21 },
    SkinElement { "recLed", "", SkinElement::Led, 876, 614, 21, 21 },
    SkinElement { "playLed", "", SkinElement::Led, 970, 614, 21, 21 },
    SkinElement { "display", "", SkinElement::Display, 265, 125, 439, 232 },
    SkinElement { "wheel", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "altBtn", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "lfoBtn", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "bankBtn", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "bankGroupLed", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "bankRowLed", "", SkinElement::Button, 0, 0, 0, 0 },
    SkinElement { "capData1", "", SkinElement::KnobTouch, 1122, 151, 60, 60 },
    SkinElement { "capData2", "", SkinElement::KnobTouch, 1254, 149, 62, 62 },
    SkinElement { "capData3", "", SkinElement::KnobTouch, 1394, 147, 64, 64 },
    SkinElement { "capData4", "", SkinElement::KnobTouch, 1537, 147, 64, 64 },
    SkinElement { "capData5", "", SkinElement::KnobTouch, 1119, 260, 62, 62 },
    SkinElement { "capData6", "", SkinElement::KnobTouch, 1253, 260, 62, 62 },
    SkinElement { "capData7", "", SkinElement::KnobTouch, 1394, 260, 62, 62 },
    SkinElement { "capData8", "", SkinElement::KnobTouch, 1536, 260, 62, 62 },
    SkinElement { "capLevel", "", SkinElement::KnobTouch, 996, 151, 60, 60 },
    SkinElement { "capMaster", "", SkinElement::KnobTouch, 62, 69, 62, 62 },
} };

namespace detail
{
// A hand-written comparison, because std::strcmp is not constexpr and the lookups are meant to
// work at compile time too. It compares the characters, not the pointers, so a name read from a
// file matches the literal in the table.
constexpr bool sameName (const char* a, const char* b) noexcept
{
    // A null name matches nothing, not even another null, so looking up nullptr ends as an unknown
    // name.
    if (a == nullptr || b == nullptr)
        return false;
    // Testing only a for its end is enough: if b ends first, its zero differs from the character
    // in a and the loop stops there, before reading past b.
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    // Equal only when both strings ended together. For "step1" against "step10" the loop stops
    // with a at its end and b at '0', which gives false, so a name that is merely the beginning of
    // another does not match.
    return *a == *b;
}
} // namespace detail

/** Index of the row named exactly name (byte for byte), -1 when the table has
    no such row. Names come from learn, shortcut and profile files, so an
    unknown name is an ordinary answer, never a stand-in row. */
constexpr int skinElementIndex (const char* name) noexcept
{
    // A linear search: an unknown name costs a comparison with all 141 rows, and if two rows had
    // the same name, only the first could be found.
    for (int i = 0; i < kSkinLayoutRows; ++i)
        if (detail::sameName (skinLayout[(std::size_t) i].name, name))
            return i;
    return -1;
}

/** The row named name, or nullptr. */
constexpr const SkinElement* findSkinElement (const char* name) noexcept
{
    // Index 0 is a real row, familyBtn, so the test below has to be for 0 or above, not for
    // non-zero.
    const int index = skinElementIndex (name);
    // Points into the table itself, so the caller must not delete it and it stays valid for the
    // whole run.
    return index >= 0 ? &skinLayout[(std::size_t) index] : nullptr;
}

/** The row under a point in frame units, or nullptr: the first row in table
    order whose rectangle holds the point, the screen and the LEDs left out
    (a knob answers before its touch area, which has the same rectangle). */
constexpr const SkinElement* hitSkinElement (float px, float py) noexcept
{
    // Bound by reference, because the address of the row is returned; a copy would be gone once
    // the loop ends. The kind is tested before the rectangle, so the screen and the LEDs never
    // block a row further down the table.
    for (const auto& row : skinLayout)
        if (row.kind != SkinElement::Display && row.kind != SkinElement::Led && row.contains (px, py))
            return &row;
    // Reached for points between elements, on the screen, on a free-standing LED or outside the
    // frame, so callers have to expect nullptr.
    return nullptr;
}

} // namespace veldo::ui::perso
