// Control names and captions: what MIDI learn, key learn and the shortcut
// list call each control of the panel.

#include "PanelTestSupport.h"

namespace veldo::test
{
namespace
{

TEST (ControlCaption, NamesEveryKindOfControl)
{
    // The number alone does not choose the caption: slot1 gives BD but mute1 gives CH. A step and
    // its LED share one form, and patC expects just its name in capitals.
    const std::pair<const char*, const char*> cases[] = {
        { "pageLed1", "SYNTH" },
        { "pageLed2", "EFFECTS" },
        { "pageLed3", "ROUTING" },
        { "barLed3", "PAGE 3" },
        { "step12", "STEP 12" },
        { "stepLed7", "STEP 7" },
        { "slot1", "BD" },
        { "slot8", "CB" },
        { "mute1", "CH" },
        { "mute4", "CR" },
        { "mute8", "P4" },
        { "familyBtn", "FAMILY" },
        { "keyBtn", "KEY" },
        { "muteBtn", "MUTE" },
        { "play", "PLAY" },
        { "level", "LEVEL" },
        { "master", "MASTER" },
        { "wheel", "WHEEL" },
        { "patC", "PATC" },
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ (SkinEditor::controlCaption (name), caption) << name;
}

class ControlNamesTest : public PanelTest
{
protected:
    // Needs an open editor, so openEditor() has to come first in a test.
    juce::String nameAt (juce::Point<float> framePoint, juce::String& caption) { return editor->controlNameAt (framePoint, caption); }
    // An unknown name gives the origin instead of dereferencing null.
    juce::Point<float> centre (const char* name)
    {
        const auto* e = SkinEditor::findElement (name);
        return e != nullptr ? juce::Point<float> (e->centreX(), e->centreY()) : juce::Point<float>();
    }
};

TEST_F (ControlNamesTest, TheControlUnderAPoint)
{
    openEditor();
    const std::pair<const char*, const char*> cases[] = {
        { "level", "level" },
        { "master", "master" },
        { "play", "play" },
        { "step5", "step5" },
        { "slot2", "slot2" },
        { "barLed2", "barLed2" },
        { "data1", "" }, // data knobs learn controllers, not names
        { "data8", "" },
        { "recLed", "" },
        { "stepLed3", "" },
        { "tempoLed", "" },
    };
    for (const auto& [element, expected] : cases)
    {
        // The marker text shows whether the call wrote to caption. At level it must become LEVEL,
        // while at data1 the name is empty and caption must still read "kept".
        juce::String caption = "kept";
        EXPECT_EQ (nameAt (centre (element), caption), expected) << element;
        EXPECT_EQ (caption, juce::String (expected).isEmpty() ? juce::String ("kept") : SkinEditor::controlCaption (expected)) << element;
    }

    // The page LEDs answer by their click areas, which are wider than the LEDs.
    juce::String caption;
    // The index counts from 0, so 1 is the area of pageLed2. The point lies one unit inside the
    // bottom right corner, because a rectangle's right and bottom edges are outside it.
    const auto led = SkinEditor::pageLedBounds (1);
    EXPECT_EQ (nameAt ({ led.getRight() - 1.0f, led.getBottom() - 1.0f }, caption), "pageLed2");
    EXPECT_EQ (caption, "EFFECTS");
    // Near the frame's corner no control answers. Only the returned name is checked here and for
    // the display, as caption still holds text from the LED.
    EXPECT_EQ (nameAt ({ 2.0f, 2.0f }, caption), "");
    EXPECT_EQ (nameAt (centre ("display"), caption), "");
}

} // namespace
} // namespace veldo::test
