/*
 * Pins down the plugin's whole parameter layout and its helper functions against expected tables
 * written out by hand. A fixture builds a real parameter tree over a minimal processor, and the
 * first test walks the processor's parameters in creation order alongside those tables, comparing
 * type, range, default and texts. Order is part of what is checked: one running index crosses 16
 * blocks of track rows, then the global rows, then the master-effect rows, so adding, dropping or
 * moving a parameter shifts what follows it. The remaining tests cover machine-dependent texts,
 * text formatting at its edges, id and name lookups with out-of-range arguments, and the per-track
 * pointer records used to read live values.
 */
#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "machines/ParamDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace veldo;

namespace
{
using ValueText = juce::String (*) (float, int);

/** Just enough of a processor to own a parameter tree. */
class TreeOwner : public juce::AudioProcessor
{
public:
    using AudioProcessor::processBlock;
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    // Overriding just the float overload would hide the base class's double-precision one, which
    // is why the using-declaration above brings both into scope.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    const juce::String getName() const override { return "tree owner"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }
};

// Gives each test a fresh tree at its defaults. Members are built top to bottom and destroyed in
// reverse, and the later ones depend on the earlier ones, so their order must be kept.
class ParameterTree : public ::testing::Test
{
protected:
    // Looks a parameter up by full id, such as "s1_p8". An unknown id throws instead of returning
    // null, so a misspelt id fails the test with its name in the message and callers can use the
    // reference directly.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    // Comes first so that JUCE's message manager exists before the tree is built and is still
    // there while the tree is torn down.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Machine index requested per track, all 0 at the start. The layout's text functions go on
    // reading this array after construction, so it has to outlive the tree; a test may store a new
    // index here and see the texts change.
    std::array<std::atomic<int>, kParamTrackCount> trackMachine {};
    TreeOwner owner;
    // Building the tree hands the parameters over to owner, which is why the tests can walk
    // owner.getParameters() in layout order. The null argument means there is no undo manager.
    juce::AudioProcessorValueTreeState tree { owner, nullptr, "VELDO", createParameterLayout (trackMachine) };
};

// Selects which checks expectParameter runs and which fields of an Expected row it reads.
enum class Kind
{
    number,
    // A 0..1 float whose default comes from the machine catalogue instead of the row.
    machineParam,
    choice,
    // This kind and the next take their expected choice lists from the catalogue functions, so a
    // new machine needs no edit to the tables here.
    primaryMachines,
    allMachines,
    toggle
};

// One hand-written row of the layout. Track rows hold only the part that all 16 tracks share; the
// test adds the "s1_" style prefix to the id and the "S1 " style prefix to the name.
struct Expected
{
    std::string id; // suffix for track rows
    std::string name;
    Kind kind;
    // Start, end, interval and default are in real units such as Hz or dB, not normalised. A skew
    // of 1 is linear.
    float start = 0, end = 1, interval = 0, skew = 1, def = 0;
    ValueText text = nullptr; // floats; for toggles null means the framework's texts
    std::vector<std::string> choices {};
    // Index into a track's lockRange, or -1 if the parameter has none. The track rows use each
    // index from 0 to 33 exactly once.
    int lock = -1;
};

// Row for a float parameter. Arguments follow the field order of Expected, and leaving out lock
// means the parameter cannot be reached through a lock index.
Expected num (std::string id, std::string name, float start, float end, float interval, float skew, float def, ValueText text, int lock = -1)
{
    return { std::move (id), std::move (name), Kind::number, start, end, interval, skew, def, text, {}, lock };
}

// Row for a choice parameter. The numeric fields are placeholders that the choice checks do not
// read; the default is taken to be index 0 for every choice.
Expected choice (std::string id, std::string name, std::vector<std::string> choices, int lock = -1)
{
    return { std::move (id), std::move (name), Kind::choice, 0, 0, 0, 1, 0, nullptr, std::move (choices), lock };
}

// Row for a boolean. The default is stored as 1.0 or 0.0 and read back by comparing with 0.5.
Expected toggle (std::string id, std::string name, bool def, ValueText text = nullptr)
{
    return { std::move (id), std::move (name), Kind::toggle, 0, 1, 1, 1, def ? 1.0f : 0.0f, text, {} };
}

// Pairs a destination's display name with the lock index of the track parameter it modulates.
struct LfoDest
{
    const char* name;
    int lock;
};

// The position in this table is the destination number, so the order matters and differs from lock
// order: destination 0 is VOL with lock 19, while SYN A is destination 24 with lock 0. Every lock
// index from 0 to 33 appears once.
const LfoDest kLfoDests[34] = {
    { "VOL", 19 },
    { "DIST", 8 },
    { "FLTF", 9 },
    { "FLTQ", 10 },
    { "LEVEL", 11 },
    { "PAN", 12 },
    { "FTYP", 13 },
    { "TREM", 14 },
    { "TFRQ", 15 },
    { "EQF", 16 },
    { "EQG", 17 },
    { "SRR", 18 },
    { "DEL", 20 },
    { "REV", 21 },
    { "LFOS", 22 },
    { "LFOD", 23 },
    { "LFOM", 24 },
    { "FLTW", 25 },
    { "BIT", 26 },
    { "TRNS", 27 },
    { "EATK", 28 },
    { "EHLD", 29 },
    { "EDEC", 30 },
    { "EDEP", 31 },
    { "SYN A", 0 },
    { "SYN B", 1 },
    { "SYN C", 2 },
    { "SYN D", 3 },
    { "SYN E", 4 },
    { "SYN F", 5 },
    { "SYN G", 6 },
    { "SYN H", 7 },
    { "RTRG", 32 },
    { "RTIM", 33 },
};

// Derives the expected "lfop" choices from the same table that the lookup test uses, so the menu
// order and lfoDestName are held to one list.
std::vector<std::string> lfoDestChoices()
{
    std::vector<std::string> names;
    for (const auto& d : kLfoDests)
        names.push_back (d.name);
    return names;
}

// Builds the 48 rows of one track in creation order: 2 machine selectors, 8 machine parameters and
// 38 others. A new track parameter needs its row at the matching position here, and the totals in
// the tests change by 16.
std::vector<Expected> trackRows()
{
    std::vector<Expected> rows {
        { "machine", "Machine", Kind::primaryMachines },
        { "machine_ext", "Machine Ext", Kind::allMachines },
    };
    // Ids count from 1 and lock indices from 0, so "p1" has lock 0 and "p8" has lock 7. The text
    // stays null because it depends on the track's machine, which has a test of its own.
    for (int k = 0; k < 8; ++k)
        rows.push_back ({ "p" + std::to_string (k + 1), "P" + std::to_string (k + 1), Kind::machineParam, 0, 1, 0, 1, 0, nullptr, {}, k });

    const std::vector<Expected> rest {
        num ("drive", "Drive", 0, 24, 0.01f, 1, 0, gainDbText, 8),
        choice ("ftype", "Filter", { "LP", "BP", "HP" }, 13),
        num ("fltw", "Filter Width", 0, 100, 0.1f, 1, 0, percentText, 25),
        choice ("fltp", "Filter Slope", { "12 dB", "24 dB" }),
        num ("cutoff", "Cutoff", 20, 20000, 0.01f, 0.25f, 20000, frequencyText, 9),
        num ("res", "Res", 0.5f, 20, 0.001f, 0.4f, 0.707f, twoDecimalsText, 10),
        num ("level", "Level", -60, 6, 0.01f, 2.5f, 0, levelDbText, 11),
        num ("pan", "Pan", -1, 1, 0.001f, 1, 0, panText, 12),
        choice ("choke", "Choke", { "Off", "1", "2", "3", "4" }),
        toggle ("mute", "Mute", false),
        choice ("scale", "Scale", { "Off", "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Mixolydian", "Harmonic minor", "Minor pentatonic", "Major pentatonic", "Blues" }),
        choice ("skey", "Scale Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }),
        num ("amd", "AM Depth", 0, 100, 0.1f, 1, 0, percentText, 14),
        num ("amf", "AM Freq", 0.1f, 2000, 0.01f, 0.25f, 8, frequencyText, 15),
        num ("eqf", "EQ Freq", 40, 16000, 0.01f, 0.25f, 1000, frequencyText, 16),
        num ("eqg", "EQ Gain", -24, 24, 0.01f, 1, 0, gainDbText, 17),
        num ("srr", "Sample Rate", 0, 100, 0.1f, 1, 0, percentText, 18),
        num ("bit", "Bit Crush", 0, 100, 0.1f, 1, 0, percentText, 26),
        num ("trns", "Transient", -100, 100, 0.1f, 1, 0, percentText, 27),
        num ("enva", "Env Attack", 0.1f, 2000, 0.01f, 0.3f, 1, timeText, 28),
        num ("envh", "Env Hold", 0, 2000, 0.1f, 0.4f, 0, timeText, 29),
        num ("envd", "Env Decay", 2, 8000, 0.1f, 0.3f, 300, timeText, 30),
        num ("envp", "Env Depth", -100, 100, 0.1f, 1, 0, percentText, 31),
        choice ("envt", "Env Dest", { "VOL", "CUTOFF", "WIDTH" }),
        num ("rtrg", "Retrigs", 0, 17, 1, 1, 0, retrigCountText, 32),
        num ("rtim", "Retrig Time", 0, 16, 1, 1, 5, retrigTimeText, 33),
        num ("vol", "Volume", -60, 0, 0.01f, 2.5f, 0, levelDbText, 19),
        num ("del", "Delay Send", 0, 100, 0.1f, 1, 0, percentText, 20),
        num ("rev", "Reverb Send", 0, 100, 0.1f, 1, 0, percentText, 21),
        num ("lfos", "LFO Speed", 0, 127, 1, 1, 0, integerText, 22),
        num ("lfod", "LFO Depth", 0, 127, 1, 1, 0, integerText, 23),
        choice ("out", "Output", { "MAIN", "OUT 1", "OUT 2", "OUT 3", "OUT 4", "OUT 5", "OUT 6", "OUT 7", "OUT 8" }),
        choice ("lfop", "LFO Dest", lfoDestChoices()),
        num ("lfom", "LFO Mix", 0, 127, 1, 1, 0, integerText, 24),
        choice ("lfot", "LFO Track", { "OWN", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "ALL" }),
        choice ("lfo1", "LFO Shape 1", { "TRI", "SAW", "SQR", "LIN", "EXP", "RND" }),
        choice ("lfo2", "LFO Shape 2", { "SQR", "TRI", "SAW", "LIN", "EXP", "RND" }),
        choice ("lfou", "LFO Update", { "FREE", "TRIG", "HOLD" }),
    };
    // Appended after the machine parameters, since the layout creates these last within each
    // track.
    rows.insert (rows.end(), rest.begin(), rest.end());
    return rows;
}

// The 5 rows between the last track and the master effects. The table is a function-local static
// returned by reference, so the test can take its address and iterate over it.
const std::vector<Expected>& globalRows()
{
    static const std::vector<Expected> rows {
        toggle ("seq_on", "Seq On", false),
        num ("seq_bpm", "Seq BPM", 20, 300, 0.01f, 0.8f, 120, bpmText),
        num ("seq_swing", "Swing", 50, 75, 0.1f, 1, 50, percentText),
        num ("master_gain", "Master", -60, 6, 0.01f, 2.5f, 0, levelDbText),
        toggle ("master_lim", "Limiter", true),
    };
    return rows;
}

// The 31 master-effect rows, ordered by block: 8 echo, 8 room, 7 EQ and 8 compressor. The ids are
// later compared with masterFxParamId's table, so rows must not move across or within blocks.
const std::vector<Expected>& masterFxRows()
{
    static const std::vector<Expected> rows {
        num ("mfx_del_time", "Echo Time", 1, 64, 1, 1, 4, echoTimeText),
        num ("mfx_del_mod", "Echo Mod", 0, 100, 0.1f, 1, 0, percentText),
        num ("mfx_del_mfrq", "Echo Mod Freq", 0.05f, 20, 0.01f, 0.4f, 1, frequencyText),
        num ("mfx_del_fb", "Echo Feedback", 0, 95, 0.1f, 1, 38, percentText),
        num ("mfx_del_hp", "Echo HP", 20, 2000, 1, 0.4f, 20, frequencyText),
        num ("mfx_del_lp", "Echo LP", 500, 20000, 1, 0.4f, 20000, frequencyText),
        toggle ("mfx_del_pp", "Echo Ping-Pong", false, onOffText),
        num ("mfx_del_lev", "Echo Level", 0, 100, 0.1f, 1, 70, percentText),
        num ("mfx_rev_dvol", "Room Echo In", 0, 100, 0.1f, 1, 0, percentText),
        num ("mfx_rev_pre", "Room Predelay", 0, 200, 0.1f, 1, 0, timeText),
        num ("mfx_rev_dec", "Room Decay", 0.3f, 8, 0.01f, 0.5f, 1.6f, secondsText),
        num ("mfx_rev_damp", "Room Damp", 0, 95, 0.1f, 1, 28, percentText),
        num ("mfx_rev_hp", "Room HP", 20, 2000, 1, 0.4f, 20, frequencyText),
        num ("mfx_rev_lp", "Room LP", 500, 20000, 1, 0.4f, 20000, frequencyText),
        num ("mfx_rev_gate", "Room Gate", 0, 2000, 1, 0.5f, 0, timeText),
        num ("mfx_rev_lev", "Room Level", 0, 100, 0.1f, 1, 55, percentText),
        num ("mfx_eq_lf", "EQ Low Freq", 20, 1000, 1, 0.4f, 100, frequencyText),
        num ("mfx_eq_lg", "EQ Low Gain", -15, 15, 0.1f, 1, 0, gainDbText),
        num ("mfx_eq_hf", "EQ High Freq", 1000, 20000, 1, 0.4f, 8000, frequencyText),
        num ("mfx_eq_hg", "EQ High Gain", -15, 15, 0.1f, 1, 0, gainDbText),
        num ("mfx_eq_pf", "EQ Peak Freq", 100, 10000, 1, 0.4f, 1000, frequencyText),
        num ("mfx_eq_pg", "EQ Peak Gain", -15, 15, 0.1f, 1, 0, gainDbText),
        num ("mfx_eq_pq", "EQ Peak Q", 0.3f, 10, 0.01f, 0.5f, 1, qText),
        num ("mfx_cmp_atk", "Comp Attack", 0.1f, 100, 0.1f, 0.4f, 10, timeText),
        num ("mfx_cmp_rel", "Comp Release", 10, 1000, 1, 0.5f, 100, timeText),
        num ("mfx_cmp_thr", "Comp Thresh", -48, 0, 0.1f, 1, 0, gainDbText),
        num ("mfx_cmp_ratio", "Comp Ratio", 1, 20, 0.1f, 0.5f, 1, ratioText),
        num ("mfx_cmp_knee", "Comp Knee", 0, 24, 0.1f, 1, 0, gainDbText),
        num ("mfx_cmp_hp", "Comp SC HP", 20, 2000, 1, 0.4f, 20, frequencyText),
        num ("mfx_cmp_out", "Comp Out Gain", 0, 24, 0.1f, 1, 0, gainDbText),
        num ("mfx_cmp_mix", "Comp Mix", 0, 100, 0.1f, 1, 100, percentText),
    };
    return rows;
}

// Converts to standard strings so that whole choice lists can be compared, and printed on a
// mismatch, by a single expectation.
std::vector<std::string> toStrings (const juce::StringArray& names)
{
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back (n.toStdString());
    return out;
}

/** Checks one parameter against its expected row; id and name already built. */
void expectParameter (juce::RangedAudioParameter& p, const Expected& e, const std::string& id, const std::string& name, float machineParamDefault)
{
    // Adds the id to every failure below; without it a failure would not say which of the several
    // hundred calls it came from.
    SCOPED_TRACE (id);
    EXPECT_EQ (p.paramID.toStdString(), id);
    // The argument is a maximum length, set well above the longest expected name so that nothing
    // is cut off.
    EXPECT_EQ (p.getName (100).toStdString(), name);
    EXPECT_EQ (p.getVersionHint(), 1);

    const auto& range = p.getNormalisableRange();
    // Defaults are stored normalised, and the trip through a skewed range loses some float
    // precision. The tolerance is relative above 1 and absolute below it: a cutoff of 20000 may be
    // off by 2, a resonance of 0.707 by 0.0001.
    const auto near = [] (float a, float b)
    { return std::abs (a - b) <= 1.0e-4f * std::max (1.0f, std::abs (b)); };

    switch (e.kind)
    {
        case Kind::number:
        case Kind::machineParam:
        {
            // A fatal assertion leaves only this function, so the caller carries on with the next
            // parameter.
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr);
            EXPECT_EQ (range.start, e.start);
            EXPECT_EQ (range.end, e.end);
            EXPECT_FLOAT_EQ (range.interval, e.interval);
            EXPECT_FLOAT_EQ (range.skew, e.skew);
            const float def = e.kind == Kind::machineParam ? machineParamDefault : e.def;
            EXPECT_TRUE (near (range.convertFrom0to1 (p.getDefaultValue()), def)) << range.convertFrom0to1 (p.getDefaultValue()) << " vs " << def;
            // Null for p1 to p8, whose texts are then left unchecked here.
            if (e.text != nullptr)
            {
                // Both ends plus an uneven point in between. The expected text is computed from
                // the parameter's own converted value, so this checks which formatter is attached,
                // while the formatting itself is covered by the edge-case test.
                for (float x : { 0.0f, 0.37f, 1.0f })
                    EXPECT_EQ (p.getText (x, 0), e.text (p.convertFrom0to1 (x), 0)) << x;
            }
            break;
        }
        case Kind::choice:
        case Kind::primaryMachines:
        case Kind::allMachines:
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p);
            ASSERT_NE (c, nullptr);
            // Nothing has changed the tree yet, so the current index is the default one: the first
            // entry of the list.
            EXPECT_EQ (c->getIndex(), 0);
            if (e.kind == Kind::choice)
                EXPECT_EQ (toStrings (c->choices), e.choices);
            else if (e.kind == Kind::primaryMachines)
                EXPECT_EQ (toStrings (c->choices), toStrings (primaryMachineChoiceNames()));
            else
                EXPECT_EQ (toStrings (c->choices), toStrings (machineChoiceNames()));
            break;
        }
        case Kind::toggle:
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (&p);
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (b->get(), e.def > 0.5f);
            // JUCE's own boolean texts are "On" and "Off"; onOffText gives upper-case ones, so the
            // two cases can be told apart.
            EXPECT_EQ (p.getText (1.0f, 0), e.text != nullptr ? e.text (1.0f, 0) : juce::String ("On"));
            EXPECT_EQ (p.getText (0.0f, 0), e.text != nullptr ? e.text (0.0f, 0) : juce::String ("Off"));
            break;
        }
    }
}
} // namespace

