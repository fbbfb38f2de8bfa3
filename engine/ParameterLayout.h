#pragma once

#include "model/LockParam.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace veldo
{

/** Parameter counts of the tree: 16 tracks of 48, then 5 global, then 31
    master-effect parameters. */
constexpr int kParamTrackCount = 16;
constexpr int kParamsPerTrack = 48;
constexpr int kGlobalParamCount = 5;
constexpr int kMasterFxParamCount = 31;
constexpr int kParameterCount = kParamTrackCount * kParamsPerTrack + kGlobalParamCount + kMasterFxParamCount;

/** The whole parameter tree in creation order (the order hosts see).
    trackMachine is the catalogue index each track has asked for; every track's
    P1..P8 texts keep a reference to its entry, so it must outlive the tree.
    Message thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const std::array<std::atomic<int>, kParamTrackCount>& trackMachine);

//==============================================================================
// Identifiers and names. Track indices are 0-based, the texts 1-based. All of
// these are pure and may run on any thread (they allocate the returned text).

/** "s" + (track + 1) + "_". */
juce::String trackParamIdPrefix (int track);

juce::String trackParamIdMachine (int track);
juce::String trackParamIdMachineExt (int track);
juce::String trackParamIdDrive (int track);
juce::String trackParamIdFtype (int track);
juce::String trackParamIdFltw (int track);
juce::String trackParamIdFltp (int track);
juce::String trackParamIdCutoff (int track);
juce::String trackParamIdRes (int track);
juce::String trackParamIdLevel (int track);
juce::String trackParamIdPan (int track);
juce::String trackParamIdChoke (int track);
juce::String trackParamIdMute (int track);
juce::String trackParamIdScale (int track);
juce::String trackParamIdSkey (int track);
juce::String trackParamIdAmd (int track);
juce::String trackParamIdAmf (int track);
juce::String trackParamIdEqf (int track);
juce::String trackParamIdEqg (int track);
juce::String trackParamIdSrr (int track);
juce::String trackParamIdBit (int track);
juce::String trackParamIdTrns (int track);
juce::String trackParamIdEnva (int track);
juce::String trackParamIdEnvh (int track);
juce::String trackParamIdEnvd (int track);
juce::String trackParamIdEnvp (int track);
juce::String trackParamIdEnvt (int track);
juce::String trackParamIdRtrg (int track);
juce::String trackParamIdRtim (int track);
juce::String trackParamIdVol (int track);
juce::String trackParamIdDel (int track);
juce::String trackParamIdRev (int track);
juce::String trackParamIdLfos (int track);
juce::String trackParamIdLfod (int track);
juce::String trackParamIdOut (int track);
juce::String trackParamIdLfop (int track);
juce::String trackParamIdLfom (int track);
juce::String trackParamIdLfot (int track);
juce::String trackParamIdLfo1 (int track);
juce::String trackParamIdLfo2 (int track);
juce::String trackParamIdLfou (int track);

/** Machine parameter k (0..7) of a track: the prefix, "p" and k + 1. */
juce::String trackParamIdP (int track, int k);

/** The id of a lockable parameter (LockParam index); an index outside 0..33
    gives the prefix, "p" and index + 1, which names no parameter. */
juce::String trackParamId (int track, int lockParam);

/** Entry index of master-effect block 0 ECHO (8 entries), 1 REV (8), 2 EQ (7)
    or 3 DYN (8); null for any other block or index. */
const char* masterFxParamId (int block, int index) noexcept;

/** "ECHO", "REV", "EQ", "DYN"; the empty text for any other block. */
const char* masterFxBlockName (int block) noexcept;

/** The LockParam index that LFO destination dest (0..33) modulates. The track
    voice and the destination names share this one table. Outside 0..33 the
    destination is the default one, 0 (VOL). */
int lfoDestLockParam (int dest) noexcept;

/** The name of LFO destination dest ("VOL", "DIST", ... "SYN A".."SYN H",
    "RTRG", "RTIM"); outside 0..33 "VOL". */
const char* lfoDestName (int dest) noexcept;

/** "TRI", "SAW", "SQR", "LIN", "EXP", "RND" for 0..5, "?" otherwise. */
const char* lfoShapeName (int shape) noexcept;

/** The shape behind "lfo2" choice i: {2, 0, 1, 3, 4, 5}[i], 2 outside 0..5. */
int lfoShapeIndexMap (int i) noexcept;

/** "Off", "Chromatic", ... "Blues" for 0..10, "Off" for any other value. */
const char* scaleName (int scale) noexcept;

/** "C" .. "B" of the pitch class of note; negative notes wrap ("B" for -1). */
const char* keyName (int note) noexcept;

//==============================================================================
// Value texts: (real, unnormalised value, maximum length ignored) -> text.
// Pure; any thread, the audio thread included when a host asks there.
// A NaN value reads as 0, and no text shows a minus sign on a zero.

/** Retrig intervals in steps by "rtim" index 0..16 ("OFF", "1/8", ... "16"). */
extern const std::array<const char*, 17> kRetrigTimeNames;

/** 1 decimal + " dB"; |v| < 0.05 reads 0.0 dB. */
juce::String gainDbText (float value, int maximumLength = 0);
/** "-inf dB" at or below -60, otherwise as gainDbText. */
juce::String levelDbText (float value, int maximumLength = 0);
/** Below 100: 1 decimal, otherwise rounded; + " Hz". */
juce::String frequencyText (float value, int maximumLength = 0);
/** 2 decimals, no unit. */
juce::String twoDecimalsText (float value, int maximumLength = 0);
/** 2 decimals + " BPM". */
juce::String bpmText (float value, int maximumLength = 0);
/** 1 decimal + " %". */
juce::String percentText (float value, int maximumLength = 0);
/** "INF" at or above 16.5, otherwise rounded. */
juce::String retrigCountText (float value, int maximumLength = 0);
/** kRetrigTimeNames of the value rounded and clamped to 0..16. */
juce::String retrigTimeText (float value, int maximumLength = 0);
/** Milliseconds: from 1000 seconds with 2 decimals + " s"; below 100 1 decimal
    + " ms"; otherwise rounded + " ms". */
juce::String timeText (float value, int maximumLength = 0);
/** 2 decimals + " s". */
juce::String secondsText (float value, int maximumLength = 0);
/** 1 decimal + ":1". */
juce::String ratioText (float value, int maximumLength = 0);
/** "Q " + 2 decimals. */
juce::String qText (float value, int maximumLength = 0);
/** 32nds of a bar: "1/d" when the rounded count is 32 / d for d in 32..1,
    otherwise count + "/32". */
juce::String echoTimeText (float value, int maximumLength = 0);
/** "ON" at or above 0.5, else "OFF". */
juce::String onOffText (float value, int maximumLength = 0);
/** Rounded, no unit. */
juce::String integerText (float value, int maximumLength = 0);
/** "C" at the centre, else the rounded percentage + " L" or " R". */
juce::String panText (float value, int maximumLength = 0);

//==============================================================================
/** One track's references into the parameter tree, as the track voice reads
    them on the audio thread. Every pointer may be null; readers then use the
    fallback stated where they read. Plain record: copied into the track voice. */
struct TrackParamRefs
{
    /** The parameter tree's atomic holding a parameter's real (unnormalised) value. */
    using Raw = const std::atomic<float>*;

    std::array<Raw, 8> p {}; ///< p1 .. p8
    Raw drive = nullptr;
    Raw ftype = nullptr;
    Raw cutoff = nullptr;
    Raw res = nullptr;
    Raw level = nullptr;
    Raw pan = nullptr;
    Raw choke = nullptr;
    Raw mute = nullptr;
    Raw amd = nullptr;
    Raw amf = nullptr;
    Raw eqf = nullptr;
    Raw eqg = nullptr;
    Raw srr = nullptr;
    Raw bit = nullptr;
    Raw trns = nullptr;
    Raw vol = nullptr;
    Raw del = nullptr;
    Raw rev = nullptr;
    Raw lfos = nullptr;
    Raw lfod = nullptr;
    Raw lfom = nullptr;
    Raw lfop = nullptr;
    Raw lfot = nullptr;
    Raw lfo1 = nullptr;
    Raw lfo2 = nullptr;
    Raw lfou = nullptr;
    Raw out = nullptr;
    Raw fltw = nullptr;
    Raw fltp = nullptr;
    Raw scale = nullptr;
    Raw skey = nullptr;
    Raw enva = nullptr;
    Raw envh = nullptr;
    Raw envd = nullptr;
    Raw envp = nullptr;
    Raw envt = nullptr;
    Raw rtrg = nullptr;
    Raw rtim = nullptr;

    /** Left empty by trackParamRefs; the processor points them at its LFO
        switch, FX switch and solo mask when it installs the record. */
    const std::atomic<bool>* lfoMode = nullptr;
    const std::atomic<bool>* fxMode = nullptr;
    const std::atomic<uint32_t>* soloMask = nullptr;

    /** The range of the parameter behind each LockParam, through which
        normalised lock values become real values. */
    std::array<const juce::NormalisableRange<float>*, kLockParamCount> lockRange {};
};

static_assert (std::is_trivially_copyable_v<TrackParamRefs>);

/** The value behind r, or fallback when r is null. Lock-free; any thread. */
inline float readRaw (TrackParamRefs::Raw r, float fallback) noexcept
{
    return r != nullptr ? r->load (std::memory_order_relaxed) : fallback;
}

/** Looks up track's parameters (0..15) in tree. The pointers stay valid for the
    life of the tree. Message thread. */
TrackParamRefs trackParamRefs (const juce::AudioProcessorValueTreeState& tree, int track);

} // namespace veldo
