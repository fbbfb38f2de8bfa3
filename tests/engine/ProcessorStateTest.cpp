// The state document: what a default project writes, round trips of a
// default and a dense project, content the document does not define, the lenient reader, the
// sanitiser, machine completion, and how a restore treats the sequencer and
// the service thread.

#include "ProcessorTestRig.h"

#include "fuzz/StateSeeds.h"
#include "model/TextFiles.h"
#include "support/TempHome.h"

#include <functional>

using namespace veldo;
using namespace veldo::test;

namespace
{

// Tests saving and restoring through getStateInformation and setStateInformation, the two calls a
// host makes. Small helpers turn a processor into its binary block or XML document and feed a
// block or hand-written XML back in. The tests restore into a fresh or deliberately altered
// processor, then compare blocks, single fields, or both. Processors made within one test share a
// temporary home on disk, so learn files left by one can affect the next and are deleted between
// cases.
juce::MemoryBlock stateOf (VeldoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the document back out of the binary block instead of the live tree, so the tests see what
// a host would store. The result is null if the block cannot be parsed.
std::unique_ptr<juce::XmlElement> documentOf (VeldoAudioProcessor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void restoreBlock (VeldoAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void restoreText (VeldoAudioProcessor& p, const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    // A failed ASSERT leaves this helper alone; the calling test carries on with a processor that
    // was not restored.
    ASSERT_NE (xml, nullptr) << text;
    juce::MemoryBlock block;
    // Hand-written XML gets the same binary wrapping as a real save, so it takes the same way in.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    restoreBlock (p, block);
}

// Gives the value in the parameter's own unit, such as 133 for seq_bpm, not the normalised 0 to 1.
// An unknown id fails the test and returns 0 so that the caller can go on.
float valueOf (VeldoAudioProcessor& p, const juce::String& id)
{
    auto* param = p.parameterTree.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : 0.0f;
}

void expectSameStep (const Step& a, const Step& b, const juce::String& where)
{
    SCOPED_TRACE (where.toStdString());
    EXPECT_EQ (a.on, b.on);
    // The other fields of a step that is off are not compared, because the document writes no
    // element for such a step and they cannot survive a round trip.
    if (a.on == 0)
        return;
    EXPECT_EQ (a.velocity, b.velocity);
    EXPECT_EQ (a.micro, b.micro);
    EXPECT_EQ (a.probability, b.probability);
    EXPECT_EQ (a.slide, b.slide);
    EXPECT_EQ (a.mute, b.mute);
    EXPECT_EQ (a.accent, b.accent);
    EXPECT_EQ (a.ratchet, b.ratchet);
    EXPECT_EQ (a.condition, b.condition);
    // Equal counts are required before the loop, which indexes both lock lists by the count of the
    // first. The locks must also be in the same order.
    ASSERT_EQ (a.lockCount, b.lockCount);
    for (int k = 0; k < a.lockCount; ++k)
    {
        EXPECT_EQ (a.locks[(size_t) k].param, b.locks[(size_t) k].param);
        EXPECT_EQ (a.locks[(size_t) k].value, b.locks[(size_t) k].value);
    }
}

void expectSamePatterns (const VeldoAudioProcessor& a, const VeldoAudioProcessor& b)
{
    for (int p = 0; p < kPatternCount; ++p)
        for (int t = 0; t < kPatternTrackCount; ++t)
        {
            const auto& x = a.patternBank[(size_t) p].tracks[(size_t) t];
            const auto& y = b.patternBank[(size_t) p].tracks[(size_t) t];
            const auto where = patternName (p) + " track " + juce::String (t + 1);
            ASSERT_EQ (clampedLength (x), clampedLength (y)) << where;
            ASSERT_EQ (x.speed, y.speed) << where;
            ASSERT_EQ (x.direction, y.direction) << where;
            ASSERT_EQ (x.overrideMask, y.overrideMask) << where;
            // An override value means something only where its mask bit is set, so the others may
            // differ without failing.
            for (int i = 0; i < kLockParamCount; ++i)
                if ((x.overrideMask >> i) & 1u)
                    EXPECT_EQ (x.overrideValues[(size_t) i], y.overrideValues[(size_t) i]) << where;
            // Steps past the track's length are compared as well, since shortening a track must
            // not lose what lies beyond its end.
            for (int s = 0; s < kMaxPatternSteps; ++s)
                expectSameStep (x.steps[(size_t) s], y.steps[(size_t) s], where + " step " + juce::String (s + 1));
        }
}

class ProcessorState : public TempHomeTest
{
protected:
    std::unique_ptr<VeldoAudioProcessor> make()
    {
        auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        // The thread stays off for these tests; the one that is about the service thread builds
        // its own rig.
        p->setServiceThreadEnabled (false);
        return p;
    }

    // Keeps JUCE's message manager alive. As a member it is built before the test body and
    // outlives the processors created inside it.
    juce::ScopedJuceInitialiser_GUI juceInit;
};

} // namespace

TEST_F (ProcessorState, FreshProcessorWritesEveryParameterTheMappingAndDefaultPatterns)
{
    auto p = make();
    const auto doc = documentOf (*p);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "VELDO");

    int params = 0;
    for (auto* child : doc->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    EXPECT_EQ (params, kParameterCount);

    const auto* mapping = doc->getChildByName ("mapping");
    ASSERT_NE (mapping, nullptr);
    // The fallback of -1 differs from a real note, so a missing attribute fails rather than
    // passing as a default.
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (mapping->getIntAttribute ("note" + juce::String (t), -1), p->voiceEngine.getTrackNote (t));
    EXPECT_EQ (mapping->getIntAttribute ("note0"), 36);
    EXPECT_EQ (mapping->getIntAttribute ("key0"), 81);
    // An unassigned knob is still written, as -1. The knobs are 0 to 7, so there must be no cc8.
    EXPECT_EQ (mapping->getIntAttribute ("cc7"), -1);
    EXPECT_FALSE (mapping->hasAttribute ("cc8"));
    // The preset name and the two link switches are left out of a default project, while
    // "extended" is written even at its default.
    EXPECT_FALSE (mapping->hasAttribute ("preset"));
    EXPECT_FALSE (mapping->hasAttribute ("link"));
    EXPECT_FALSE (mapping->hasAttribute ("abl"));
    EXPECT_EQ (mapping->getIntAttribute ("extended"), 1);
    EXPECT_EQ (mapping->getChildByName ("midimap"), nullptr);

    const auto* patterns = doc->getChildByName ("patterns");
    ASSERT_NE (patterns, nullptr);
    EXPECT_EQ (patterns->getIntAttribute ("current", -1), 0);
    // A pattern is written even when it is empty, but a default song is not.
    EXPECT_EQ (patterns->getNumChildElements(), kPatternCount);
    EXPECT_EQ (patterns->getChildByName ("song"), nullptr);
    for (auto* pat : patterns->getChildIterator())
    {
        ASSERT_EQ (pat->getNumChildElements(), 16);
        for (auto* trk : pat->getChildIterator())
        {
            EXPECT_EQ (trk->getIntAttribute ("len"), 16);
            EXPECT_EQ (trk->getIntAttribute ("spd"), 2);
            // A forward track has no dir attribute, and steps that are off leave no child
            // elements, so an untouched track is a bare trk with its length and speed.
            EXPECT_FALSE (trk->hasAttribute ("dir"));
            EXPECT_EQ (trk->getNumChildElements(), 0);
        }
    }
    EXPECT_EQ (doc->getChildByName ("bank"), nullptr);

    // Children in the order the instrument creates them.
    juce::StringArray order;
    // Records each tag the first time it appears and leaves out the many PARAM elements, so the
    // two positions below are those of mapping and patterns among the other parts.
    for (auto* child : doc->getChildIterator())
        if (!child->hasTagName ("PARAM") && !order.contains (child->getTagName()))
            order.add (child->getTagName());
    EXPECT_EQ (order.indexOf ("mapping"), 0);
    EXPECT_EQ (order.indexOf ("patterns"), 1);
}

TEST_F (ProcessorState, DefaultProjectRestoresToTheSameBlock)
{
    auto a = make();
    const auto block = stateOf (*a);
    auto b = make();
    restoreBlock (*b, block);
    // Saving, restoring and saving again must give the same bytes, so the order of elements and
    // the way numbers are written have to be stable too.
    EXPECT_TRUE (stateOf (*b) == block);
}

TEST_F (ProcessorState, DenseProjectWithLocksSongAndMappingRoundTrips)
{
    auto a = make();
    fuzz::fillDenseProject (*a);
    const auto block = stateOf (*a);

    auto b = make();
    restoreBlock (*b, block);
    EXPECT_TRUE (stateOf (*b) == block);

    // Equal blocks alone would miss a field that the writer leaves out on both sides, so the
    // fields are compared directly as well.
    expectSamePatterns (*a, *b);
    // Eight is the most locks a step holds; the lenient reader test shows a ninth being dropped.
    EXPECT_EQ (b->patternBank[5].tracks[0].steps[0].lockCount, 8);
    EXPECT_EQ (b->currentPattern, 5);

    EXPECT_EQ (b->currentSong.rowCount, a->currentSong.rowCount);
    EXPECT_TRUE (b->currentSong.on);
    for (int r = 0; r < a->currentSong.rowCount; ++r)
    {
        const auto& x = a->currentSong.rows[r];
        const auto& y = b->currentSong.rows[r];
        EXPECT_EQ (x.pattern, y.pattern) << r;
        EXPECT_EQ (x.repeats, y.repeats) << r;
        EXPECT_EQ (x.jumpTarget, y.jumpTarget) << r;
        EXPECT_EQ (x.stepOffset, y.stepOffset) << r;
        EXPECT_EQ (x.length, y.length) << r;
        EXPECT_EQ (x.bpm, y.bpm) << r;
        EXPECT_EQ (x.muteMask, y.muteMask) << r;
    }

    EXPECT_EQ (valueOf (*b, "seq_bpm"), 133.0f);
    // Exact equality is intended: the text form of a value must bring back the very same float.
    EXPECT_EQ (valueOf (*b, trackParamIdCutoff (2)), valueOf (*a, trackParamIdCutoff (2)));
    EXPECT_EQ (b->trackMachine[0].load(), 3);
    EXPECT_EQ (b->trackMachine[1].load(), 19);
    EXPECT_EQ (valueOf (*b, trackParamIdP (1, 2)), 0.125f);

    for (int t = 0; t < 16; ++t)
    {
        EXPECT_EQ (b->voiceEngine.getTrackNote (t), 60 + t);
        EXPECT_EQ (b->trackKeys[(size_t) t], 1000 + t);
    }
    EXPECT_EQ (b->knobCc[0].load(), 20);
    EXPECT_EQ (b->knobCc[7].load(), 127);
    EXPECT_EQ (b->padBase.load(), 48);
    EXPECT_EQ (b->reloadNote.load(), 100);
    EXPECT_EQ (b->reloadKey, 300);
    EXPECT_EQ (b->reloadScope, 2);
    EXPECT_FALSE (b->extendedMode.load());
    EXPECT_TRUE (b->lfoMode.load());
    EXPECT_FALSE (b->fxMode.load());
    EXPECT_EQ (b->patternChangeMode.load(), 1);

    // Bindings hold an index into controlNames, with -1 for none. The lambda turns an index
    // outside the list into an empty string, so a lost binding fails by comparison instead of by a
    // bad access.
    const auto command = [&] (int index)
    { return index >= 0 && index < b->controlNames.size() ? b->controlNames[index] : juce::String(); };
    EXPECT_EQ (command (b->noteCommand[10].load()), "play");
    EXPECT_EQ (command (b->noteCommand[11].load()), "rec");
    EXPECT_EQ (command (b->ccCommand[64].load()), "play");
    // Note 12 was given no command, so it must come back as -1 and not take on a neighbour's
    // binding.
    EXPECT_EQ (b->noteCommand[12].load(), -1);
    EXPECT_EQ (b->shortcuts, a->shortcuts);
}

TEST_F (ProcessorState, ContentTheDocumentDoesNotDefineIsDropped)
{
    auto a = make();
    auto doc = documentOf (*a);
    // Unknown content goes in at several levels: an attribute and a child on the root, the same on
    // the mapping, and a child among the patterns.
    doc->setAttribute ("made", "elsewhere");
    doc->createNewChildElement ("future")->setAttribute ("x", "1");
    auto* mapping = doc->getChildByName ("mapping");
    mapping->setAttribute ("newer", "7");
    mapping->createNewChildElement ("extra")->setAttribute ("keep", "yes");
    doc->getChildByName ("patterns")->createNewChildElement ("junk");

    auto b = make();
    restoreText (*b, doc->toString());
    const auto back = documentOf (*b);
    EXPECT_FALSE (back->hasAttribute ("made"));
    EXPECT_EQ (back->getChildByName ("future"), nullptr);
    EXPECT_FALSE (back->getChildByName ("mapping")->hasAttribute ("newer"));
    EXPECT_EQ (back->getChildByName ("mapping")->getChildByName ("extra"), nullptr);
    EXPECT_EQ (back->getChildByName ("patterns")->getChildByName ("junk"), nullptr);
    // What the document defines comes back.
    EXPECT_EQ (xmlDocumentText (*back), xmlDocumentText (*documentOf (*a)));
}

TEST_F (ProcessorState, LenientReaderClampsSkipsAndFallsBack)
{
    struct Case
    {
        const char* name;
        const char* document;
        std::function<void (VeldoAudioProcessor&)> check;
    };

    // Returns a reference, so the checks look at the processor's own track and not at a copy.
    const auto track0 = [] (VeldoAudioProcessor& p) -> PatternTrack&
    { return p.patternBank[0].tracks[0]; };

    // Each row is a small document with a check of its own. All are restored over a processor that
    // was altered first, so a field that is not reset shows as clearly as one read wrongly.
    const Case cases[] = {
        { "track fields clamp", R"(<VELDO><patterns><pat i="0"><trk i="0" len="0" spd="9" dir="-1"/><trk i="1" len="99" dir="7"/></pat></patterns></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                // Out-of-range numbers go to the nearest end: length 0 becomes 1 and 99 becomes
                // 64, speed 9 becomes threeHalves, and directions -1 and 7 become forward and
                // random.
                EXPECT_EQ (track0 (p).length, 1u);
                EXPECT_EQ (track0 (p).speed, TrackSpeed::threeHalves);
                EXPECT_EQ (track0 (p).direction, TrackDirection::forward);
                EXPECT_EQ (p.patternBank[0].tracks[1].length, 64u);
                EXPECT_EQ (p.patternBank[0].tracks[1].direction, TrackDirection::random);
            } },
        { "step fields clamp, unknown ratchet and condition", R"(<VELDO><patterns><pat i="0"><trk i="0"><st i="3" v="2" m="-30" p="150" rt="5" cd="40"/><st i="4" m="30" p="-3" v="-1" rt="8"/><st i="5"/></trk></pat></patterns></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                const auto& s = track0 (p).steps;
                EXPECT_EQ (s[3].on, 1);
                EXPECT_EQ (s[3].velocity, 1.0f);
                // The micro offset is limited to 23 either way, so -30 becomes -23 and 30 becomes
                // 23.
                EXPECT_EQ (s[3].micro, -23);
                EXPECT_EQ (s[3].probability, 100);
                // A ratchet is not clamped: 5 is not an accepted value and falls back to 1, while
                // 8 in the next step is accepted as it stands.
                EXPECT_EQ (s[3].ratchet, 1);
                EXPECT_EQ (s[3].condition, TrigCondition::notFirst);
                EXPECT_EQ (s[4].micro, 23);
                EXPECT_EQ (s[4].probability, 0);
                EXPECT_EQ (s[4].velocity, 0.0f);
                EXPECT_EQ (s[4].ratchet, 8);
                // A bare step is on with the defaults.
                EXPECT_EQ (s[5].on, 1);
                EXPECT_FLOAT_EQ (s[5].velocity, 0.8f);
                EXPECT_EQ (s[5].probability, 100);
                EXPECT_EQ (s[5].ratchet, 1);
            } },
        { "duplicate lock keeps the later value, the ninth is dropped", R"(<VELDO><patterns><pat i="0"><trk i="0"><st i="0"><lk t="1" v="0.1"/><lk t="1" v="0.9"/><lk t="2"/><lk t="3"/><lk t="4"/><lk t="5"/><lk t="6"/><lk t="7"/><lk t="8"/><lk t="9" v="0.5"/><lk t="99" v="0.3"/></st></trk></pat></patterns></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                const auto& step = track0 (p).steps[0];
                // The two locks for t="1" share one slot, and 2 to 8 fill the other seven. The
                // locks for 9 and 99 then find no room.
                ASSERT_EQ (step.lockCount, 8);
                EXPECT_EQ (step.locks[0].param, 1);
                EXPECT_FLOAT_EQ (step.locks[0].value, 0.9f);
                EXPECT_EQ (findStepLock (step, 9), nullptr);
                // 33 is the highest parameter index the overrides in the next case accept. It is
                // looked up so that 99 is not quietly clamped to it.
                EXPECT_EQ (findStepLock (step, 33), nullptr);
            } },
        { "indices out of range are skipped", R"(<VELDO><patterns current="300"><pat i="128"><trk i="0"><st i="0"/></trk></pat><pat><trk i="0"><st i="0"/></trk></pat><pat i="1"><trk i="16"><st i="0"/></trk><trk i="2"><st i="64"/><st i="-1"/><vm t="34" v="1"/><vm t="33" v="7"/><vm v="1"/></trk></pat></patterns></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                // The current pattern is clamped, 300 to 127, whereas a pat with index 128 or with
                // no index at all is skipped.
                EXPECT_EQ (p.currentPattern, 127);
                // Also covers step 9 of the first track, which the loop below switches on before
                // the restore: a patterns element clears what it does not mention.
                for (const auto& pattern : p.patternBank)
                    for (const auto& track : pattern.tracks)
                        for (const auto& step : track.steps)
                            EXPECT_EQ (step.on, 0);
                const auto& t2 = p.patternBank[1].tracks[2];
                // Index 34 and the vm without an index are skipped, which leaves bit 33 alone. The
                // 1 is widened first because a 32-bit shift cannot reach that bit.
                EXPECT_EQ (t2.overrideMask, (uint64_t) 1 << 33);
                // The value 7 was clamped to 1.
                EXPECT_EQ (t2.overrideValues[33], 1.0f);
            } },
        { "mapping values clamp", R"(<VELDO><mapping note0="300" note1="-4" key0="-5" key1="70000" cc0="500" cc1="-9" cc9="4" padbase="113" reloadnote="-9" reloadkey="-1" reloadquoi="7" patmode="3"/></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                EXPECT_EQ (p.voiceEngine.getTrackNote (0), 127);
                EXPECT_EQ (p.voiceEngine.getTrackNote (1), 0);
                EXPECT_EQ (p.voiceEngine.getTrackNote (2), 38); // absent: unchanged
                EXPECT_EQ (p.trackKeys[0], 0);
                EXPECT_EQ (p.trackKeys[1], 65535);
                // A knob's CC is held between -1 and 127, where -1 means unassigned, so -9 becomes
                // -1 and not 0.
                EXPECT_EQ (p.knobCc[0].load(), 127);
                EXPECT_EQ (p.knobCc[1].load(), -1);
                // 112 is the highest base from which sixteen consecutive notes still end at 127,
                // so 113 is pulled back by one.
                EXPECT_EQ (p.padBase.load(), 112);
                EXPECT_EQ (p.reloadNote.load(), -1);
                EXPECT_EQ (p.reloadKey, 0);
                // The scope stops at 2 and the pattern change mode at 1, so 7 and 3 land on those.
                EXPECT_EQ (p.reloadScope, 2);
                EXPECT_EQ (p.patternChangeMode.load(), 1);
            } },
        { "empty mapping gives the switches their defaults", R"(<VELDO><mapping/></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                // The loop sets four of these switches to the opposite first, so the values here
                // come from reading an absent attribute as its default. A document with no mapping
                // at all leaves them alone instead.
                EXPECT_TRUE (p.extendedMode.load());
                EXPECT_FALSE (p.lfoMode.load());
                EXPECT_FALSE (p.fxMode.load());
                EXPECT_FALSE (p.patternLinkEnabled.load());
                EXPECT_FALSE (p.abletonLinkEnabled.load());
                EXPECT_EQ (p.currentPresetFile, juce::File());
            } },
        { "midimap bindings by name, clamped, unnamed skipped", R"(<VELDO><mapping><midimap><m c="play" note="200"/><m c="rec" cc="-3"/><m c="" note="1"/><k c="stop" key="32"/><k c="stop" key="33"/></midimap></mapping></VELDO>)",
            [&] (VeldoAudioProcessor& p)
            {
                // Commands are looked up by name, so the check does not depend on their position
                // in the list.
                const int play = p.controlNames.indexOf ("play");
                const int rec = p.controlNames.indexOf ("rec");
                ASSERT_GE (play, 0);
                ASSERT_GE (rec, 0);
                EXPECT_EQ (p.noteCommand[127].load(), play);
                // A binding's CC of -3 becomes 0, unlike a knob's, where negative values mean
                // unassigned.
                EXPECT_EQ (p.ccCommand[0].load(), rec);
                EXPECT_EQ (p.noteCommand[1].load(), -1);
                // "stop" appears twice and the later key, 33, wins over 32.
                EXPECT_EQ (p.shortcuts.at ("stop"), 33);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The user's learn files of an earlier case would win over the document.
        VeldoAudioProcessor::userFolder().getChildFile ("MidiLearn.xml").deleteFile();
        VeldoAudioProcessor::userFolder().getChildFile ("Shortcuts.xml").deleteFile();
        auto p = make();
        // Switches away from their defaults, so that a default read shows.
        p->lfoMode.store (true);
        p->fxMode.store (true);
        p->extendedMode.store (false);
        p->patternLinkEnabled.store (true);
        // A step switched on beforehand shows whether a patterns element really replaces the old
        // patterns.
        p->patternBank[0].tracks[0].steps[9].on = 1;
        restoreText (*p, c.document);
        c.check (*p);
    }
}