// Compares the complete layout with the tables, one parameter at a time, and ties the lock indices
// and the master-effect id table to the same rows.
TEST_F (ParameterTree, EveryParameterInCreationOrderWithItsIdNameRangeDefaultAndTexts)
{
    const auto& params = owner.getParameters();
    // Fatal because the loops below index params without a bounds check of their own.
    ASSERT_EQ (params.size(), 804);
    ASSERT_EQ (kParameterCount, 804);

    const auto idAt = [&] (int i)
    { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->paramID; };
    // Spot checks of the block arithmetic: 16 tracks of 48 parameters fill 0 to 767, 5 global ones
    // follow from 768, and 31 master-effect ones end at 803. They make a shifted layout easier to
    // recognise than the row-by-row failures do.
    EXPECT_EQ (idAt (0), "s1_machine");
    EXPECT_EQ (idAt (47), "s1_lfou");
    EXPECT_EQ (idAt (48), "s2_machine");
    EXPECT_EQ (idAt (767), "s16_lfou");
    EXPECT_EQ (idAt (768), "seq_on");
    EXPECT_EQ (idAt (803), "mfx_cmp_mix");

    // "seq_on" is transport: a loaded state leaves it alone, so hosts may
    // neither automate it nor expect it back from their saved state.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->isAutomatable(), i != 768) << idAt (i);

    // Every track starts on machine 0, so that machine's catalogue entry supplies the expected
    // defaults of p1 to p8.
    const auto& catalogueRow0 = machineDef (0).info;
    const auto rows = trackRows();
    ASSERT_EQ (rows.size(), 48u);

    // Runs on through the track, global and master-effect loops without being reset, so each row
    // is matched with a parameter purely by position.
    int index = 0;
    for (int t = 0; t < 16; ++t)
    {
        const auto refs = trackParamRefs (tree, t);
        for (const auto& row : rows)
        {
            auto& p = *dynamic_cast<juce::RangedAudioParameter*> (params[index++]);
            const std::string id = "s" + std::to_string (t + 1) + "_" + row.id;
            const int k = row.kind == Kind::machineParam ? row.lock : -1;
            // Machine 0 may have fewer than eight parameters; the unused slots default to 0. The
            // bound also keeps the lookup inside the parameters the machine declares.
            const float machineDefault = k >= 0 && k < catalogueRow0.count ? catalogueRow0.params[(size_t) k].defaultValue : 0.0f;
            expectParameter (p, row, id, "S" + std::to_string (t + 1) + " " + row.name, machineDefault);

            if (row.lock >= 0)
            {
                EXPECT_EQ (trackParamId (t, row.lock).toStdString(), id);
                // Compares addresses, not contents: the record must point at the parameter's own
                // range, not at an equal copy.
                EXPECT_EQ (refs.lockRange[(size_t) row.lock], &p.getNormalisableRange()) << id;
            }
        }
    }

    for (const auto* table : { &globalRows(), &masterFxRows() })
        for (const auto& row : *table)
            expectParameter (*dynamic_cast<juce::RangedAudioParameter*> (params[index++]), row, row.id, row.name, 0.0f);
    // Confirms that the tables used up the whole list, with no parameters left unchecked at the
    // end.
    EXPECT_EQ (index, 804);

    // The master-effect id table is the layout's last 31 ids, block by block.
    std::vector<std::string> blockIds;
    // Asks for 8 slots in each of 4 blocks and skips the null ones. The EQ block has only 7 ids,
    // which gives 31 in total.
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 8; ++i)
            if (const char* id = masterFxParamId (block, i))
                blockIds.push_back (id);
    std::vector<std::string> layoutIds;
    for (const auto& row : masterFxRows())
        layoutIds.push_back (row.id);
    EXPECT_EQ (blockIds, layoutIds);
}

