/*
 * Keeps the fixed table of machine rows and answers lookups on it by index, id, family, track slot
 * and track category. The table is built once on first use, and the other functions read it
 * through machineCatalogue() or machineDef(). A row index is the key the functions share: id
 * searches and the family and track queries give back such indices, while the text functions also
 * cover the reserved positions behind the last row. Track queries go from category to slots, from
 * slot to an id list, and from each id to a row index, so those lists keep working when row
 * positions are looked up anew.
 */
#include "MachineCatalogue.h"

#include "families/AnalogDrums.h"
#include "families/BowedMachines.h"
#include "families/FmPercussion.h"
#include "families/FmSynth.h"
#include "families/GrainMachines.h"
#include "families/HybridMachines.h"
#include "families/InputMachines.h"
#include "families/InstrumentModels.h"
#include "families/MetalMachines.h"
#include "families/ModalMachines.h"
#include "families/OverdriveDrums.h"
#include "families/PercussionModels.h"
#include "families/RattleMachines.h"
#include "families/RecorderMachine.h"
#include "families/RoomMachines.h"
#include "families/SamplePlayers.h"
#include "families/SynthVoices.h"
#include "families/UtilityMachines.h"
#include "families/VaDrums.h"
#include "families/WaveguideMachines.h"
#include "families/WavetableMachine.h"

#include <algorithm>
#include <cstring>

