// Minimal forms of what the panel's input and page navigation provide, so that
// the menus and the learned controls build and run on their own. The input's
// and the navigation's own definitions replace these.

#include "ui/perso/SkinEditor.h"

#include "ui/perso/TrackDef.h"

namespace veldo::ui::perso
{

void SkinEditor::pressElement (const SkinElement&, const juce::MouseEvent&, bool)
{
}

void SkinEditor::turnKnob (int knob, float value, bool)
{
    processor.setParameterNormalised (processor.knobParamIdForSelectedTrack (knob), value);
}

bool SkinEditor::pressExit()
{
    machinePageOpen = tempoPageOpen = masterFxPageOpen = songPageOpen = scalePageOpen = false;
    return true;
}

juce::String SkinEditor::controlCaption (const juce::String& name) const
{
    const auto trailing = [&name]
    { return name.getTrailingIntValue(); };
    if (name.startsWith ("pageLed"))
        return trailing() == 1 ? "SYNTH" : (trailing() == 2 ? "EFFECTS" : "ROUTING");
    if (name.startsWith ("barLed"))
        return "PAGE " + juce::String (trailing());
    if (name.startsWith ("step"))
        return "STEP " + juce::String (trailing());
    for (int pad = 0; pad < 16; ++pad)
        if (name == padElementName (pad))
            return veldo::trackDef (trackIndexByName (pad)).code;
    return (name.endsWith ("Btn") ? name.dropLastCharacters (3) : name).toUpperCase();
}

void SkinEditor::moveSongCursor (int)
{
}

void SkinEditor::showMasterFxPage (int page)
{
    masterFxPageOpen = true;
    masterFxLastPage = juce::jlimit (0, 3, page);
    processor.masterFxPage.store (masterFxLastPage);
}

} // namespace veldo::ui::perso