// Changes the requested machine after the tree is built and expects the texts to follow at once,
// which fails if the layout captures the machine at construction.
TEST_F (ParameterTree, MachineParameterTextsFollowTheRequestedMachine)
{
    // Machines with fewer than eight parameters show the rest as plain numbers.
    EXPECT_EQ (param ("s1_p8").getText (0.5f, 0), machineDef (0).info.count < 8 ? juce::String ("0.50") : paramValueText (machineDef (0).info.params[7], 0.5f));

    // The first and last machines, plus values outside the catalogue. The expected side clamps
    // each request, so -5 must read as machine 0.
    std::vector<int> requests { 0, kMachineCount - 1, -5, 200 };
    // Adds the first machine whose parameter count differs from machine 0's, if there is one, so
    // that the switch from named to plain texts happens at another slot.
    for (int m = 1; m < kMachineCount; ++m)
        if (machineDef (m).info.count != machineDef (0).info.count)
        {
            requests.push_back (m);
            break;
        }

    for (int request : requests)
    {
        // Index 3 is the track whose ids start with "s4_"; trackParamIdP below takes the same
        // zero-based index.
        trackMachine[3] = request;
        const auto& info = machineDef (std::clamp (request, 0, kMachineCount - 1)).info;
        for (int k = 0; k < 8; ++k)
            for (float x : { 0.0f, 0.5f, 1.0f })
            {
                // Slots beyond the machine's count show the normalised value with two decimals, so
                // 0.5 reads "0.50".
                const auto expected = k < info.count ? paramValueText (info.params[(size_t) k], x) : juce::String (x, 2);
                EXPECT_EQ (param (trackParamIdP (3, k)).getText (x, 0), expected) << "request " << request << " P" << k + 1 << " at " << x;
            }

        // The neighbour track still asks for machine 0.
        EXPECT_EQ (param ("s5_p1").getText (0.25f, 0), machineDef (0).info.count > 0 ? paramValueText (machineDef (0).info.params[0], 0.25f) : juce::String ("0.25"));
    }
}

