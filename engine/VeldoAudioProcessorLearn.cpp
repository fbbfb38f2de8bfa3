// MIDI learn tables and their file "MidiLearn.xml". Message thread.
//
// The user's file follows the user: every mapping rewrite ends with
// saveMidiLearnIfChanged, and a state or preset read loads an existing file
// over the project's bindings. The file is written only when its text
// changes, and a first file is never written for the default bindings.

#include "VeldoAudioProcessor.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <algorithm>
#include <cmath>

namespace
{

/** An integer attribute clamped to lo..hi, or fallback when absent. Parsed
    as a double so that a crafted huge number cannot overflow. */
int clampedIntAttribute (const juce::XmlElement& xml, const juce::String& name, int lo, int hi, int fallback)
{
    // An absent attribute and an unreadable one differ: the first gives fallback, while text
    // without a number parses as 0 and is then clamped into lo..hi.
    if (!xml.hasAttribute (name))
        return fallback;
    const double v = xml.getStringAttribute (name).getDoubleValue();
    // NaN is caught before the clamp because it compares false with both limits and would reach
    // the cast to int, which is undefined for it.
    if (std::isnan (v))
        return lo;
    // Clamping comes before the cast, so the double always fits an int. With 0..127, "300" gives
    // 127; with -1..127, "-1.9" is cut to -1.
    return (int) std::clamp (std::trunc (v), (double) lo, (double) hi);
}

} // namespace

//==============================================================================
void VeldoAudioProcessor::startMidiLearn (const juce::String& control, const juce::String& caption)
{
    const int index = controlIndex (control);
    if (index < 0)
        return;

    // The four other learn modes are disarmed first, so one learn runs at a time; reloadLearn
    // rests at 0, the index-like ones at -1. learnTarget is stored last, when the caption is
    // already in place.
    knobLearn.store (-1);
    trackNoteLearn.store (-1);
    reloadLearn.store (0);
    padBaseLearn.store (false);
    learnCaption = caption.isNotEmpty() ? caption : control.toUpperCase();
    learnTarget.store (index);
}

void VeldoAudioProcessor::cancelMidiLearn()
{
    // Ends the learn of a control only; the knob, track note, reload and pad base learns keep
    // their state.
    learnTarget.store (-1);
}

juce::String VeldoAudioProcessor::getMidiLearnTarget() const
{
    const int target = learnTarget.load();
    // With no learn armed the target is -1, which fails the range test and gives an empty string.
    return target >= 0 && target < controlNames.size() ? controlNames[target] : juce::String();
}

void VeldoAudioProcessor::forgetMidiBindings (const juce::String& control)
{
    const int index = controlNames.indexOf (control);
    if (index < 0)
        return;

    // The tables are indexed by note or CC number and hold control indices, so a control is found
    // by searching the values. The loop does not stop at the first hit because one control may sit
    // on several numbers.
    for (size_t i = 0; i < 128; ++i)
    {
        if (noteCommand[i].load() == index)
            noteCommand[i].store (-1);
        if (ccCommand[i].load() == index)
            ccCommand[i].store (-1);
    }
    writeMappingState();
}

juce::String VeldoAudioProcessor::midiLearnLabel (const juce::String& control) const
{
    const int index = controlNames.indexOf (control);
    if (index < 0)
        return {};

    // Notes are searched before controllers, each from 0 upwards, and the first hit is the label:
    // a control on note 60 and CC 20 shows "NOTE 60".
    for (int n = 0; n < 128; ++n)
        if (noteCommand[(size_t) n].load() == index)
            return "NOTE " + juce::String (n);
    for (int c = 0; c < 128; ++c)
        if (ccCommand[(size_t) c].load() == index)
            return "CC " + juce::String (c);
    return {};
}

void VeldoAudioProcessor::setKnobCc (int knob, int cc)
{
    if (knob < 0 || knob >= 8)
        return;
    // -1 leaves the knob without a controller. Anything lower becomes -1 and anything above 127
    // becomes 127, so the table keeps to the range that loadMidiLearn also accepts.
    knobCc[(size_t) knob].store (cc >= -1 ? std::min (cc, 127) : -1);
    writeMappingState();
}