TEST_F (ProcessorState, MissingPartsKeepWhatTheyHold)
{
    auto p = make();
    // Both switches are set away from the defaults an empty mapping would give, so reading a
    // missing mapping as an empty one would show.
    p->lfoMode.store (true);
    p->patternLinkEnabled.store (true);
    p->patternBank[3].tracks[2].steps[7].on = 1;
    p->currentSong.rowCount = 2;
    p->currentSong.rows[0].pattern = 3;

    restoreText (*p, R"(<VELDO><PARAM id="seq_bpm" value="99"/></VELDO>)");

    // No mapping: every switch as it was. No patterns: the patterns stay and
    // the song becomes the default one.
    EXPECT_TRUE (p->lfoMode.load());
    EXPECT_TRUE (p->patternLinkEnabled.load());
    EXPECT_EQ (p->patternBank[3].tracks[2].steps[7].on, 1);
    EXPECT_TRUE (isEmptySong (p->currentSong));
    EXPECT_EQ (valueOf (*p, "seq_bpm"), 99.0f);
}

TEST_F (ProcessorState, SanitiserZeroesOnlyWholeNonFiniteNumbers)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A text is replaced only if, once trimmed, the whole of it reads as a non-finite number.
    // 1e999 overflows a double and becomes 0, -1e308 still fits and stays, and names that merely
    // begin like "nan" or "inf" are kept, as is 1e999x.
    const Case cases[] = {
        { " NaN ", "0" },
        { "-Infinity", "0" },
        { "1e999", "0" },
        { "-1e999", "0" },
        { "INF", "0" },
        { "+inf", "0" },
        { "nan(0x7)", "0" },
        { "infinity", "0" },
        { "12abc", "12abc" },
        { "Nano Kit 2", "Nano Kit 2" },
        { "Infra Kick 1.wav", "Infra Kick 1.wav" },
        { "nan", "0" },
        { "", "" },
        { "0.5", "0.5" },
        { "-1e308", "-1e308" },
        { "in", "in" },
        { "1e999x", "1e999x" },
    };

    juce::XmlElement root ("VELDO");
    // The same texts also go on an element two levels down, so that a sanitiser looking at the
    // root alone would fail.
    auto* deep = root.createNewChildElement ("a")->createNewChildElement ("b");
    int i = 0;
    for (const auto& c : cases)
    {
        root.setAttribute ("r" + juce::String (i), c.text);
        deep->setAttribute ("d" + juce::String (i), c.text);
        ++i;
    }
    // Works in place on the tree it is given, so the attributes are read back from the same
    // elements.
    VeldoAudioProcessor::sanitiseStateXml (root);

    i = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ (root.getStringAttribute ("r" + juce::String (i)), c.expected) << "'" << c.text << "'";
        EXPECT_EQ (deep->getStringAttribute ("d" + juce::String (i)), c.expected) << "'" << c.text << "'";
        ++i;
    }
}