// Calls the formatters directly with values around their rounding, clamping and unit changes,
// including some that the parameter ranges would not let through.
TEST (ParameterValueText, EdgeCases)
{
    struct Case
    {
        ValueText fn;
        float value;
        const char* expected;
    };
    // Several rows come in pairs around a boundary. The number of decimals is chosen before
    // rounding, so 99.96 Hz gives "100.0 Hz" but 100 gives "100 Hz", and 999.6 ms stays "1000 ms"
    // while 1000 becomes "1.00 s". Small negatives such as -0.04 must not print as "-0.0". The
    // level text shows "-inf dB" from -60 downwards, yet -59.99 still rounds to "-60.0 dB".
    const Case cases[] = {
        { gainDbText, -0.04f, "0.0 dB" },
        { gainDbText, 0.05f, "0.1 dB" },
        { gainDbText, -6.0f, "-6.0 dB" },
        { levelDbText, -60.0f, "-inf dB" },
        { levelDbText, -59.99f, "-60.0 dB" },
        { levelDbText, -75.0f, "-inf dB" },
        { levelDbText, -0.04f, "0.0 dB" },
        { frequencyText, 99.94f, "99.9 Hz" },
        { frequencyText, 99.96f, "100.0 Hz" },
        { frequencyText, 100.0f, "100 Hz" },
        { frequencyText, 20000.0f, "20000 Hz" },
        { frequencyText, 440.5f, "440 Hz" },
        { frequencyText, 441.5f, "442 Hz" }, // halves go to the even neighbour
        { twoDecimalsText, 2.5f, "2.50" },
        { twoDecimalsText, 0.707f, "0.71" },
        { bpmText, 120.0f, "120.00 BPM" },
        { percentText, 50.0f, "50.0 %" },
        { percentText, -100.0f, "-100.0 %" },
        { percentText, -0.04f, "0.0 %" },
        { retrigCountText, 17.0f, "INF" },
        { retrigCountText, 16.5f, "INF" },
        { retrigCountText, 16.0f, "16" },
        { retrigCountText, 16.4f, "16" },
        { retrigTimeText, 0.0f, "OFF" },
        { retrigTimeText, 5.0f, "1/2" },
        { retrigTimeText, 16.0f, "16" },
        { retrigTimeText, 20.0f, "16" },
        { retrigTimeText, -3.0f, "OFF" },
        { timeText, 999.6f, "1000 ms" },
        { timeText, 1000.0f, "1.00 s" },
        { timeText, 0.1f, "0.1 ms" },
        { timeText, 99.94f, "99.9 ms" },
        { timeText, 150.0f, "150 ms" },
        { timeText, 8000.0f, "8.00 s" },
        { secondsText, 1.6f, "1.60 s" },
        { ratioText, 1.0f, "1.0:1" },
        { ratioText, 20.0f, "20.0:1" },
        { qText, 1.0f, "Q 1.00" },
        { echoTimeText, 1.0f, "1/32" },
        { echoTimeText, 2.0f, "1/16" },
        { echoTimeText, 3.0f, "3/32" },
        { echoTimeText, 4.0f, "1/8" },
        { echoTimeText, 8.0f, "1/4" },
        { echoTimeText, 16.0f, "1/2" },
        { echoTimeText, 32.0f, "1/1" },
        { echoTimeText, 48.0f, "48/32" },
        { echoTimeText, 64.0f, "64/32" },
        { echoTimeText, 0.6f, "1/32" },
        { onOffText, 0.0f, "OFF" },
        { onOffText, 0.5f, "ON" },
        { onOffText, 1.0f, "ON" },
        { integerText, 127.0f, "127" },
        { integerText, 62.5f, "62" },
        { integerText, 63.5f, "64" },
        { panText, -0.004f, "C" },
        { panText, -0.5f, "50 L" },
        { panText, 1.0f, "100 R" },
        { panText, 0.25f, "25 R" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value, 0), c.expected) << c.value;

    // A NaN from a host must not reach the display as "nan"; it reads as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Compared with each formatter's own text for 0, since that differs between them: "C" for pan,
    // "OFF" for a switch.
    for (ValueText fn : { gainDbText, levelDbText, frequencyText, twoDecimalsText, bpmText, percentText, retrigCountText, retrigTimeText, timeText, secondsText, ratioText, qText, echoTimeText, onOffText, integerText, panText })
        EXPECT_EQ (fn (nan, 0), fn (0.0f, 0));

    // One name for each step of the "rtim" range, 0 to 16; its default of 5 is the "1/2" entry.
    EXPECT_EQ (kRetrigTimeNames.size(), 17u);
    EXPECT_STREQ (kRetrigTimeNames[8], "1");
    EXPECT_STREQ (kRetrigTimeNames[9], "1.5");
}

