// Minimal stand-ins for the page navigation, menus and pickers that the
// panel's press dispatcher calls and that other parts of the panel define.

#include "ui/perso/SkinEditor.h"

namespace veldo::ui::perso
{

// Gives these hooks empty bodies, so a press, drag or menu request that reaches them changes
// nothing on the panel; those with a result return false or an empty menu, and syncMachineCursor
// is the exception.
void SkinEditor::pressNavigationButton (const juce::String&) { }
void SkinEditor::navigateTempoPage (const juce::String&) { }
void SkinEditor::navigateMasterFxPage (const juce::String&) { }
void SkinEditor::handleSongKeys (const juce::String&) { }
// The one body here with an effect: it makes machineTrack follow the track selected in the
// processor at the moment of the call.
void SkinEditor::syncMachineCursor() { machineTrack = processor.selectedTrack.load(); }
void SkinEditor::resyncMachineList() { }
void SkinEditor::moveSongCursor (int) { }
bool SkinEditor::pressPageScreen (juce::Point<float>, const juce::MouseEvent&) { return false; }
bool SkinEditor::pressSongPage (juce::Point<float>, const juce::MouseEvent&) { return false; }
bool SkinEditor::dragPageScreen (const juce::MouseEvent&) { return false; }
void SkinEditor::endPageDrags() { }
void SkinEditor::ouvrirMenuMidi (const juce::String&, juce::Point<int>) { }
void SkinEditor::ouvrirMenuReload (juce::Point<int>) { }
void SkinEditor::ouvrirMenuPresse (VeldoAudioProcessor::ClipKind, int, juce::Point<int>) { }
void SkinEditor::ouvrirMenuPotard (int) { }
juce::PopupMenu SkinEditor::addMachineMenuByFamily (int) { return {}; }
void SkinEditor::handlePressMenuResult (int, VeldoAudioProcessor::ClipKind, int) { }
void SkinEditor::choisirSamplePiste (int) { }

} // namespace veldo::ui::perso