TEST_F (ProcessorState, NonFiniteParameterValuesNeverReachTheParameters)
{
    auto p = make();
    // "nano" and "1e999abc" are not whole non-finite numbers, so the sanitiser lets them through,
    // and reading them as numbers must still end in something finite. The two names show that
    // ordinary text beside them does no harm.
    restoreText (*p, R"(<VELDO><PARAM id="seq_bpm" value=" NaN "/><PARAM id="master_gain" value="-Infinity"/><PARAM id="s1_cutoff" value="nano"/><PARAM id="s2_cutoff" value="1e999abc"/><mapping preset="Nano Kit 2"/><samples file0="Infra Kick 1.wav"/></VELDO>)");

    for (const char* id : { "seq_bpm", "master_gain", "s1_cutoff", "s2_cutoff" })
        EXPECT_TRUE (std::isfinite (valueOf (*p, id))) << id;
    // The saved document is checked too, so that a bad value cannot reach the next save either.
    const auto doc = documentOf (*p);
    for (auto* param : doc->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->getStringAttribute ("id");
}

TEST_F (ProcessorState, MachineCompletionGivesMissingParametersTheRequestedMachinesDefaults)
{
    struct Case
    {
        const char* name;
        const char* params; // PARAM elements of track 1
        int expectedMachine;
    };
    // The extended value is stored one higher than the machine, with 0 for "(auto)": 21 chooses
    // machine 20. A value of 0, a missing one, or one that names no usable machine leaves the
    // choice to s1_machine.
    const Case cases[] = {
        { "reserved extended machine falls back to the primary", R"(<PARAM id="s1_machine" value="3"/><PARAM id="s1_machine_ext" value="67"/>)", 3 },
        { "extended machine beyond the table falls back to the primary", R"(<PARAM id="s1_machine" value="4"/><PARAM id="s1_machine_ext" value="200"/>)", 4 },
        { "missing extended machine means (auto)", R"(<PARAM id="s1_machine" value="2"/><PARAM id="s1_p3" value="0.7"/>)", 2 },
        { "extended machine chosen", R"(<PARAM id="s1_machine" value="1"/><PARAM id="s1_machine_ext" value="21"/>)", 20 },
        { "extended machine without a value", R"(<PARAM id="s1_machine" value="5"/><PARAM id="s1_machine_ext"/>)", 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        // The track played something else before, with other parameters.
        p->trackMachine[0].store (30);
        // 0.999 is written to all eight slots, so a value left over from the previous machine
        // stands out.
        for (int k = 0; k < 8; ++k)
            setParam (*p, trackParamIdP (0, k), 0.999f);

        restoreText (*p, juce::String ("<VELDO>") + c.params + "</VELDO>");

        EXPECT_EQ (p->trackMachine[0].load(), c.expectedMachine);
        const auto& info = machineDef (c.expectedMachine).info;
        // One case carries its own p3 of 0.7, and completion must not overwrite a parameter that
        // the document has.
        const bool keepsP3 = juce::String (c.params).contains ("s1_p3");
        for (int k = 0; k < 8; ++k)
        {
            // Slots the document leaves out take the machine's default, and slots past info.count
            // take 0. With s1_p3 given, k = 2 expects 0.7 and the other seven follow that rule.
            const float expected = keepsP3 && k == 2 ? 0.7f : (k < info.count ? info.params[(size_t) k].defaultValue : 0.0f);
            EXPECT_NEAR (valueOf (*p, trackParamIdP (0, k)), expected, 1.0e-6f) << "p" << (k + 1);
        }
    }

    // The document gains the extended machine at "(auto)".
    auto doc = juce::parseXML (R"(<VELDO><PARAM id="s1_machine" value="2"/></VELDO>)");
    // Completion edits the XML document itself, so it can be checked here without a processor.
    VeldoAudioProcessor::completeMachineParams (*doc);
    const auto* ext = doc->getChildByAttribute ("id", "s1_machine_ext");
    ASSERT_NE (ext, nullptr);
    EXPECT_EQ (ext->getStringAttribute ("value"), "0");
}

TEST_F (ProcessorState, RestoreNeverStartsOrStopsTheSequencer)
{
    auto p = make();
    restoreText (*p, R"(<VELDO><PARAM id="seq_on" value="1"/></VELDO>)");
    // The document asks for 1, but the transport keeps its own state. The second half tries the
    // reverse, a 0 arriving while the sequencer is on.
    EXPECT_EQ (valueOf (*p, "seq_on"), 0.0f);

    setParam (*p, "seq_on", 1.0f);
    restoreText (*p, R"(<VELDO><PARAM id="seq_on" value="0"/></VELDO>)");
    EXPECT_EQ (valueOf (*p, "seq_on"), 1.0f);
}

TEST_F (ProcessorState, UnreadableBlocksChangeNothingAndTheServiceThreadRunsAgain)
{
    // This test needs the service thread, which make() switches off, so it builds a rig that runs
    // it.
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    p.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (p.isServiceThreadRunning());
    // A tempo away from its default makes a fall back to defaults visible in the final comparison.
    setParam (p, "seq_bpm", 140.0f);
    const auto before = stateOf (p);

    // A well-formed block whose root is not VELDO: it can be parsed, and is refused by its tag
    // name.
    juce::MemoryBlock wrongRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), wrongRoot);
    // The header is right, but the length after it is far larger than the data that follows.
    const char garbage[] = "VC2!\xff\xff\xff\x7f<VELDO>";
    // Half of a real save: the header still gives the full length, and the text breaks off in the
    // middle.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    // Text ending inside a multi-byte sequence, which the XML reader would
    // read past.
    const char brokenText[] = "<VELDO><PARAM id=\"seq_bpm\" value=\"\xf0";
    juce::MemoryBlock brokenUtf8;
    brokenUtf8.append ("VC2!", 4);
    // JUCE's block starts with the four header characters and a little-endian length, so the
    // length is swapped on big-endian machines. The 1 taken off leaves the string's terminator
    // out.
    const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) sizeof brokenText - 1);
    brokenUtf8.append (&length, 4);
    brokenUtf8.append (brokenText, sizeof brokenText - 1);

    for (const auto* block : { &wrongRoot, &truncated, &brokenUtf8 })
    {
        restoreBlock (p, *block);
        // Looked at after each block, because a refusal must not return with the thread still
        // stopped.
        EXPECT_TRUE (p.isServiceThreadRunning());
    }
    p.setStateInformation (garbage, (int) sizeof garbage);
    // An empty block with a null pointer must be refused like the others.
    p.setStateInformation (nullptr, 0);
    EXPECT_TRUE (p.isServiceThreadRunning());
    // One comparison at the end covers the five attempts, since none of them may alter the state.
    EXPECT_TRUE (stateOf (p) == before);
    p.releaseResources();
}