// Covers the helpers that need no tree. Track, block and slot arguments are zero-based while the
// numbers inside ids start at 1.
TEST (ParameterIds, BuildersAndNameLookups)
{
    EXPECT_EQ (trackParamIdPrefix (0), "s1_");
    EXPECT_EQ (trackParamIdP (9, 7), "s10_p8");
    EXPECT_EQ (trackParamIdMute (9), "s10_mute");
    EXPECT_EQ (trackParamIdMachineExt (15), "s16_machine_ext");
    EXPECT_EQ (trackParamIdLfo2 (2), "s3_lfo2");
    // An index outside 0..33 still yields a string, built as "p" plus the index plus one. No such
    // parameter exists, so a lookup with it finds nothing.
    EXPECT_EQ (trackParamId (0, 34), "s1_p35");
    EXPECT_EQ (trackParamId (0, -1), "s1_p0");
    EXPECT_EQ (trackParamId (4, 19), "s5_vol");

    // The EQ block's empty eighth slot gives null, just as a block or slot outside the table does
    // below, so callers have to test the result before using it as a string.
    EXPECT_EQ (masterFxParamId (2, 7), nullptr);
    EXPECT_STREQ (masterFxParamId (3, 7), "mfx_cmp_mix");
    EXPECT_STREQ (masterFxParamId (0, 0), "mfx_del_time");
    EXPECT_STREQ (masterFxParamId (1, 0), "mfx_rev_dvol");
    EXPECT_STREQ (masterFxParamId (2, 6), "mfx_eq_pq");
    EXPECT_EQ (masterFxParamId (4, 0), nullptr);
    EXPECT_EQ (masterFxParamId (-1, 0), nullptr);
    EXPECT_EQ (masterFxParamId (0, 8), nullptr);
    EXPECT_EQ (masterFxParamId (0, -1), nullptr);

    const char* const blocks[] = { "ECHO", "REV", "EQ", "DYN" };
    for (int b = 0; b < 4; ++b)
        EXPECT_STREQ (masterFxBlockName (b), blocks[b]);
    EXPECT_STREQ (masterFxBlockName (4), "");
    EXPECT_STREQ (masterFxBlockName (-1), "");

    for (int d = 0; d < 34; ++d)
    {
        EXPECT_STREQ (lfoDestName (d), kLfoDests[d].name) << d;
        EXPECT_EQ (lfoDestLockParam (d), kLfoDests[d].lock) << d;
    }
    // Outside 0..33 a destination falls back to the default one, VOL.
    for (int d : { -1, -100, 34, 1000 })
    {
        EXPECT_STREQ (lfoDestName (d), "VOL") << d;
        EXPECT_EQ (lfoDestLockParam (d), 19) << d;
    }

    EXPECT_STREQ (lfoShapeName (0), "TRI");
    EXPECT_STREQ (lfoShapeName (5), "RND");
    EXPECT_STREQ (lfoShapeName (6), "?");
    EXPECT_STREQ (lfoShapeName (-1), "?");
    // Translates an "lfo2" choice into the "lfo1" shape order. The second list starts SQR, TRI,
    // SAW and the first TRI, SAW, SQR, so 0, 1, 2 become 2, 0, 1 and the last three match.
    // Reordering either list means changing this map.
    const int shapeMap[] = { 2, 0, 1, 3, 4, 5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (lfoShapeIndexMap (i), shapeMap[i]);
    // Out-of-range input is treated as choice 0 of the second list, SQR, which is shape 2.
    EXPECT_EQ (lfoShapeIndexMap (6), 2);
    EXPECT_EQ (lfoShapeIndexMap (-1), 2);

    EXPECT_STREQ (scaleName (0), "Off");
    EXPECT_STREQ (scaleName (10), "Blues");
    EXPECT_STREQ (scaleName (11), "Off");
    EXPECT_STREQ (scaleName (-1), "Off");

    // Notes wrap by octave in both directions: 61 is 5 * 12 + 1, hence C#, and -13 lands on 11,
    // hence B. The C++ remainder of a negative number is negative or zero, so it cannot serve as
    // an index without adjustment.
    const std::pair<int, const char*> keys[] = { { 0, "C" }, { 11, "B" }, { 12, "C" }, { 61, "C#" }, { -1, "B" }, { -12, "C" }, { -13, "B" } };
    for (const auto& [note, name] : keys)
        EXPECT_STREQ (keyName (note), name) << note;
}

// Checks that every pointer in a track's record leads to the value the tree itself holds for that
// id, then reads and changes values through it.
TEST_F (ParameterTree, TrackRefsPointAtTheRealValuesOfTheirTrack)
{
    // The record's raw references after p1..p8, in record order.
    const std::pair<TrackParamRefs::Raw TrackParamRefs::*, const char*> fields[] = {
        { &TrackParamRefs::drive, "drive" },
        { &TrackParamRefs::ftype, "ftype" },
        { &TrackParamRefs::cutoff, "cutoff" },
        { &TrackParamRefs::res, "res" },
        { &TrackParamRefs::level, "level" },
        { &TrackParamRefs::pan, "pan" },
        { &TrackParamRefs::choke, "choke" },
        { &TrackParamRefs::mute, "mute" },
        { &TrackParamRefs::amd, "amd" },
        { &TrackParamRefs::amf, "amf" },
        { &TrackParamRefs::eqf, "eqf" },
        { &TrackParamRefs::eqg, "eqg" },
        { &TrackParamRefs::srr, "srr" },
        { &TrackParamRefs::bit, "bit" },
        { &TrackParamRefs::trns, "trns" },
        { &TrackParamRefs::vol, "vol" },
        { &TrackParamRefs::del, "del" },
        { &TrackParamRefs::rev, "rev" },
        { &TrackParamRefs::lfos, "lfos" },
        { &TrackParamRefs::lfod, "lfod" },
        { &TrackParamRefs::lfom, "lfom" },
        { &TrackParamRefs::lfop, "lfop" },
        { &TrackParamRefs::lfot, "lfot" },
        { &TrackParamRefs::lfo1, "lfo1" },
        { &TrackParamRefs::lfo2, "lfo2" },
        { &TrackParamRefs::lfou, "lfou" },
        { &TrackParamRefs::out, "out" },
        { &TrackParamRefs::fltw, "fltw" },
        { &TrackParamRefs::fltp, "fltp" },
        { &TrackParamRefs::scale, "scale" },
        { &TrackParamRefs::skey, "skey" },
        { &TrackParamRefs::enva, "enva" },
        { &TrackParamRefs::envh, "envh" },
        { &TrackParamRefs::envd, "envd" },
        { &TrackParamRefs::envp, "envp" },
        { &TrackParamRefs::envt, "envt" },
        { &TrackParamRefs::rtrg, "rtrg" },
        { &TrackParamRefs::rtim, "rtim" },
    };

    // The first track, the first one with a two-digit number in its ids, and the last.
    for (int t : { 0, 9, 15 })
    {
        const auto refs = trackParamRefs (tree, t);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (refs.p[(size_t) k], tree.getRawParameterValue (trackParamIdP (t, k))) << k;
        for (const auto& [member, suffix] : fields)
        {
            // Needed alongside the next check: with a misspelt suffix both sides could be null and
            // would still compare equal.
            EXPECT_NE (refs.*member, nullptr) << suffix;
            EXPECT_EQ (refs.*member, tree.getRawParameterValue (trackParamIdPrefix (t) + suffix)) << suffix;
        }
        // These three members have no parameter in the layout, so they stay null and readers must
        // cope with that.
        EXPECT_EQ (refs.lfoMode, nullptr);
        EXPECT_EQ (refs.fxMode, nullptr);
        EXPECT_EQ (refs.soloMask, nullptr);
        // All 34 lock indices need a range, because a lock's normalised value is converted through
        // it.
        for (const auto* range : refs.lockRange)
            EXPECT_NE (range, nullptr);
    }

    // The references read real units, and a lock's normalised value becomes a
    // real value through its range, choices included.
    const auto refs = trackParamRefs (tree, 9);
    // The second argument is returned when the pointer is null. Here -1 lies outside both
    // parameters' ranges, so a missing reference cannot pass for a real value.
    EXPECT_FLOAT_EQ (readRaw (refs.cutoff, -1.0f), 20000.0f);
    EXPECT_FLOAT_EQ (readRaw (refs.rtim, -1.0f), 5.0f);
    auto& cutoff = param ("s10_cutoff");
    // The setter takes a normalised value, hence the conversion. The record was fetched before the
    // change, so reading 440 afterwards shows that it points at live storage and need not be
    // fetched again.
    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (440.0f));
    EXPECT_NEAR (readRaw (refs.cutoff, -1.0f), 440.0f, 0.01f);
    // The filter type has three choices, so its range runs from 0 to 2 and a normalised 1.0
    // becomes index 2.
    EXPECT_FLOAT_EQ (refs.lockRange[13]->convertFrom0to1 (1.0f), 2.0f); // ftype: HP
    EXPECT_FLOAT_EQ (refs.lockRange[9]->convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_EQ (readRaw (nullptr, 3.5f), 3.5f);

    // A track outside 0..15 finds nothing rather than another track's values.
    const auto none = trackParamRefs (tree, 16);
    EXPECT_EQ (none.cutoff, nullptr);
    EXPECT_EQ (none.p[0], nullptr);
    EXPECT_EQ (none.lockRange[0], nullptr);
    EXPECT_EQ (tree.getParameter (trackParamId (0, 34)), nullptr);
}
