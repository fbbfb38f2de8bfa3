/*
 * Builds state blocks and writes them to a folder, one file each. writeSeeds saves the state of a
 * new processor, fills that same processor through fillDenseProject and saves it again, then
 * converts the hand-written documents straight to JUCE's binary XML form without a processor. It
 * makes a processor of its own, so JUCE has to be running already; the replay program calls
 * startSession first.
 */
#pragma once

// Projects and documents that seed the state corpus; the state tests use the
// same dense project.

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace veldo::fuzz
{

// Takes the value in the parameter's own units, such as 133 for the tempo, and converts it to the
// 0..1 range the host call expects. An unknown id is ignored.
inline void setParameter (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameterTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A project that uses every part of the document: machine and track
    parameters, steps with every field and eight locks, overrides, track
    lengths, speeds and directions, a song, the mapping settings and MIDI
    bindings. */
inline void fillDenseProject (VeldoAudioProcessor& p)
{
    setParameter (p, trackParamIdMachine (0), 3.0f);
    setParameter (p, trackParamIdMachineExt (1), 20.0f);
    setParameter (p, trackParamIdP (1, 2), 0.125f);
    setParameter (p, trackParamIdCutoff (2), 1234.0f);
    setParameter (p, trackParamIdPan (5), -0.5f);
    setParameter (p, "seq_bpm", 133.0f);
    setParameter (p, "master_gain", -6.0f);

    for (int pat : { 0, 5, 127 })
    {
        auto& pattern = p.patternBank[(size_t) pat];
        // Fills tracks 0, 3, 6, 9, 12 and 15 only, so the state mixes filled tracks with untouched
        // ones.
        for (int t = 0; t < 16; t += 3)
        {
            auto& track = pattern.tracks[(size_t) t];
            // Lengths run from 13 to 33 and differ between tracks of a pattern: track 15 of
            // pattern 127 gets 13 + 15 + 1 = 29.
            track.length = (uint32_t) (13 + t + pat % 7);
            track.speed = (TrackSpeed) (t % kTrackSpeedCount);
            track.direction = (TrackDirection) (t % kTrackDirectionCount);
            // The first step shifts with the track: track 3 sets steps 3, 8, 13 and so on up to
            // 63.
            for (int s = t % 4; s < 64; s += 5)
            {
                auto& step = track.steps[(size_t) s];
                step.on = 1;
                step.velocity = 0.05f + 0.9f * (float) s / 63.0f;
                // Covers -23..23 with both signs: step 0 gives -23, step 46 gives 23 and step 47
                // starts again at -23.
                step.micro = (int8_t) (s % 47 - 23);
                step.probability = (uint8_t) (s % 101);
                step.slide = (uint8_t) (s % 2);
                step.mute = (uint8_t) (s % 3 == 0);
                step.accent = (uint8_t) (s % 4 == 1);
                // Multiples of 6 get 6, the others 1 to 4: step 12 gives 6, step 7 gives 1 + 3 =
                // 4.
                step.ratchet = (uint8_t) (s % 6 == 0 ? 6 : 1 + s % 4);
                step.condition = (TrigCondition) (s % kTrigConditionCount);
            }
            // The first step set by the loop above, so the locks sit on a step that is on.
            auto& locked = track.steps[(size_t) (t % 4)];
            for (int k = 0; k < kMaxStepLocks; ++k)
                setStepLock (locked, (k * 5 + t) % kLockParamCount, 0.1f * (float) k + 0.01f);
            // Each mask bit pairs with the override value of the same index below. The 64-bit cast
            // is needed because bit 33 does not fit an int.
            track.overrideMask = ((uint64_t) 1 << 9) | ((uint64_t) 1 << 33);
            track.overrideValues[9] = 0.25f;
            track.overrideValues[33] = 0.75f;
        }
    }
    p.currentPattern = 5;

    auto& song = p.currentSong;
    song.rowCount = 4;
    // Values go by position in SongRow's member order, so reordering its members changes what
    // these rows mean. rowCount has to match the number of rows filled.
    song.rows[0] = { 5, 2, 0, 3, 12, 0, 0x00f0 };
    song.rows[1] = { 127, 1, 0, 0, 0, 140, 0 };
    song.rows[2] = { SongRow::jumpRow, 0, 1, 0, 0, 0, 0 };
    song.rows[3] = { 0, 99, 0, 63, 64, 300, 0xffff };
    song.on = true;

    for (int t = 0; t < 16; ++t)
    {
        // Notes 60 to 75 differ on every track from the engine's initial 36 + track.
        p.voiceEngine.setTrackNote (t, 60 + t);
        p.trackKeys[(size_t) t] = 1000 + t;
    }
    p.knobCc[0].store (20);
    p.knobCc[7].store (127);
    p.padBase.store (48);
    p.reloadNote.store (100);
    p.reloadKey = 300;
    p.reloadScope = 2;
    p.extendedMode.store (false);
    p.lfoMode.store (true);
    p.fxMode.store (false);
    p.patternChangeMode.store (1);

    // Finds the name's index, or appends the name and takes the last index. The bindings below
    // store that index, not the name, so the name must be in the list first.
    const int play = p.controlNames.indexOf ("play") >= 0 ? p.controlNames.indexOf ("play") : (p.controlNames.add ("play"), p.controlNames.size() - 1);
    const int rec = p.controlNames.indexOf ("rec") >= 0 ? p.controlNames.indexOf ("rec") : (p.controlNames.add ("rec"), p.controlNames.size() - 1);
    p.noteCommand[10].store (play);
    p.noteCommand[11].store (rec);
    p.ccCommand[64].store (play);
    p.shortcuts["stop"] = 32;
    p.shortcuts["play"] = 80;

    p.writeMappingState();
}

/** A state block of a hand-written document. */
inline juce::MemoryBlock blockOfText (const char* text)
{
    juce::MemoryBlock block;
    if (const auto xml = juce::parseXML (juce::String (text)))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    // Still empty when the text does not parse as XML; writeSeeds counts that as a failure.
    return block;
}

/** Small documents that reach the lenient corners of the reader. */
inline const char* const smallSeedDocuments[] = {
    R"(<VELDO><PARAM id="s1_machine" value="3"/><PARAM id="s1_machine_ext" value="67"/><PARAM id="s2_machine" value="2"/><PARAM id="s2_p3" value="0.7"/><PARAM id="s3_machine_ext" value="200"/></VELDO>)",
    R"(<VELDO><PARAM id="seq_bpm" value=" NaN "/><PARAM id="master_gain" value="-Infinity"/><PARAM id="s1_cutoff" value="1e999"/><mapping preset="Nano Kit 2" note0="12abc"/><samples file0="Infra Kick 1.wav"/></VELDO>)",
    R"(<VELDO><mapping note0="300" key0="-5" cc0="500" cc9="4" padbase="113" reloadnote="-9" reloadquoi="7" patmode="3" extended="0" abl="1" link="1" preset="../x"><midimap><m c="play" note="200"/><m c="rec" cc="-3"/><k c="stop" key="32"/><k c="stop" key="33"/><m c="" note="1"/></midimap><extra keep="1"/></mapping><unknown a="b"/></VELDO>)",
    R"(<VELDO><patterns current="300"><pat i="0"><trk i="0" len="0" spd="9" dir="-1"><st i="3" v="2" m="-30" p="150" rt="5" cd="40"><lk t="1" v="0.1"/><lk t="1" v="0.9"/><lk t="2"/><lk t="3"/><lk t="4"/><lk t="5"/><lk t="6"/><lk t="7"/><lk t="8"/><lk t="9" v="0.5"/></st><st i="64"/><vm t="34" v="1"/><vm t="33" v="0.5"/></trk><trk i="16"/></pat><pat i="128"/><pat i="-1"/></patterns></VELDO>)",
    R"(<VELDO><patterns current="1"><song n="120" on="1"><r i="0" p="-1" rep="0" t="200"/><r i="1" p="300" rep="0" bpm="10" m="-1"/><r i="2" p="-7" of="99" ln="99" bpm="70000"/><r i="200" p="1"/><r p="2"/></song></patterns></VELDO>)",
};

/** Writes the seed blocks into folder: a default project, the dense project
    and the small documents. */
inline bool writeSeeds (const juce::File& folder)
{
    if (!folder.createDirectory())
        return false;

    bool ok = true;
    {
        // Ten megabytes: never on the stack.
        const auto processor = std::make_unique<VeldoAudioProcessor>();
        auto& p = *processor;
        p.setServiceThreadEnabled (false);
        juce::MemoryBlock block;
        p.getStateInformation (block);
        // The write stands before ok in the condition, so it is tried even after an earlier
        // failure, and one failure still makes the result false.
        ok = folder.getChildFile ("default.bin").replaceWithData (block.getData(), block.getSize()) && ok;

        fillDenseProject (p);
        block.reset();
        p.getStateInformation (block);
        ok = folder.getChildFile ("dense.bin").replaceWithData (block.getData(), block.getSize()) && ok;
    }

    int index = 0;
    for (const auto* text : smallSeedDocuments)
    {
        const auto block = blockOfText (text);
        // The number goes up only for a non-empty block, because the size test comes first: if the
        // second document did not parse, the third would become small-2.bin.
        ok = block.getSize() > 0 && folder.getChildFile ("small-" + juce::String (++index) + ".bin").replaceWithData (block.getData(), block.getSize()) && ok;
    }
    return ok;
}

} // namespace veldo::fuzz
