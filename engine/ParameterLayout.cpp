// The parameter tree is built from three constant row tables (the 48 rows every
// track repeats, the global rows, the master-effect rows) rather than from
// hand-written constructor calls: the tables are the vocabulary, and one loop
// turns each row into its parameter. The master-effect table doubles as the id
// table that masterFxParamId indexes by block.
#include "ParameterLayout.h"

#include "machines/MachineCatalogue.h"
#include "machines/ParamDesc.h"
#include "machines/ScaleQuantiser.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace veldo
{

namespace
{
using ValueText = juce::String (*) (float, int);

// Decides which JUCE parameter class a row becomes. makeParameter builds number, choice and toggle
// rows from the row alone; a machineParam row also depends on its track, so createParameterLayout
// builds it itself.
enum class Kind
{
    machineParam, // p1..p8: 0..1, text and default from the catalogue
    number,
    choice,
    toggle
};

// Tags a choice row with its list of names. The row holds a tag rather than the names because the
// machine lists are only known at run time; choiceNames turns the tag into the list.
enum class Choices
{
    none,
    machine,
    machineExt,
    filterType,
    filterSlope,
    choke,
    scale,
    key,
    envDest,
    output,
    lfoDest,
    lfoTrack,
    lfoShape1,
    lfoShape2,
    lfoUpdate
};

/** One parameter of a table. For choices defaultValue is the choice index, for
    toggles 0 or 1; text is null where the parameter shows its choice names or
    the framework's bool texts. */
struct Row
{
    const char* id; // suffix for per-track rows, whole id otherwise
    const char* name;
    Kind kind;
    // Read for number and machineParam rows only. Choices take their range from the number of
    // names, and toggles are built without a range.
    float start, end, interval, skew;
    float defaultValue;
    // Receives the plain value, not the normalised one, plus the host's maximum length, which the
    // text functions here ignore.
    ValueText text;
    Choices choices;
    bool automatable = true; ///< false for transport rows: hosts neither automate nor restore them
};

// A skew below 1 gives the low end more of the knob's travel, one above 1 the high end. Cutoff
// (20..20000, skew 0.25) reads 20 + 19980 x 0.5^4 = 1268.75 Hz at half travel.
constexpr Row numberRow (const char* id, const char* name, float start, float end, float interval, float skew, float def, ValueText text)
{
    return { id, name, Kind::number, start, end, interval, skew, def, text, Choices::none };
}

// def is an index into the list that choiceNames returns for choices. It travels as a float in the
// shared defaultValue field and is cast back in makeParameter.
constexpr Row choiceRow (const char* id, const char* name, Choices choices, int def = 0)
{
    return { id, name, Kind::choice, 0, 0, 0, 1, (float) def, nullptr, choices };
}

// Without a text function the parameter keeps JUCE's own bool texts; with one, makeParameter calls
// it with 1 for on and 0 for off.
constexpr Row toggleRow (const char* id, const char* name, bool def, ValueText text = nullptr)
{
    return { id, name, Kind::toggle, 0, 1, 1, 1, def ? 1.0f : 0.0f, text, Choices::none };
}

/** A row that belongs to the transport, not to the sound: loading a state
    leaves its value alone, so hosts must not treat it as automatable. */
constexpr Row transportRow (Row row)
{
    // row is a by-value copy, so this can wrap any of the row builders inside a table.
    // makeParameter hands the flag on for number and toggle rows.
    row.automatable = false;
    return row;
}

// The default of 0 and the null text are not read: createParameterLayout takes the default from
// the catalogue and binds the text to the track's machine.
constexpr Row machineParamRow (const char* id, const char* name)
{
    return { id, name, Kind::machineParam, 0, 1, 0, 1, 0, nullptr, Choices::none };
}

// The order here is the order in which each track's parameters are added. p1..p8 must stay in
// ascending order, because createParameterLayout numbers the machineParam rows by counting them.
// The array size is fixed, so a row too few would leave a zeroed one at the end, with a null id
// and a kind that reads as machineParam.
const std::array<Row, kParamsPerTrack> kTrackRows { {
    choiceRow ("machine", "Machine", Choices::machine),
    choiceRow ("machine_ext", "Machine Ext", Choices::machineExt),
    machineParamRow ("p1", "P1"),
    machineParamRow ("p2", "P2"),
    machineParamRow ("p3", "P3"),
    machineParamRow ("p4", "P4"),
    machineParamRow ("p5", "P5"),
    machineParamRow ("p6", "P6"),
    machineParamRow ("p7", "P7"),
    machineParamRow ("p8", "P8"),
    numberRow ("drive", "Drive", 0, 24, 0.01f, 1, 0, gainDbText),
    choiceRow ("ftype", "Filter", Choices::filterType),
    numberRow ("fltw", "Filter Width", 0, 100, 0.1f, 1, 0, percentText),
    choiceRow ("fltp", "Filter Slope", Choices::filterSlope),
    numberRow ("cutoff", "Cutoff", 20, 20000, 0.01f, 0.25f, 20000, frequencyText),
    numberRow ("res", "Res", 0.5f, 20, 0.001f, 0.4f, 0.707f, twoDecimalsText),
    numberRow ("level", "Level", -60, 6, 0.01f, 2.5f, 0, levelDbText),
    numberRow ("pan", "Pan", -1, 1, 0.001f, 1, 0, panText),
    choiceRow ("choke", "Choke", Choices::choke),
    toggleRow ("mute", "Mute", false),
    choiceRow ("scale", "Scale", Choices::scale),
    choiceRow ("skey", "Scale Key", Choices::key),
    numberRow ("amd", "AM Depth", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("amf", "AM Freq", 0.1f, 2000, 0.01f, 0.25f, 8, frequencyText),
    numberRow ("eqf", "EQ Freq", 40, 16000, 0.01f, 0.25f, 1000, frequencyText),
    numberRow ("eqg", "EQ Gain", -24, 24, 0.01f, 1, 0, gainDbText),
    numberRow ("srr", "Sample Rate", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("bit", "Bit Crush", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("trns", "Transient", -100, 100, 0.1f, 1, 0, percentText),
    numberRow ("enva", "Env Attack", 0.1f, 2000, 0.01f, 0.3f, 1, timeText),
    numberRow ("envh", "Env Hold", 0, 2000, 0.1f, 0.4f, 0, timeText),
    numberRow ("envd", "Env Decay", 2, 8000, 0.1f, 0.3f, 300, timeText),
    numberRow ("envp", "Env Depth", -100, 100, 0.1f, 1, 0, percentText),
    choiceRow ("envt", "Env Dest", Choices::envDest),
    numberRow ("rtrg", "Retrigs", 0, 17, 1, 1, 0, retrigCountText),
    numberRow ("rtim", "Retrig Time", 0, 16, 1, 1, 5, retrigTimeText),
    numberRow ("vol", "Volume", -60, 0, 0.01f, 2.5f, 0, levelDbText),
    numberRow ("del", "Delay Send", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("rev", "Reverb Send", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("lfos", "LFO Speed", 0, 127, 1, 1, 0, integerText),
    numberRow ("lfod", "LFO Depth", 0, 127, 1, 1, 0, integerText),
    choiceRow ("out", "Output", Choices::output),
    choiceRow ("lfop", "LFO Dest", Choices::lfoDest),
    numberRow ("lfom", "LFO Mix", 0, 127, 1, 1, 0, integerText),
    choiceRow ("lfot", "LFO Track", Choices::lfoTrack),
    choiceRow ("lfo1", "LFO Shape 1", Choices::lfoShape1),
    choiceRow ("lfo2", "LFO Shape 2", Choices::lfoShape2),
    choiceRow ("lfou", "LFO Update", Choices::lfoUpdate),
} };

// These ids are used whole, without a track prefix. Only seq_on passes through transportRow;
// tempo, swing and the master settings stay automatable.
const std::array<Row, kGlobalParamCount> kGlobalRows { {
    transportRow (toggleRow ("seq_on", "Seq On", false)),
    numberRow ("seq_bpm", "Seq BPM", 20, 300, 0.01f, 0.8f, 120, bpmText),
    numberRow ("seq_swing", "Swing", 50, 75, 0.1f, 1, 50, percentText),
    numberRow ("master_gain", "Master", -60, 6, 0.01f, 2.5f, 0, levelDbText),
    toggleRow ("master_lim", "Limiter", true),
} };

// Blocks ECHO (entries 0..7), REV (8..15), EQ (16..22), DYN (23..30).
const std::array<Row, kMasterFxParamCount> kMasterFxRows { {
    numberRow ("mfx_del_time", "Echo Time", 1, 64, 1, 1, 4, echoTimeText),
    numberRow ("mfx_del_mod", "Echo Mod", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("mfx_del_mfrq", "Echo Mod Freq", 0.05f, 20, 0.01f, 0.4f, 1, frequencyText),
    numberRow ("mfx_del_fb", "Echo Feedback", 0, 95, 0.1f, 1, 38, percentText),
    numberRow ("mfx_del_hp", "Echo HP", 20, 2000, 1, 0.4f, 20, frequencyText),
    numberRow ("mfx_del_lp", "Echo LP", 500, 20000, 1, 0.4f, 20000, frequencyText),
    toggleRow ("mfx_del_pp", "Echo Ping-Pong", false, onOffText),
    numberRow ("mfx_del_lev", "Echo Level", 0, 100, 0.1f, 1, 70, percentText),
    numberRow ("mfx_rev_dvol", "Room Echo In", 0, 100, 0.1f, 1, 0, percentText),
    numberRow ("mfx_rev_pre", "Room Predelay", 0, 200, 0.1f, 1, 0, timeText),
    numberRow ("mfx_rev_dec", "Room Decay", 0.3f, 8, 0.01f, 0.5f, 1.6f, secondsText),
    numberRow ("mfx_rev_damp", "Room Damp", 0, 95, 0.1f, 1, 28, percentText),
    numberRow ("mfx_rev_hp", "Room HP", 20, 2000, 1, 0.4f, 20, frequencyText),
    numberRow ("mfx_rev_lp", "Room LP", 500, 20000, 1, 0.4f, 20000, frequencyText),
    numberRow ("mfx_rev_gate", "Room Gate", 0, 2000, 1, 0.5f, 0, timeText),
    numberRow ("mfx_rev_lev", "Room Level", 0, 100, 0.1f, 1, 55, percentText),
    numberRow ("mfx_eq_lf", "EQ Low Freq", 20, 1000, 1, 0.4f, 100, frequencyText),
    numberRow ("mfx_eq_lg", "EQ Low Gain", -15, 15, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_eq_hf", "EQ High Freq", 1000, 20000, 1, 0.4f, 8000, frequencyText),
    numberRow ("mfx_eq_hg", "EQ High Gain", -15, 15, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_eq_pf", "EQ Peak Freq", 100, 10000, 1, 0.4f, 1000, frequencyText),
    numberRow ("mfx_eq_pg", "EQ Peak Gain", -15, 15, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_eq_pq", "EQ Peak Q", 0.3f, 10, 0.01f, 0.5f, 1, qText),
    numberRow ("mfx_cmp_atk", "Comp Attack", 0.1f, 100, 0.1f, 0.4f, 10, timeText),
    numberRow ("mfx_cmp_rel", "Comp Release", 10, 1000, 1, 0.5f, 100, timeText),
    numberRow ("mfx_cmp_thr", "Comp Thresh", -48, 0, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_cmp_ratio", "Comp Ratio", 1, 20, 0.1f, 0.5f, 1, ratioText),
    numberRow ("mfx_cmp_knee", "Comp Knee", 0, 24, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_cmp_hp", "Comp SC HP", 20, 2000, 1, 0.4f, 20, frequencyText),
    numberRow ("mfx_cmp_out", "Comp Out Gain", 0, 24, 0.1f, 1, 0, gainDbText),
    numberRow ("mfx_cmp_mix", "Comp Mix", 0, 100, 0.1f, 1, 100, percentText),
} };

// Each start is the previous start plus the previous count (0, 8, 16, 23), and the last block ends
// at 23 + 8 = 31, the table's length. Adding or moving a row means changing the starts and counts
// together with kMasterFxRows, or masterFxParamId returns ids of a neighbouring block.
constexpr std::array<int, 4> kMasterFxBlockStart { 0, 8, 16, 23 };
constexpr std::array<int, 4> kMasterFxBlockCount { 8, 8, 7, 8 };
constexpr std::array<const char*, 4> kMasterFxBlockNames { "ECHO", "REV", "EQ", "DYN" };

// Indexed by semitone above C, so that keyName can reduce a note number modulo 12 to reach its
// entry.
constexpr std::array<const char*, 12> kKeyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The position in this table is the shape number. The first LFO's choice list uses it directly,
// the second one goes through kLfoShape2Map.
constexpr std::array<const char*, 6> kLfoShapeNames { "TRI", "SAW", "SQR", "LIN", "EXP", "RND" };
// Maps a choice index of the second LFO to a shape number. Its list therefore reads SQR, TRI, SAW,
// LIN, EXP, RND: choice 0 is shape 2, choice 1 is shape 0, choice 2 is shape 1, and the rest keep
// their places.
constexpr std::array<int, 6> kLfoShape2Map { 2, 0, 1, 3, 4, 5 };

// Length of the LFO destination list, with valid indices 0..33. It has to agree with the ranges in
// lfoDestLockParam, which treats anything outside as volume.
constexpr int kLfoDestCount = 34;

// The name of each LockParam as an LFO destination: the knob-page labels, except
// that the machine parameters read "SYN A".."SYN H" and LockParam 11 "LEVEL".
constexpr std::array<const char*, kLockParamCount> kLockParamDestNames {
    "SYN A", "SYN B", "SYN C", "SYN D", "SYN E", "SYN F", "SYN G", "SYN H",
    "DIST", "FLTF", "FLTQ", "LEVEL", "PAN", "FTYP", "TREM", "TFRQ",
    "EQF", "EQG", "SRR", "VOL", "DEL", "REV", "LFOS", "LFOD",
    "LFOM", "FLTW", "BIT", "TRNS", "EATK", "EHLD", "EDEC", "EDEP",
    "RTRG", "RTIM"
};

// Returns the names in index order. The parameter's value is the index, so inserting or reordering
// names changes what an existing value means. The two machine lists are passed in so that they
// need not be gathered again for every track.
juce::StringArray choiceNames (Choices choices, const juce::StringArray& primaryMachines, const juce::StringArray& allMachines)
{
    juce::StringArray names;
    // There is no default label, which lets the compiler warn when a new Choices entry has no case
    // here.
    switch (choices)
    {
        case Choices::machine:
            return primaryMachines;
        case Choices::machineExt:
            return allMachines;
        case Choices::filterType:
            return { "LP", "BP", "HP" };
        case Choices::filterSlope:
            return { "12 dB", "24 dB" };
        case Choices::choke:
            return { "Off", "1", "2", "3", "4" };
        case Choices::scale:
            // Built through scaleName, so the list and any text that looks up a scale by index
            // agree.
            for (int i = 0; i < (int) kScaleNames.size(); ++i)
                names.add (scaleName (i));
            return names;
        case Choices::key:
            for (int i = 0; i < 12; ++i)
                names.add (keyName (i));
            return names;
        case Choices::envDest:
            return { "VOL", "CUTOFF", "WIDTH" };
        // Nine entries: index 0 is the main output and index n from 1 to 8 is OUT n.
        case Choices::output:
            names.add ("MAIN");
            for (int i = 1; i <= 8; ++i)
                names.add ("OUT " + juce::String (i));
            return names;
        // Listed in destination order, which differs from LockParam order: the list starts VOL,
        // DIST, FLTF, and the machine parameters SYN A..SYN H only come at 24..31.
        case Choices::lfoDest:
            for (int d = 0; d < kLfoDestCount; ++d)
                names.add (lfoDestName (d));
            return names;
        // Eighteen entries: 0 is the track itself, 1..16 name a track by its number counted from
        // 1, and 17 is all tracks.
        case Choices::lfoTrack:
            names.add ("OWN");
            for (int i = 1; i <= 16; ++i)
                names.add (juce::String (i));
            names.add ("ALL");
            return names;
        case Choices::lfoShape1:
            for (int i = 0; i < (int) kLfoShapeNames.size(); ++i)
                names.add (lfoShapeName (i));
            return names;
        // The index is mapped before the name is looked up, so a reader of this parameter must
        // pass its value through lfoShapeIndexMap to get the shape shown.
        case Choices::lfoShape2:
            for (int i = 0; i < (int) kLfoShapeNames.size(); ++i)
                names.add (lfoShapeName (lfoShapeIndexMap (i)));
            return names;
        case Choices::lfoUpdate:
            return { "FREE", "TRIG", "HOLD" };
        // Only rows that are not choices carry this tag, so arriving here is a mistake in a table:
        // it asserts in debug builds and yields an empty list otherwise.
        case Choices::none:
            break;
    }
    jassertfalse;
    return names;
}

/** The text of a track's machine parameter k for the machine the track has asked
    for, which may differ from the one that sounds until the new pair is built. */
juce::String machineParamText (const std::atomic<int>& requestedMachine, int k, float value)
{
    // Clamped because the number indexes the catalogue. Relaxed order is enough, as the text
    // depends on this one integer and on no other data written along with it.
    const int m = std::clamp (requestedMachine.load (std::memory_order_relaxed), 0, kMachineCount - 1);
    const auto& info = machineDef (m).info;
    // A machine may use fewer than eight parameters. A knob past its count has no description to
    // format with and shows the bare number, such as 0.50.
    if (k < info.count)
        return paramValueText (info.params[(size_t) k], value);
    return twoDecimalsText (value);
}

// Builds the parameter for a number, choice or toggle row. id and name are passed separately from
// the row because track rows get a prefix on both, while global and master rows use them
// unchanged. The caller takes ownership.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row,
    const juce::String& id,
    const juce::String& name,
    const juce::StringArray& primaryMachines,
    const juce::StringArray& allMachines)
{
    // The 1 is JUCE's version hint, which Audio Unit hosts rely on for parameter order. Parameters
    // added in a later release need a higher hint so that the existing ones keep their places.
    const juce::ParameterID paramId { id, 1 };

    switch (row.kind)
    {
        case Kind::number:
        {
            // row.text goes to JUCE as it is, so a number row needs a text function; all the
            // tables give one.
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (row.text).withAutomatable (row.automatable);
            return std::make_unique<juce::AudioParameterFloat> (paramId, name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue, attributes);
        }
        case Kind::choice:
            // Takes no attributes: the text is the chosen name itself, and the automatable flag of
            // the row is not consulted for choices.
            return std::make_unique<juce::AudioParameterChoice> (paramId, name, choiceNames (row.choices, primaryMachines, allMachines), (int) row.defaultValue);
        case Kind::toggle:
        {
            auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (row.automatable);
            // JUCE expects a function of a bool here, whereas the table's functions take a float,
            // hence the small adapter. The function pointer is captured by value, so the lambda
            // does not depend on the row.
            if (row.text != nullptr)
                attributes = attributes.withStringFromValueFunction ([text = row.text] (bool v, int length)
                    { return text (v ? 1.0f : 0.0f, length); });
            return std::make_unique<juce::AudioParameterBool> (paramId, name, row.defaultValue >= 0.5f, attributes);
        }
        // Not buildable here, since neither the track nor its machine is known; such a row asserts
        // and gives null.
        case Kind::machineParam:
            break;
    }
    jassertfalse;
    return nullptr;
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const std::array<std::atomic<int>, kParamTrackCount>& trackMachine)
{
    // Both lists are gathered once and shared by every choice row below.
    const auto primaryMachines = primaryMachineChoiceNames();
    const auto allMachines = machineChoiceNames();

    // Every track starts with the defaults of catalogue row 0, whatever machine
    // it will hold: the tree asks for machine 0 until a state is loaded.
    const auto& firstMachine = machineDef (0).info;

    // JUCE lists parameters to the host in the order they are added: all rows of track 1, then
    // those of the next tracks, then the global rows, then the master effects.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int t = 0; t < kParamTrackCount; ++t)
    {
        const auto prefix = trackParamIdPrefix (t);
        // Names shown to the user count tracks from 1, as the ids do: track 0 gives "S1 Cutoff"
        // with the id "s1_cutoff".
        const auto namePrefix = "S" + juce::String (t + 1) + " ";
        // Counts the machineParam rows of this track only, so that p1 has k = 0 wherever it stands
        // in the table. It restarts for each track.
        int k = 0;

        for (const auto& row : kTrackRows)
        {
            if (row.kind != Kind::machineParam)
            {
                layout.add (makeParameter (row, prefix + row.id, namePrefix + row.name, primaryMachines, allMachines));
                continue;
            }

            // Knobs beyond the first machine's parameter count have no catalogue default and start
            // at 0.
            const float def = k < firstMachine.count ? firstMachine.params[(size_t) k].defaultValue : 0.0f;
            // The lambda keeps a reference to the caller's atomic and loads it on every call, so
            // the text follows the machine without rebuilding the parameter. The trackMachine
            // array must therefore outlive the parameters. k is captured by value because it
            // changes with the next row.
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [&requested = trackMachine[(size_t) t], k] (float v, int)
                { return machineParamText (requested, k, v); });
            // The range is 0..1 with interval 0, so values are continuous and do not snap; scaling
            // to real units happens only in the text.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + row.id, 1 },
                namePrefix + row.name,
                juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew),
                def,
                attributes));
            ++k;
        }
    }

    // Global and master rows appear once, so their ids and names go in without a prefix.
    for (const auto& row : kGlobalRows)
        layout.add (makeParameter (row, row.id, row.name, primaryMachines, allMachines));
    for (const auto& row : kMasterFxRows)
        layout.add (makeParameter (row, row.id, row.name, primaryMachines, allMachines));

    return layout;
}

//==============================================================================
juce::String trackParamIdPrefix (int track)
{
    // The id counts tracks from 1 and ends in an underscore, which keeps number and suffix apart:
    // track 0 gives "s1_", track 10 gives "s11_". The number is not checked against the track
    // count.
    return "s" + juce::String (track + 1) + "_";
}

// The suffixes in these functions repeat the ids in kTrackRows, and nothing ties the two at
// compile time. If one side is renamed alone, the tree finds no parameter and its lookups return
// null.
juce::String trackParamIdMachine (int track) { return trackParamIdPrefix (track) + "machine"; }
juce::String trackParamIdMachineExt (int track) { return trackParamIdPrefix (track) + "machine_ext"; }
juce::String trackParamIdDrive (int track) { return trackParamIdPrefix (track) + "drive"; }
juce::String trackParamIdFtype (int track) { return trackParamIdPrefix (track) + "ftype"; }
juce::String trackParamIdFltw (int track) { return trackParamIdPrefix (track) + "fltw"; }
juce::String trackParamIdFltp (int track) { return trackParamIdPrefix (track) + "fltp"; }
juce::String trackParamIdCutoff (int track) { return trackParamIdPrefix (track) + "cutoff"; }
juce::String trackParamIdRes (int track) { return trackParamIdPrefix (track) + "res"; }
juce::String trackParamIdLevel (int track) { return trackParamIdPrefix (track) + "level"; }
juce::String trackParamIdPan (int track) { return trackParamIdPrefix (track) + "pan"; }
juce::String trackParamIdChoke (int track) { return trackParamIdPrefix (track) + "choke"; }
juce::String trackParamIdMute (int track) { return trackParamIdPrefix (track) + "mute"; }
juce::String trackParamIdScale (int track) { return trackParamIdPrefix (track) + "scale"; }
juce::String trackParamIdSkey (int track) { return trackParamIdPrefix (track) + "skey"; }
juce::String trackParamIdAmd (int track) { return trackParamIdPrefix (track) + "amd"; }
juce::String trackParamIdAmf (int track) { return trackParamIdPrefix (track) + "amf"; }
juce::String trackParamIdEqf (int track) { return trackParamIdPrefix (track) + "eqf"; }
juce::String trackParamIdEqg (int track) { return trackParamIdPrefix (track) + "eqg"; }
juce::String trackParamIdSrr (int track) { return trackParamIdPrefix (track) + "srr"; }
juce::String trackParamIdBit (int track) { return trackParamIdPrefix (track) + "bit"; }
juce::String trackParamIdTrns (int track) { return trackParamIdPrefix (track) + "trns"; }
juce::String trackParamIdEnva (int track) { return trackParamIdPrefix (track) + "enva"; }
juce::String trackParamIdEnvh (int track) { return trackParamIdPrefix (track) + "envh"; }
juce::String trackParamIdEnvd (int track) { return trackParamIdPrefix (track) + "envd"; }
juce::String trackParamIdEnvp (int track) { return trackParamIdPrefix (track) + "envp"; }
juce::String trackParamIdEnvt (int track) { return trackParamIdPrefix (track) + "envt"; }
juce::String trackParamIdRtrg (int track) { return trackParamIdPrefix (track) + "rtrg"; }
juce::String trackParamIdRtim (int track) { return trackParamIdPrefix (track) + "rtim"; }
juce::String trackParamIdVol (int track) { return trackParamIdPrefix (track) + "vol"; }
juce::String trackParamIdDel (int track) { return trackParamIdPrefix (track) + "del"; }
juce::String trackParamIdRev (int track) { return trackParamIdPrefix (track) + "rev"; }
juce::String trackParamIdLfos (int track) { return trackParamIdPrefix (track) + "lfos"; }
juce::String trackParamIdLfod (int track) { return trackParamIdPrefix (track) + "lfod"; }
juce::String trackParamIdOut (int track) { return trackParamIdPrefix (track) + "out"; }
juce::String trackParamIdLfop (int track) { return trackParamIdPrefix (track) + "lfop"; }
juce::String trackParamIdLfom (int track) { return trackParamIdPrefix (track) + "lfom"; }
juce::String trackParamIdLfot (int track) { return trackParamIdPrefix (track) + "lfot"; }
juce::String trackParamIdLfo1 (int track) { return trackParamIdPrefix (track) + "lfo1"; }
juce::String trackParamIdLfo2 (int track) { return trackParamIdPrefix (track) + "lfo2"; }
juce::String trackParamIdLfou (int track) { return trackParamIdPrefix (track) + "lfou"; }

juce::String trackParamIdP (int track, int k)
{
    // k counts from 0 and the id from 1, so k = 0 on track 0 is "s1_p1". k is not range-checked.
    return trackParamIdPrefix (track) + "p" + juce::String (k + 1);
}

juce::String trackParamId (int track, int lockParam)
{
    // A null suffix means that the LockParam is a machine parameter, and its index is then used
    // directly as k: LockParam 2 on track 0 becomes "s1_p3".
    if (const char* suffix = lockParamSuffix (lockParam))
        return trackParamIdPrefix (track) + suffix;
    return trackParamIdP (track, lockParam);
}

// Adds index to the block's start in kMasterFxRows: block 2, index 3 is row 16 + 3 = 19,
// "mfx_eq_hg". The returned pointer is a string literal and stays valid for the whole run. Null
// for a block or index out of range.
const char* masterFxParamId (int block, int index) noexcept
{
    if (block < 0 || block >= (int) kMasterFxBlockStart.size())
        return nullptr;
    // Checked against the block's own count, not the table's length: index 7 of block 2 would
    // otherwise reach row 23, the first one of DYN.
    if (index < 0 || index >= kMasterFxBlockCount[(size_t) block])
        return nullptr;
    return kMasterFxRows[(size_t) (kMasterFxBlockStart[(size_t) block] + index)].id;
}

const char* masterFxBlockName (int block) noexcept
{
    // An unknown block does not give null here, unlike in masterFxParamId, so the result can be
    // used as text without a check.
    return block >= 0 && block < (int) kMasterFxBlockNames.size() ? kMasterFxBlockNames[(size_t) block] : "";
}

// Turns an LFO destination index into a LockParam index. Every input gives a result in 0..33, with
// 0 and anything outside the list falling back to volume, so callers may index tables of that size
// without checking.
int lfoDestLockParam (int dest) noexcept
{
    // 0 is vol; 1..23 count LockParams 8..31 upward, skipping vol (19);
    // 24..31 are the machine parameters; 32 and 33 are themselves.
    if (dest <= 0 || dest >= kLfoDestCount)
        return lockParamIndex (LockParam::vol);
    // 1..11 become 8..18, from DIST to SRR.
    if (dest <= 11)
        return dest + 7;
    // The offset grows by one here to step over volume, which destination 0 already covers: 12
    // becomes 20 (DEL) and 23 becomes 31 (EDEP).
    if (dest <= 23)
        return dest + 8;
    // 24..31 become 0..7, the machine parameters SYN A..SYN H.
    if (dest <= 31)
        return dest - 24;
    return dest;
}

const char* lfoDestName (int dest) noexcept
{
    // Needs no range check because lfoDestLockParam limits its result; an invalid dest reads
    // "VOL".
    return kLockParamDestNames[(size_t) lfoDestLockParam (dest)];
}

const char* lfoShapeName (int shape) noexcept
{
    return shape >= 0 && shape < (int) kLfoShapeNames.size() ? kLfoShapeNames[(size_t) shape] : "?";
}

int lfoShapeIndexMap (int i) noexcept
{
    // The fallback 2 is the square shape, the same one that choice 0 gives.
    return i >= 0 && i < (int) kLfoShape2Map.size() ? kLfoShape2Map[(size_t) i] : 2;
}

const char* scaleName (int scale) noexcept
{
    return scale >= 0 && scale < (int) kScaleNames.size() ? kScaleNames[(size_t) scale] : "Off";
}

const char* keyName (int note) noexcept
{
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 gives -1, then 11, "B". Any note number is accepted; 60 gives 0, "C".
    return kKeyNames[(size_t) (((note % 12) + 12) % 12)];
}

//==============================================================================
const std::array<const char*, 17> kRetrigTimeNames {
    "OFF", "1/8", "1/6", "1/4", "1/3", "1/2", "2/3", "3/4", "1",
    "1.5", "2", "3", "4", "6", "8", "12", "16"
};

namespace
{
float finiteOrZero (float v) noexcept
{
    // Only NaN is replaced. Infinities pass through, so a caller that turns the value into a table
    // index has to clamp it as well.
    return std::isnan (v) ? 0.0f : v;
}

/** v with exactly decimals digits after the point; a value that shows as zero
    never carries a minus sign. */
juce::String fixed (float v, int decimals)
{
    // The sign test below works on the finished text because rounding decides whether zero is
    // shown: with one decimal -0.04 becomes "-0.0" and loses its sign, while -0.06 becomes "-0.1"
    // and keeps it.
    auto text = juce::String ((double) finiteOrZero (v), decimals);
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0."))
        return text.substring (1);
    return text;
}

juce::String rounded (double v)
{
    return juce::String (roundHalfEven (v));
}
} // namespace

juce::String gainDbText (float value, int)
{
    value = finiteOrZero (value);
    // Gains within 0.05 dB of zero read "0.0 dB". Positive gains get no plus sign.
    return fixed (std::abs (value) < 0.05f ? 0.0f : value, 1) + " dB";
}

juce::String levelDbText (float value, int)
{
    value = finiteOrZero (value);
    // -60 is the bottom of the level ranges and reads as silence. The test uses the value before
    // rounding, so -59.99 still reads "-60.0 dB".
    return value <= -60.0f ? juce::String ("-inf dB") : gainDbText (value);
}

juce::String frequencyText (float value, int)
{
    value = finiteOrZero (value);
    // One decimal below 100 Hz, whole numbers from there on, with no switch to kHz: 20000 reads
    // "20000 Hz". The format is picked before rounding, so 99.96 reads "100.0 Hz".
    return (value < 100.0f ? fixed (value, 1) : rounded (value)) + " Hz";
}

juce::String twoDecimalsText (float value, int)
{
    return fixed (value, 2);
}

juce::String bpmText (float value, int)
{
    return fixed (value, 2) + " BPM";
}

juce::String percentText (float value, int)
{
    // The value is already in percent and is not scaled; bipolar parameters such as trns keep
    // their minus sign.
    return fixed (value, 1) + " %";
}

juce::String retrigCountText (float value, int)
{
    value = finiteOrZero (value);
    // The range ends at 17, which stands for endless retrigs. Comparing with 16.5 rather than 17
    // also catches values that have not been snapped to a whole step.
    return value >= 16.5f ? juce::String ("INF") : rounded (value);
}

juce::String retrigTimeText (float value, int)
{
    // Clamped before rounding, so that an infinite value still picks an end of the table.
    const double clamped = std::clamp ((double) finiteOrZero (value), 0.0, (double) kRetrigTimeNames.size() - 1.0);
    const int i = roundHalfEven (clamped);
    // The clamp keeps i within 0..16, the 17 names of the table. The parameter's default of 5
    // reads "1/2", and NaN reads "OFF".
    return kRetrigTimeNames[(size_t) i];
}

juce::String timeText (float value, int)
{
    value = finiteOrZero (value);
    // value is in milliseconds. Precision drops as it grows: 12.34 reads "12.3 ms", 250.4 reads
    // "250 ms", 1500 reads "1.50 s". The unit is chosen before rounding, so 999.7 reads "1000 ms".
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " s";
    if (value < 100.0f)
        return fixed (value, 1) + " ms";
    return rounded (value) + " ms";
}

juce::String secondsText (float value, int)
{
    // Takes seconds, unlike timeText, which takes milliseconds.
    return fixed (value, 2) + " s";
}

juce::String ratioText (float value, int)
{
    return fixed (value, 1) + ":1";
}

juce::String qText (float value, int)
{
    return "Q " + fixed (value, 2);
}

juce::String echoTimeText (float value, int)
{
    // n counts 32nds of a bar. It reads as a simple fraction when it divides 32 exactly: 4 x 8 =
    // 32 gives "1/8" and 32 gives "1/1". Other counts stay in 32nds, such as "3/32" or "64/32".
    const int n = roundHalfEven (finiteOrZero (value));
    for (const int d : { 32, 16, 8, 4, 2, 1 })
        if ((int64_t) n * d == 32) // 64-bit: a huge count must not overflow into a match
            return "1/" + juce::String (d);
    return juce::String (n) + "/32";
}

juce::String onOffText (float value, int)
{
    // Uses the same threshold of 0.5 as makeParameter does for a toggle's default.
    return value >= 0.5f ? "ON" : "OFF";
}

juce::String integerText (float value, int)
{
    return rounded (finiteOrZero (value));
}

juce::String panText (float value, int)
{
    // The pan of -1..1 becomes a whole percentage before the centre test, so 0.004 rounds to 0 and
    // reads "C", while -0.25 reads "25 L".
    const int i = roundHalfEven (100.0 * (double) finiteOrZero (value));
    if (i == 0)
        return "C";
    // Widened before negating, because the smallest int has no positive counterpart in 32 bits.
    return i < 0 ? juce::String (-(int64_t) i) + " L" : juce::String (i) + " R";
}

//==============================================================================
TrackParamRefs trackParamRefs (const juce::AudioProcessorValueTreeState& tree, int track)
{
    using Member = TrackParamRefs::Raw TrackParamRefs::*;
    // Pairs an id suffix with the record member that receives its pointer, so one loop can fill
    // all the members instead of a separate lookup line for each.
    struct Field
    {
        const char* suffix;
        Member member;
    };

    // The record's raw-value fields after p1..p8, in record order.
    static constexpr Field fields[] {
        { "drive", &TrackParamRefs::drive },
        { "ftype", &TrackParamRefs::ftype },
        { "cutoff", &TrackParamRefs::cutoff },
        { "res", &TrackParamRefs::res },
        { "level", &TrackParamRefs::level },
        { "pan", &TrackParamRefs::pan },
        { "choke", &TrackParamRefs::choke },
        { "mute", &TrackParamRefs::mute },
        { "amd", &TrackParamRefs::amd },
        { "amf", &TrackParamRefs::amf },
        { "eqf", &TrackParamRefs::eqf },
        { "eqg", &TrackParamRefs::eqg },
        { "srr", &TrackParamRefs::srr },
        { "bit", &TrackParamRefs::bit },
        { "trns", &TrackParamRefs::trns },
        { "vol", &TrackParamRefs::vol },
        { "del", &TrackParamRefs::del },
        { "rev", &TrackParamRefs::rev },
        { "lfos", &TrackParamRefs::lfos },
        { "lfod", &TrackParamRefs::lfod },
        { "lfom", &TrackParamRefs::lfom },
        { "lfop", &TrackParamRefs::lfop },
        { "lfot", &TrackParamRefs::lfot },
        { "lfo1", &TrackParamRefs::lfo1 },
        { "lfo2", &TrackParamRefs::lfo2 },
        { "lfou", &TrackParamRefs::lfou },
        { "out", &TrackParamRefs::out },
        { "fltw", &TrackParamRefs::fltw },
        { "fltp", &TrackParamRefs::fltp },
        { "scale", &TrackParamRefs::scale },
        { "skey", &TrackParamRefs::skey },
        { "enva", &TrackParamRefs::enva },
        { "envh", &TrackParamRefs::envh },
        { "envd", &TrackParamRefs::envd },
        { "envp", &TrackParamRefs::envp },
        { "envt", &TrackParamRefs::envt },
        { "rtrg", &TrackParamRefs::rtrg },
        { "rtim", &TrackParamRefs::rtim },
    };
    // 38 is the 48 track rows less p1..p8, which the loop below fills, and less machine and
    // machine_ext, which are not fetched here. A new field needs its table entry and this count
    // changed together.
    static_assert (std::size (fields) == 38);

    TrackParamRefs refs;
    const auto prefix = trackParamIdPrefix (track);

    // A lookup for an id the tree lacks gives null, so users of the record must allow for null
    // pointers.
    for (int k = 0; k < 8; ++k)
        refs.p[(size_t) k] = tree.getRawParameterValue (trackParamIdP (track, k));
    // Each lookup searches by string, so it is done once here and the pointers are kept. They
    // point at atomics owned by the tree, hold plain values rather than normalised ones (a choice
    // holds its index), and are valid only while the tree lives.
    for (const auto& field : fields)
        refs.*(field.member) = tree.getRawParameterValue (prefix + field.suffix);

    // Indexed by LockParam, unlike the named members above. Each entry points at the range inside
    // the parameter object itself, so it too is valid only as long as that parameter; where the
    // tree has no such parameter, the entry keeps its initial value.
    for (int i = 0; i < kLockParamCount; ++i)
        if (const auto* param = tree.getParameter (trackParamId (track, i)))
            refs.lockRange[(size_t) i] = &param->getNormalisableRange();

    return refs;
}

} // namespace veldo