juce::File VeldoAudioProcessor::midiLearnFile()
{
    return veldo::userFolder().getChildFile (veldo::kMidiLearnFileName);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VeldoAudioProcessor::midiLearnToXml (bool asProfile) const
{
    // One writer serves both documents. A profile leaves out the key codes, the profile name and
    // the pickup switch. The order of attributes and children must stay stable, since
    // saveMidiLearnIfChanged compares the resulting text.
    auto xml = std::make_unique<juce::XmlElement> (asProfile ? veldo::kMidiProfileRootTag : "MIDILEARN");

    for (int t = 0; t < trackCount; ++t)
    {
        xml->setAttribute ("note" + juce::String (t), voiceEngine.getTrackNote (t));
        if (!asProfile)
            xml->setAttribute ("key" + juce::String (t), trackKeys[(size_t) t]);
    }
    for (int k = 0; k < 8; ++k)
        xml->setAttribute ("cc" + juce::String (k), knobCc[(size_t) k].load());
    xml->setAttribute ("padbase", padBase.load());
    xml->setAttribute ("reloadnote", reloadNote.load());
    if (!asProfile)
    {
        xml->setAttribute ("reloadkey", reloadKey);
        if (midiProfileName.isNotEmpty())
            xml->setAttribute ("profil", midiProfileName);
        // Written only when off; loadMidiLearn reads a missing attribute as 1, which is on.
        if (!pickupEnabled)
            xml->setAttribute ("pickup", 0);
    }

    // A binding is stored under the control's name, not its index, so it does not depend on the
    // order of controlNames. Empty slots (-1) write nothing.
    const auto addBinding = [&] (int command, const char* attribute, int number)
    {
        if (command < 0 || command >= controlNames.size())
            return;
        auto* m = xml->createNewChildElement ("m");
        m->setAttribute ("c", controlNames[command]);
        m->setAttribute (attribute, number);
    };
    for (int n = 0; n < 128; ++n)
        addBinding (noteCommand[(size_t) n].load(), "note", n);
    for (int c = 0; c < 128; ++c)
        addBinding (ccCommand[(size_t) c].load(), "cc", c);

    return xml;
}

void VeldoAudioProcessor::loadMidiLearn()
{
    const auto file = midiLearnFile();
    const auto xml = veldo::readMidiSettingsFile (file);
    // Returns before the first change, so a missing document or a foreign root tag leaves the
    // present mapping whole.
    if (xml == nullptr || !xml->hasTagName ("MIDILEARN"))
        return;

    for (int t = 0; t < trackCount; ++t)
    {
        const auto noteName = "note" + juce::String (t);
        // The engine's note is set only when the file names one. The other values in this block
        // fall back to what is in use now.
        if (xml->hasAttribute (noteName))
            voiceEngine.setTrackNote (t, clampedIntAttribute (*xml, noteName, 0, 127, 0));
        trackKeys[(size_t) t] = clampedIntAttribute (*xml, "key" + juce::String (t), 0, 65535, trackKeys[(size_t) t]);
    }
    for (int k = 0; k < 8; ++k)
        knobCc[(size_t) k].store (clampedIntAttribute (*xml, "cc" + juce::String (k), -1, 127, knobCc[(size_t) k].load()));
    padBase.store (clampedIntAttribute (*xml, "padbase", -1, 112, padBase.load()));
    reloadNote.store (clampedIntAttribute (*xml, "reloadnote", -1, 127, reloadNote.load()));
    reloadKey = clampedIntAttribute (*xml, "reloadkey", 0, 65535, reloadKey);

    // The bindings are replaced, not merged: both tables are emptied first, so a file without "m"
    // elements leaves no control bound.
    for (size_t i = 0; i < 128; ++i)
    {
        noteCommand[i].store (-1);
        ccCommand[i].store (-1);
    }
    for (const auto* m : xml->getChildWithTagNameIterator ("m"))
    {
        const auto name = m->getStringAttribute ("c");
        if (name.isEmpty())
            continue;
        const int index = veldo::controlNameIndex (controlNames, name, veldo::kMaxControlNamesFromFiles);
        if (index < 0)
            continue; // the list of controls is full
        // One element may carry a note and a CC. The clamp keeps the index inside the 128 entries,
        // and a later element for the same number replaces an earlier one.
        if (m->hasAttribute ("note"))
            noteCommand[(size_t) clampedIntAttribute (*m, "note", 0, 127, 0)].store (index);
        if (m->hasAttribute ("cc"))
            ccCommand[(size_t) clampedIntAttribute (*m, "cc", 0, 127, 0)].store (index);
    }

    midiProfileName = xml->getStringAttribute ("profil");
    pickupEnabled = clampedIntAttribute (*xml, "pickup", -1, 1, 1) != 0;
    mappingDirty.store (true);
    // The text is built again from the loaded tables instead of taken from the file, so the next
    // save compares like with like and sees no change.
    lastMidiLearnText = veldo::xmlDocumentText (*midiLearnToXml (false));
}

void VeldoAudioProcessor::saveMidiLearnIfChanged()
{
    const auto text = veldo::xmlDocumentText (*midiLearnToXml (false));
    // Tested before any disk access. An offline render never writes the user's file.
    if (text == lastMidiLearnText || offlineRender)
        return;

    const auto file = midiLearnFile();
    const bool exists = file.existsAsFile();
    // lastMidiLearnText is left alone here, so the test is made again at the next rewrite and the
    // file appears once the mapping leaves the defaults.
    if (!exists && text == defaultMidiLearnText)
        return;
    // The file already holds this text, so only the remembered copy catches up.
    if (exists && file.loadFileAsString() == text)
    {
        lastMidiLearnText = text;
        return;
    }

    // A failed write keeps the old text, so the next rewrite tries again.
    if (veldo::writeUtf8FileWhole (file, text))
        lastMidiLearnText = text;
}

void VeldoAudioProcessor::initMidiLearn()
{
    // An existing file wins over the tables in memory. Without one, the tables may become the
    // first file, subject to the default check in saveMidiLearnIfChanged.
    if (midiLearnFile().existsAsFile())
        loadMidiLearn();
    else
        saveMidiLearnIfChanged();
}