TEST_F (ProcessorState, PresetScopesTakeWholeKitOrPatterns)
{
    // The preset: a bright cutoff, step 4 of A01 track 1, a song in song mode.
    juce::File preset;
    {
        // The source processor lives in this inner block alone, so the cases below can get its
        // content from the file and nowhere else.
        auto a = make();
        setParam (*a, trackParamIdCutoff (0), 1500.0f);
        a->patternBank[0].tracks[0].steps[3].on = 1;
        a->currentSong.rowCount = 2;
        a->currentSong.rows[0].pattern = 0;
        a->setSongMode (true);
        const auto doc = documentOf (*a);
        preset = VeldoAudioProcessor::userFolder().getChildFile ("Bright.xml");
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        ASSERT_TRUE (preset.replaceWithText (doc->toString()));
    }

    struct Case
    {
        PresetLoadScope scope;
        float cutoff;
        bool presetStep, ownStep, presetSong, becomesCurrent;
    };
    // Loading the whole preset replaces parameters, patterns and song. The kit scope takes the
    // cutoff and leaves the track's own step 7, and the patterns scope does the reverse, keeping
    // 300. Only a whole load makes the file the current preset.
    const Case cases[] = {
        { kPresetLoadWhole, 1500.0f, true, false, true, true },
        { kPresetLoadKit, 1500.0f, false, true, false, false },
        { kPresetLoadPatterns, 300.0f, true, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scope);
        auto p = make();
        setParam (*p, trackParamIdCutoff (0), 300.0f);
        p->patternBank[0].tracks[0].steps[7].on = 1;
        // This mode and the reload note are set away from their defaults because they belong to
        // the user's setup, and must survive even a whole load.
        p->patternChangeMode.store (1);
        p->reloadNote.store (50);
        const auto own = VeldoAudioProcessor::userFolder().getChildFile ("Own.xml");
        // The file is not created; its path alone shows whether the load changed the current
        // preset.
        p->currentPresetFile = own;
        const int pointsBefore = p->history.size();

        ASSERT_TRUE (p->loadPresetFile (preset, c.scope));

        EXPECT_FLOAT_EQ (valueOf (*p, trackParamIdCutoff (0)), c.cutoff);
        EXPECT_EQ (p->patternBank[0].tracks[0].steps[3].on != 0, c.presetStep);
        EXPECT_EQ (p->patternBank[0].tracks[0].steps[7].on != 0, c.ownStep);
        EXPECT_EQ (p->currentSong.rowCount == 2, c.presetSong);
        // The preset was saved with song mode on, yet after a whole or patterns load it must be
        // off. The kit scope does not touch the song, so it is left out of this check.
        EXPECT_FALSE (p->currentSong.on && c.scope != kPresetLoadKit); // song mode ends
        EXPECT_EQ (p->currentPresetFile, c.becomesCurrent ? preset : own);
        // After a partial load the project no longer matches its preset file and counts as
        // modified; after a whole load it does match.
        EXPECT_EQ (p->presetModified, !c.becomesCurrent);
        EXPECT_EQ (p->currentStateHash, p->computeStateHash());
        // Kept in every scope.
        EXPECT_EQ (p->patternChangeMode.load(), 1);
        EXPECT_EQ (p->reloadNote.load(), 50);
        // Points before and after the load (the edits above are not one yet).
        EXPECT_EQ (p->history.size(), pointsBefore + 2);
        // A single undo returns to the point recorded just before the load, which holds the 300
        // cutoff and step 7.
        p->undo();
        EXPECT_FLOAT_EQ (valueOf (*p, trackParamIdCutoff (0)), 300.0f);
        EXPECT_EQ (p->patternBank[0].tracks[0].steps[7].on, 1);
        // The cases share one home folder, and a learn file left there would win over the mapping
        // of the next document.
        VeldoAudioProcessor::userFolder().getChildFile ("MidiLearn.xml").deleteFile();
    }
}

