// Control names: which control lies under a point of the panel, and the
// caption it carries in menus, on the screen and in the shortcut list. The
// names are what MIDI learn, key learn and the shortcut list store.

#include "ui/perso/SkinEditor.h"

#include "ui/perso/TrackDef.h"

namespace veldo::ui::perso
{

juce::String SkinEditor::controlNameAt (juce::Point<float> framePoint, juce::String& caption) const
{
    juce::String name;
    if (const int led = pageLedAt (framePoint); led >= 0)
    {
        name = "pageLed" + juce::String (led + 1);
    }
    else if (const auto* element = elementAt (framePoint))
    {
        const juce::String rowName (element->name);
        const bool unnamed = element->kind == SkinElement::KnobTouch || element->kind == SkinElement::Display
            || (element->kind == SkinElement::Led && !rowName.startsWith ("barLed"))
            || rowName.startsWith ("data");
        if (!unnamed)
            name = rowName;
    }

    if (name.isNotEmpty())
        caption = controlCaption (name);
    return name;
}

juce::String SkinEditor::controlCaption (const juce::String& name)
{
    const int number = name.getTrailingIntValue();
    if (name.startsWith ("pageLed"))
        return number == 1 ? "SYNTH" : (number == 2 ? "EFFECTS" : "ROUTING");
    if (name.startsWith ("barLed"))
        return "PAGE " + juce::String (number);
    if (name.startsWith ("step"))
        return "STEP " + juce::String (number);

    for (int pad = 0; pad < VeldoAudioProcessor::trackCount; ++pad)
        if (name == padElementName (pad))
            if (const int track = trackIndexByName (pad); track >= 0)
                return veldo::trackDef (track).code;

    return (name.endsWith ("Btn") ? name.dropLastCharacters (3) : name).toUpperCase();
}

} // namespace veldo::ui::perso
