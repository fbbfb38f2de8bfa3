#pragma once

#include "Machine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace veldo
{

/** The 18 machine families; the codes are stored data. */
enum class MachineFamily : uint32_t
{
    AN = 0,
    FM,
    UT,
    PM,
    DX,
    MO,
    MT,
    HY,
    WG,
    GR,
    CO,
    FR,
    EC,
    SP,
    NB,
    SY,
    IN,
    VA
};

/** One row of the machine catalogue. */
struct MachineDef
{
    const char* id = nullptr; ///< persistent identifier ("an_kick")
    const char* code = nullptr; ///< display code ("AN-BD")
    MachineFamily family = MachineFamily::AN;
    uint32_t hidden = 0; ///< nonzero hides the row from family and category lists
    MachineInfo info {}; ///< equal to what the row's voices return from getInfo
    MachineFactory factory = nullptr;
    bool isInput = false; ///< takes the previous track's signal, or feeds the recorder
};

/** A track category of the editor's machine menus: a name and its track slots. */
struct TrackCategory
{
    const char* name;
    std::vector<int> slots;
};

/** Number of catalogue rows and of machine index positions (rows plus reserved). */
constexpr int kMachineCount = 66;
constexpr int kMachineIndexSlots = 128;
constexpr int kFamilyCount = 18;

/** The whole table in row order, built on first use and read-only afterwards;
    safe to call from any thread and from static initialisation. */
const std::array<MachineDef, kMachineCount>& machineCatalogue();

/** The 16 per-track lists of suited machine ids. */
const std::vector<std::vector<const char*>>& trackMachineLists();

/** The eleven track categories. */
const std::vector<TrackCategory>& trackCategories();

/** (machine id, kind word) in catalogue order. */
struct MachineKind
{
    const char* id;
    const char* kind;
};
extern const std::array<MachineKind, kMachineCount> kMachineKinds;

int machineCount() noexcept;
/** Row i; i < 0 gives row 0, i > 65 the last row. */
const MachineDef& machineDef (int i) noexcept;
bool isReservedMachineIndex (int i) noexcept;
/** The row's id, "rsv_<i>" for reserved indices, empty otherwise. */
juce::String machineId (int i);
/** Index of the first row whose id equals id exactly; -1 when none or empty. */
int machineIndexForId (const juce::String& id);
bool isInputMachine (int i) noexcept;
bool isSamplePlayerMachine (int i) noexcept;
/** The row's code, "(libre <i+1>)" for reserved indices, empty otherwise. */
juce::String machineCode (int i);
/** The kind word of row i; empty outside 0..65 (reserved indices have none). */
const char* machineKindName (int i) noexcept;
juce::StringArray primaryMachineChoiceNames();
juce::StringArray allMachineCodes();
/** "(auto)" then the code of every index 0..127: 129 texts. */
juce::StringArray machineChoiceNames();

int familyCount() noexcept;
/** Two-letter code for 0..17, "?" otherwise. */
const char* familyCode (unsigned int f) noexcept;
const char* familyCodeClamped (int f) noexcept;
int familyMachineCount (int f) noexcept;
int familyMachine (int f, int n) noexcept;
int familyPosition (int i) noexcept;
int firstFamilyMachine (int f) noexcept;
std::vector<int> machinesForTrack (int t);

int trackCategoryCount() noexcept;
const char* trackCategoryName (int c) noexcept;
int trackCategoryOfTrack (int t) noexcept;
std::vector<int> machinesForTrackCategory (int c);

} // namespace veldo