namespace veldo
{

// Indexed by the numeric value of MachineFamily, so the order here must match the enumerators: SP
// is 13 and the entry at 13 is "SP".
static const char* const kFamilyCodes[kFamilyCount] = { "AN", "FM", "UT", "PM", "DX", "MO", "MT", "HY", "WG", "GR", "CO", "FR", "EC", "SP", "NB", "SY", "IN", "VA" };

// machineKindName() searches this table by id, so a wrong position would not give a wrong word,
// but a misspelt id would give an empty one. Each of the kMachineCount entries needs its text: an
// array initialised with fewer rows still compiles and leaves null ids, which strcmp must not
// receive.
const std::array<MachineKind, kMachineCount> kMachineKinds { {
    { "an_kick", "analog" },
    { "an_snare", "analog" },
    { "an_tom", "analog" },
    { "an_hat", "analog" },
    { "an_clap", "analog" },
    { "an_metal", "2 squares" },
    { "fm_kick", "fm" },
    { "fm_snare", "fm" },
    { "fm_hat", "fm" },
    { "fm_tom", "fm" },
    { "fm_cym", "fm" },
    { "fm_perc", "fm" },
    { "ut_sine", "sine" },
    { "ut_noise", "noise" },
    { "ut_imp", "impulse" },
    { "pm_bell", "bell" },
    { "pm_clave", "clave" },
    { "pm_conga", "conga" },
    { "pm_shaker", "shaker" },
    { "pm_rim", "rimshot" },
    { "pm_tom", "modal tom" },
    { "dx_kick", "overdrive" },
    { "dx_snare", "overdrive" },
    { "dx_tom", "overdrive" },
    { "mo_drum", "modal skin" },
    { "mo_plate", "modal plate" },
    { "mt_hat", "metal" },
    { "mt_open", "metal open" },
    { "mt_cym", "metal cym" },
    { "hy_kick", "hybrid" },
    { "hy_wood", "hybrid wood" },
    { "wg_stick", "waveguide" },
    { "wg_tube", "waveguide" },
    { "gr_shake", "grains" },
    { "gr_tamb", "grains" },
    { "co_snare", "rattle" },
    { "co_buzz", "rattle" },
    { "fr_cuica", "bowed" },
    { "fr_bowl", "bowed" },
    { "ec_room", "room" },
    { "ec_rattle", "room rattle" },
    { "rm_play", "sample" },
    { "rm_loop", "sample loop" },
    { "rm_rec", "recorder" },
    { "rm_bank", "sample bank" },
    { "rm_wave", "wavetable" },
    { "nb_comb", "comb filter" },
    { "nb_ring", "env + ring" },
    { "nb_comp", "compressor" },
    { "sy_chord", "chord" },
    { "sy_chip", "chiptune" },
    { "sy_mono", "mono synth" },
    { "sy_duo", "duo synth" },
    { "nb_ladder", "ladder lp" },
    { "nb_svf", "svf lp+hp" },
    { "nb_dist", "distortion" },
    { "nb_chorus", "chorus" },
    { "in_tine", "e-piano" },
    { "in_pan", "handpan" },
    { "in_cord", "pluck string" },
    { "va_kick", "analog kick" },
    { "va_snare", "analog snare" },
    { "va_hat", "analog hat" },
    { "va_clap", "analog clap" },
    { "va_bell", "cowbell" },
    { "sy_fm", "fm synth" },
} };

// Fills one row field by field. The id and code pointers are kept as they are, so they must
// outlive the catalogue, which string literals do. The factory is only stored, so building the
// table creates no voice.
static MachineDef row (const char* id, const char* code, MachineFamily family, const MachineInfo& info, MachineFactory factory, bool isInput)
{
    MachineDef def;
    def.id = id;
    def.code = code;
    def.family = family;
    // Rows start out visible, and the family and category queries test this field before they list
    // a row.
    def.hidden = 0;
    def.info = info;
    def.factory = factory;
    def.isInput = isInput;
    return def;
}

// The row order is stored data: a track's "machine" parameters hold row indices.
static std::array<MachineDef, kMachineCount> buildMachineRegistry()
{
    // Inserting or moving a row shifts the meaning of each stored index behind it. A new machine
    // therefore belongs after the last row, where it takes over the first reserved index, as sy_fm
    // at 65 stands apart from the other SY rows at 49 to 52. kMachineCount and kMachineKinds have
    // to grow with it.
    return { {
        row ("an_kick", "AN-BD", MachineFamily::AN, anKickInfo(), &createAnKick, false),
        row ("an_snare", "AN-SD", MachineFamily::AN, anSnareInfo(), &createAnSnare, false),
        row ("an_tom", "AN-XT", MachineFamily::AN, anTomInfo(), &createAnTom, false),
        row ("an_hat", "AN-CH", MachineFamily::AN, anHatInfo(), &createAnHat, false),
        row ("an_clap", "AN-CP", MachineFamily::AN, anClapInfo(), &createAnClap, false),
        row ("an_metal", "AN-CY", MachineFamily::AN, anMetalInfo(), &createAnMetal, false),
        row ("fm_kick", "FM-BD", MachineFamily::FM, fmKickInfo(), &createFmKick, false),
        row ("fm_snare", "FM-SD", MachineFamily::FM, fmSnareInfo(), &createFmSnare, false),
        row ("fm_hat", "FM-HH", MachineFamily::FM, fmHatInfo(), &createFmHat, false),
        row ("fm_tom", "FM-XT", MachineFamily::FM, fmTomInfo(), &createFmTom, false),
        row ("fm_cym", "FM-CY", MachineFamily::FM, fmCymInfo(), &createFmCym, false),
        row ("fm_perc", "FM-PC", MachineFamily::FM, fmPercInfo(), &createFmPerc, false),
        row ("ut_sine", "UT-SN", MachineFamily::UT, utSineInfo(), &createUtSine, false),
        row ("ut_noise", "UT-NS", MachineFamily::UT, utNoiseInfo(), &createUtNoise, false),
        row ("ut_imp", "UT-IM", MachineFamily::UT, utImpInfo(), &createUtImp, false),
        row ("pm_bell", "PM-BL", MachineFamily::PM, pmBellInfo(), &createPmBell, false),
        row ("pm_clave", "PM-CL", MachineFamily::PM, pmClaveInfo(), &createPmClave, false),
        row ("pm_conga", "PM-CO", MachineFamily::PM, pmCongaInfo(), &createPmConga, false),
        row ("pm_shaker", "PM-MA", MachineFamily::PM, pmShakerInfo(), &createPmShaker, false),
        row ("pm_rim", "PM-RS", MachineFamily::PM, pmRimInfo(), &createPmRim, false),
        row ("pm_tom", "PM-XT", MachineFamily::PM, pmTomInfo(), &createPmTom, false),
        row ("dx_kick", "DX-BD", MachineFamily::DX, dxKickInfo(), &createDxKick, false),
        row ("dx_snare", "DX-SD", MachineFamily::DX, dxSnareInfo(), &createDxSnare, false),
        row ("dx_tom", "DX-XT", MachineFamily::DX, dxTomInfo(), &createDxTom, false),
        row ("mo_drum", "MO-DR", MachineFamily::MO, moDrumInfo(), &createMoDrum, false),
        row ("mo_plate", "MO-PL", MachineFamily::MO, moPlateInfo(), &createMoPlate, false),
        row ("mt_hat", "MT-CH", MachineFamily::MT, mtHatInfo(), &createMtHat, false),
        row ("mt_open", "MT-OH", MachineFamily::MT, mtOpenInfo(), &createMtOpen, false),
        row ("mt_cym", "MT-CY", MachineFamily::MT, mtCymInfo(), &createMtCym, false),
        row ("hy_kick", "HY-BD", MachineFamily::HY, hyKickInfo(), &createHyKick, false),
        row ("hy_wood", "HY-WD", MachineFamily::HY, hyWoodInfo(), &createHyWood, false),
        row ("wg_stick", "WG-ST", MachineFamily::WG, wgStickInfo(), &createWgStick, false),
        row ("wg_tube", "WG-TU", MachineFamily::WG, wgTubeInfo(), &createWgTube, false),
        row ("gr_shake", "GR-SH", MachineFamily::GR, grShakeInfo(), &createGrShake, false),
        row ("gr_tamb", "GR-TA", MachineFamily::GR, grTambInfo(), &createGrTamb, false),
        row ("co_snare", "CO-SD", MachineFamily::CO, coSnareInfo(), &createCoSnare, false),
        row ("co_buzz", "CO-BZ", MachineFamily::CO, coBuzzInfo(), &createCoBuzz, false),
        row ("fr_cuica", "FR-CU", MachineFamily::FR, frCuicaInfo(), &createFrCuica, false),
        row ("fr_bowl", "FR-BW", MachineFamily::FR, frBowlInfo(), &createFrBowl, false),
        row ("ec_room", "EC-RM", MachineFamily::EC, ecRoomInfo(), &createEcRoom, false),
        row ("ec_rattle", "EC-RT", MachineFamily::EC, ecRattleInfo(), &createEcRattle, false),
        row ("rm_play", "SP-PLAY", MachineFamily::SP, rmPlayInfo(), &createRmPlay, false),
        row ("rm_loop", "SP-LOOP", MachineFamily::SP, rmLoopInfo(), &createRmLoop, false),
        row ("rm_rec", "SP-REC", MachineFamily::SP, rmRecInfo(), &createRmRec, true),
        row ("rm_bank", "SP-BANK", MachineFamily::SP, rmBankInfo(), &createRmBank, false),
        row ("rm_wave", "SP-WAVE", MachineFamily::SP, rmWaveInfo(), &createRmWave, false),
        row ("nb_comb", "NB-CB", MachineFamily::NB, nbCombInfo(), &createNbComb, true),
        row ("nb_ring", "NB-RM", MachineFamily::NB, nbRingInfo(), &createNbRing, true),
        row ("nb_comp", "NB-CP", MachineFamily::NB, nbCompInfo(), &createNbComp, true),
        row ("sy_chord", "SY-CD", MachineFamily::SY, syChordInfo(), &createSyChord, false),
        row ("sy_chip", "SY-8B", MachineFamily::SY, syChipInfo(), &createSyChip, false),
        row ("sy_mono", "SY-MO", MachineFamily::SY, syMonoInfo(), &createSyMono, false),
        row ("sy_duo", "SY-DU", MachineFamily::SY, syDuoInfo(), &createSyDuo, false),
        row ("nb_ladder", "NB-LD", MachineFamily::NB, nbLadderInfo(), &createNbLadder, true),
        row ("nb_svf", "NB-SV", MachineFamily::NB, nbSvfInfo(), &createNbSvf, true),
        row ("nb_dist", "NB-DS", MachineFamily::NB, nbDistInfo(), &createNbDist, true),
        row ("nb_chorus", "NB-CH", MachineFamily::NB, nbChorusInfo(), &createNbChorus, true),
        row ("in_tine", "IN-TINE", MachineFamily::IN, inTineInfo(), &createInTine, false),
        row ("in_pan", "IN-PAN", MachineFamily::IN, inPanInfo(), &createInPan, false),
        row ("in_cord", "IN-CORD", MachineFamily::IN, inCordInfo(), &createInCord, false),
        row ("va_kick", "VA-BD", MachineFamily::VA, vaKickInfo(), &createVaKick, false),
        row ("va_snare", "VA-SD", MachineFamily::VA, vaSnareInfo(), &createVaSnare, false),
        row ("va_hat", "VA-HH", MachineFamily::VA, vaHatInfo(), &createVaHat, false),
        row ("va_clap", "VA-CP", MachineFamily::VA, vaClapInfo(), &createVaClap, false),
        row ("va_bell", "VA-CB", MachineFamily::VA, vaBellInfo(), &createVaBell, false),
        row ("sy_fm", "SY-FM", MachineFamily::SY, syFmInfo(), &createSyFm, false),
    } };
}

const std::array<MachineDef, kMachineCount>& machineCatalogue()
{
    // Built on first use (thread-safe), so that static initialisers anywhere
    // in the program may already read it.
    static const std::array<MachineDef, kMachineCount> catalogue = buildMachineRegistry();
    return catalogue;
}

// Builds one list per track slot, where the position in the outer vector is the slot number 0 to
// 15. Ids are used in place of row indices, so the lists stay readable and do not depend on the
// row order.
static std::vector<std::vector<const char*>> buildTrackMachineLists()
{
    // These 20 ids are appended to the four last slots only.
    const std::vector<const char*> commonTail { "nb_comb", "nb_ring", "nb_comp", "sy_chord", "sy_chip", "sy_mono", "sy_duo", "nb_ladder", "nb_svf", "nb_dist", "nb_chorus", "in_tine", "in_pan", "in_cord", "va_kick", "va_snare", "va_hat", "va_clap", "va_bell", "sy_fm" };

    // Takes its list by value, so the temporary passed in can be extended and returned without
    // touching commonTail. The capture by reference is sound because the lambda is not used after
    // this function returns.
    auto withTail = [&commonTail] (std::vector<const char*> ids)
    {
        ids.insert (ids.end(), commonTail.begin(), commonTail.end());
        return ids;
    };

    // The order inside a list is the order machinesForTrack() reports. Slots 12 to 14 have 7 ids
    // of their own and end up with 27, slot 15 has 10 and ends up with 30.
    return {
        { "va_kick", "an_kick", "fm_kick", "dx_kick", "hy_kick", "mo_drum", "pm_conga" },
        { "va_snare", "an_snare", "fm_snare", "dx_snare", "co_snare", "pm_rim", "ec_room" },
        { "an_tom", "fm_tom", "dx_tom", "pm_tom", "wg_tube", "fr_cuica" },
        { "an_tom", "pm_tom", "mo_drum", "dx_tom", "ec_room", "fr_cuica" },
        { "an_tom", "fm_tom", "mo_drum", "pm_conga", "wg_tube", "dx_tom" },
        { "va_clap", "an_clap", "gr_tamb", "co_buzz", "ut_noise", "pm_shaker", "ec_rattle" },
        { "pm_clave", "pm_rim", "wg_stick", "hy_wood", "ut_imp" },
        { "va_bell", "pm_bell", "an_metal", "mt_cym", "fr_bowl", "mo_plate" },
        { "va_hat", "an_hat", "fm_hat", "mt_hat", "gr_shake", "pm_shaker", "ec_rattle" },
        { "va_hat", "mt_open", "fm_hat", "an_hat", "gr_tamb", "gr_shake" },
        { "fm_cym", "mt_cym", "mo_plate", "fr_bowl", "an_metal" },
        { "mt_cym", "fm_cym", "an_metal", "fr_bowl", "mt_open" },
        withTail ({ "ut_sine", "ut_imp", "pm_bell", "wg_stick", "gr_shake", "co_buzz", "rm_play" }),
        withTail ({ "fm_perc", "pm_clave", "hy_wood", "ec_rattle", "fr_cuica", "ut_noise", "rm_play" }),
        withTail ({ "mo_plate", "mt_hat", "co_snare", "wg_tube", "ec_room", "pm_shaker", "rm_loop" }),
        withTail ({ "fr_bowl", "ut_sine", "fm_perc", "hy_kick", "gr_tamb", "pm_tom", "rm_play", "rm_loop", "rm_bank", "rm_wave" }),
    };
}

// Builds the lists on the first call and hands out the same object afterwards, so references to it
// stay valid while the program runs.
const std::vector<std::vector<const char*>>& trackMachineLists()
{
    static const std::vector<std::vector<const char*>> lists = buildTrackMachineLists();
    return lists;
}

const std::vector<TrackCategory>& trackCategories()
{
    // The slots of all categories together cover 0 to 15 once each, which lets
    // trackCategoryOfTrack() stop at the first match. The last entry also serves as the answer for
    // a slot found nowhere, so a category added behind it would change that fallback.
    static const std::vector<TrackCategory> categories {
        { "KICK (BD)", { 0 } },
        { "SNARE (SD)", { 1 } },
        { "TOM (HT MT LT)", { 2, 3, 4 } },
        { "CLAP (CP)", { 5 } },
        { "RIM (RS)", { 6 } },
        { "BELL (CB)", { 7 } },
        { "HAT (CH)", { 8 } },
        { "OPEN HAT (OH)", { 9 } },
        { "RIDE (RD)", { 10 } },
        { "CRASH (CR)", { 11 } },
        { "PERC (P1-P4)", { 12, 13, 14, 15 } },
    };
    return categories;
}

int machineCount() noexcept
{
    return kMachineCount;
}

const MachineDef& machineDef (int i) noexcept
{
    // Clamping makes each int usable, so the returned reference is always to a real row. Callers
    // that must tell a reserved or negative index from a real one have to test the range first,
    // since 70 would quietly read row 65.
    return machineCatalogue()[(size_t) std::clamp (i, 0, kMachineCount - 1)];
}

// True for 66 to 127, the positions that are held free for later rows.
bool isReservedMachineIndex (int i) noexcept
{
    return i >= kMachineCount && i < kMachineIndexSlots;
}

juce::String machineId (int i)
{
    if (i >= 0 && i < kMachineCount)
        return machineDef (i).id;
    // The placeholder does not lead back: machineIndexForId() searches real rows only, so "rsv_70"
    // gives -1 there and not 70.
    if (isReservedMachineIndex (i))
        return "rsv_" + juce::String (i);
    return {};
}

// Compares row by row from the start, which costs up to 66 string comparisons per call.
int machineIndexForId (const juce::String& id)
{
    if (id.isEmpty())
        return -1;
    const auto& table = machineCatalogue();
    for (int i = 0; i < kMachineCount; ++i)
        if (id == table[(size_t) i].id)
            return i;
    return -1;
}

// The cast to unsigned turns a negative index into a very large number, so a single comparison
// rejects both ends. Without the test, machineDef() would clamp and answer for row 0 or row 65.
bool isInputMachine (int i) noexcept
{
    return (unsigned int) i < (unsigned int) kMachineCount && machineDef (i).isInput;
}

// The recorder shares the SP family but has isInput set, so the last condition leaves it out. What
// remains is rm_play, rm_loop, rm_bank and rm_wave.
bool isSamplePlayerMachine (int i) noexcept
{
    return (unsigned int) i < (unsigned int) kMachineCount
        && machineDef (i).family == MachineFamily::SP
        && !machineDef (i).isInput;
}

juce::String machineCode (int i)
{
    if ((unsigned int) i < (unsigned int) kMachineCount)
        return machineDef (i).code;
    // Reached only for indices without a row. The number shown counts from 1, so index 66 reads
    // "(libre 67)", and a negative index fails this test too because of the cast.
    if ((unsigned int) i < (unsigned int) kMachineIndexSlots)
        return "(libre " + juce::String (i + 1) + ")";
    return {};
}

const char* machineKindName (int i) noexcept
{
    // A reserved index, or none at all, has no kind.
    if (i < 0 || i >= kMachineCount)
        return "";
    // Goes through the row's id and not straight to kMachineKinds[i], which keeps the words right
    // even if the two tables differ in order.
    const char* id = machineDef (i).id;
    for (const auto& entry : kMachineKinds)
        if (std::strcmp (entry.id, id) == 0)
            return entry.kind;
    return "";
}

juce::StringArray primaryMachineChoiceNames()
{
    juce::StringArray names;
    // The bound 12 takes rows 0 to 11, which are the AN and FM families. It relies on the fixed
    // row order.
    for (int i = 0; i < 12; ++i)
        names.add (machineDef (i).code);
    return names;
}

juce::StringArray allMachineCodes()
{
    juce::StringArray names;
    // Walks real rows only and does not look at the hidden field, so reserved positions are absent
    // and each text sits at its row index.
    for (const auto& def : machineCatalogue())
        names.add (def.code);
    return names;
}

juce::StringArray machineChoiceNames()
{
    // The leading entry shifts everything by one: choice 0 is "(auto)" and choice n stands for
    // machine index n - 1, so an_kick is choice 1. Listing the reserved positions as well keeps
    // the number of choices constant when a row is added.
    juce::StringArray names { "(auto)" };
    for (int i = 0; i < kMachineIndexSlots; ++i)
        names.add (machineCode (i));
    return names;
}

int familyCount() noexcept
{
    return kFamilyCount;
}

// The parameter is unsigned, so a negative int passed by a caller arrives as a large value and
// gives "?".
const char* familyCode (unsigned int f) noexcept
{
    return f < (unsigned int) kFamilyCount ? kFamilyCodes[f] : "?";
}

// For callers that need a real code for any number: -1 gives "AN" and 40 gives "VA".
const char* familyCodeClamped (int f) noexcept
{
    return kFamilyCodes[std::clamp (f, 0, kFamilyCount - 1)];
}

// The shared membership test of the family queries. Counting, selecting and positioning all use
// it, so they agree on which rows exist. A number past the last family matches no row.
static bool inFamily (const MachineDef& def, int f) noexcept
{
    return f >= 0 && (int) def.family == f && def.hidden == 0;
}

int familyMachineCount (int f) noexcept
{
    const auto& table = machineCatalogue();
    return (int) std::count_if (table.begin(), table.end(), [f] (const MachineDef& def)
        { return inFamily (def, f); });
}

// Finds the n-th visible row of a family, counting from 0 in table order. The rows of a family
// need not be adjacent: family 15 (SY) has rows 49 to 52 and 65, so n = 4 gives 65.
int familyMachine (int f, int n) noexcept
{
    if (n < 0)
        return -1;
    const auto& table = machineCatalogue();
    for (int i = 0; i < kMachineCount; ++i)
        if (inFamily (table[(size_t) i], f) && n-- == 0)
            return i;
    return -1;
}

// The inverse of familyMachine() for visible rows: it counts the family's visible rows ahead of i.
// Row 53 (nb_ladder) has nb_comb, nb_ring and nb_comp before it and gives 3, and familyMachine
// (14, 3) leads back to 53.
int familyPosition (int i) noexcept
{
    if (i < 0 || i >= kMachineCount)
        return -1;
    const auto& table = machineCatalogue();
    const auto& def = table[(size_t) i];
    if (def.hidden != 0)
        return -1;
    int position = 0;
    for (int j = 0; j < i; ++j)
        if (inFamily (table[(size_t) j], (int) def.family))
            ++position;
    return position;
}

// Gives -1 when the family number is unknown or the family has no visible row.
int firstFamilyMachine (int f) noexcept
{
    return familyMachine (f, 0);
}

std::vector<int> machinesForTrack (int t)
{
    std::vector<int> result;
    // The limit 15 has to match the number of lists that buildTrackMachineLists() returns, since
    // the subscript below is unchecked.
    if (t < 0 || t > 15)
        return result;
    for (const char* id : trackMachineLists()[(size_t) t])
    {
        const int index = machineIndexForId (id);
        // An id without a row is dropped silently, so a typing error in the lists shows up as a
        // shorter result and not as an error. Hidden rows are kept here, unlike in
        // machinesForTrackCategory().
        if (index >= 0)
            result.push_back (index);
    }
    return result;
}

int trackCategoryCount() noexcept
{
    return (int) trackCategories().size();
}

const char* trackCategoryName (int c) noexcept
{
    if (c < 0 || c >= trackCategoryCount())
        return "";
    return trackCategories()[(size_t) c].name;
}

// Slot 3 is found in the third category and gives 2. A slot outside 0 to 15 gives the last
// category, so the result is always a valid category index.
int trackCategoryOfTrack (int t) noexcept
{
    const auto& categories = trackCategories();
    for (size_t c = 0; c < categories.size(); ++c)
        if (std::find (categories[c].slots.begin(), categories[c].slots.end(), t) != categories[c].slots.end())
            return (int) c;
    return (int) categories.size() - 1;
}

// Joins the lists of the category's slots in slot order and keeps the first occurrence of each
// machine. For the toms, slot 2 gives six machines, slot 3 adds mo_drum and ec_room, and slot 4
// adds pm_conga, so 18 entries shrink to 9.
std::vector<int> machinesForTrackCategory (int c)
{
    std::vector<int> result;
    if (c < 0 || c >= trackCategoryCount())
        return result;
    for (int slot : trackCategories()[(size_t) c].slots)
        for (int index : machinesForTrack (slot))
            if (machineDef (index).hidden == 0 && std::find (result.begin(), result.end(), index) == result.end())
                result.push_back (index);
    return result;
}

} // namespace veldo
