// Minimal stand-ins for panel operations that the pages and the keyboard
// call and that the panel's button, step and learn input define: just enough
// for the pages and keys to be driven on their own.

#include "ui/perso/SkinEditor.h"

#include "ui/perso/TrackDef.h"

namespace veldo::ui::perso
{

void SkinEditor::pressExit()
{
    if (machinePageOpen)
        syncMachineCursor();
    songPageOpen = scalePageOpen = tempoPageOpen = machinePageOpen = false;
    masterFxPageOpen = false;
    processor.masterFxPage.exchange (-1);
    lfoPageOpen = false;
    processor.globalPageShown.exchange (false);
    muteModeOn = false;
    processor.bankPickOn.exchange (false);
    processor.trackNoteLearn.exchange (-1);
    processor.knobLearn.exchange (-1);
    multiHold = false;
    heldStepMask = 0;
    heldStep = -1;
    functionLatched = accentMode = swingMode = slideMode = false;
    processor.gridEdit.exchange (true);
    showStatus ("STEPS " + juce::String (veldo::trackDef (selectedTrackIndex()).code), 40);
}

bool SkinEditor::pressEnter()
{
    if (projectManagerVisible)
        return false;
    if (navigateOpenPage ("enterBtn"))
        return true;
    processor.padPlayMask.fetch_or (1u << selectedTrackIndex());
    return true;
}

bool SkinEditor::pressArrow (const juce::String& buttonName)
{
    return navigateOpenPage (buttonName);
}

bool SkinEditor::copyPasteUnderPointer (juce::juce_wchar, juce::Point<float>)
{
    showStatus ("POINT AT A STEP, A PAGE LED, A TRACK CELL OR A PATTERN KEY", 45);
    return false;
}

bool SkinEditor::clearLocksUnderPointer (juce::Point<float>)
{
    showStatus ("POINT AT A STEP, A PAGE LED, A TRACK CELL, A PATTERN KEY OR A KNOB", 45);
    return false;
}

void SkinEditor::selectMachineByWheel (int)
{
}

void SkinEditor::toggleMidiLearnMode()
{
    processor.midiLearnMode = !processor.midiLearnMode;
}

void SkinEditor::pressControlByName (const juce::String&, bool)
{
}

} // namespace veldo::ui::perso