TEST_F (ProcessorState, SavingWritesNoFileAndLeavesTheLiveTreeAsItWas)
{
    auto p = make();
    const auto learnFile = VeldoAudioProcessor::midiLearnFile();
    // Makes sure that the file is absent beforehand, so finding it absent after the save proves
    // something.
    ASSERT_FALSE (learnFile.exists());

    // Changes the live tree has not seen yet: a knob CC and a step of A04.
    p->knobCc[2].store (21);
    p->patternBank[3].tracks[1].steps[9].on = 1;
    // Taken after the edits and before the save, so any change the save makes to the live tree
    // shows in the text.
    const auto liveBefore = p->parameterTree.state.toXmlString();

    const auto document = documentOf (*p);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getChildByName ("mapping")->getIntAttribute ("cc2"), 21) << "the save sees the project";
    bool stepSaved = false;
    // Looks for pattern 3, track 1, step 9 by their "i" attributes, so the result does not depend
    // on the order of the elements.
    for (const auto* pat : document->getChildByName ("patterns")->getChildIterator())
        if (pat->getIntAttribute ("i") == 3)
            for (const auto* trk : pat->getChildIterator())
                for (const auto* st : trk->getChildIterator())
                    stepSaved = stepSaved || (trk->getIntAttribute ("i") == 1 && st->getIntAttribute ("i") == 9);
    EXPECT_TRUE (stepSaved);

    EXPECT_FALSE (learnFile.exists()) << "a save writes no file";
    EXPECT_EQ (p->parameterTree.state.toXmlString(), liveBefore) << "a save leaves the live tree";
}
