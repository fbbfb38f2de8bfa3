#pragma once

#include "engine/AudioRoad.h"
#include "engine/LinkSession.h"
#include "engine/MasterFx.h"
#include "engine/ParameterLayout.h"
#include "engine/PatternLink.h"
#include "engine/PatternSnapshot.h"
#include "engine/ProcessorMailboxes.h"
#include "engine/Project.h"
#include "engine/RenderTargets.h"
#include "engine/ServiceSignal.h"
#include "engine/StepSequencer.h"
#include "engine/TakeRecorder.h"
#include "engine/VoiceEngine.h"
#include "model/Clipboard.h"
#include "model/KnobBinding.h"
#include "model/KnobPickup.h"
#include "model/MidiProfiles.h"
#include "model/Pattern.h"
#include "model/PresetLibrary.h"
#include "model/SampleSlot.h"
#include "model/Song.h"
#include "model/StateHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

/** The play head that stands in for the host's while an Ableton Link session
    drives the transport: tempo and quarter-note position, playing or not.
    Audio thread only. */
class TeteLink : public juce::AudioPlayHead
{
public:
    /** Always a position: bpm and ppq position, the playing flag while playing;
        no time signature, no time in samples or seconds, no bar start, no loop. */
    juce::Optional<PositionInfo> getPosition() const override;

    bool playing = false;
    double ppqPosition = 0.0;
    double bpm = 120.0;
    bool waitingForStart = false;
    bool started = false;
    double startBeat = 0.0;
};

//==============================================================================
/** The one audio processor of both deliverables and the root of the instrument:
    it owns the parameter tree, the voice engine, the sequencer, the master
    effects, the take recorders, the audio road, the mailboxes and the project
    (veldo::Project), and offers the panel the project's operations.

    Threads:
    - message thread: construction, destruction, createEditor, the 25 ms timer
      and everything it calls, the panel's operations, and the service pass
      while the service thread does not run;
    - audio thread: processBlock (no lock, no allocation, no freeing);
      prepareToPlay, releaseResources and reset come from the host while no
      block runs;
    - service thread "VELDO service machines": the service pass only, which
      builds the machine pairs tracks ask for and frees retired pairs and
      pattern copies.
    Members shared between threads are atomics; the others say which thread
    owns them. Members the panel reads and writes directly are public. */
class VeldoAudioProcessor : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::Timer
{
public:
    /** What the editor implements so that the processor can hand it learned
        MIDI control presses and knob moves (see ExecuteurMidi.h). */
    struct ExecuteurMidi;

    /** The service thread: service passes until it is asked to exit. */
    struct Servant : public juce::Thread
    {
        explicit Servant (VeldoAudioProcessor& owner);
        /** Stops the thread (see stopServiceThread) before the thread object goes. */
        ~Servant() override;
        void run() override;

        VeldoAudioProcessor* processor;
    };

    static constexpr int trackCount = 16;
    /** A track index 0..15. */
    static constexpr bool isTrack (int track) noexcept { return track >= 0 && track < trackCount; }
    static constexpr int takeRecorderCount = 4;
    /** Shortest work buffer: blocks up to this length always render. */
    static constexpr int minimumWorkBufferLength = 8192;
    /** Master gain at or below which the output is silent, dB. */
    static constexpr float masterGainFloorDb = -60.0f;
    /** Limiter ceiling, -0.5 dBFS. */
    static constexpr float limiterCeiling = 0.94406f;

    VeldoAudioProcessor();
    ~VeldoAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Keeps the tracks' requested machines in step with their "machine" and
        "machine_ext" parameters. Any thread (host automation included);
        writes atomics only. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The 25 ms timer: the service pass while the service thread does not
        run, the timer tasks, then change tracking. Message thread. */
    void timerCallback() override;

    //==============================================================================
    // Service work

    /** One service pass on the calling thread: frees retired pairs and pattern
        copies, then builds the pair of every track whose requested machine
        differs from the one it plays (or that must be rebuilt). Not while the
        service thread runs. */
    void serviceMachinesNow();

    /** serviceMachinesNow, then runTimerTasks (the offline export, once after
        loading its state). Message thread. */
    void serviceAndRefresh();

    /** on: remembers it and starts the service thread; off: remembers it and
        stops the thread, so that the timer does the service work on the
        message thread. Message thread. */
    void setServiceThreadEnabled (bool on);

    /** The service thread exists and runs. Any thread. */
    bool isServiceThreadRunning() const;

    /** A private instance that renders offline (the WAV export): its timer
        stops (the render runs the timer work itself), and it opens no pattern
        link, links no MIDI device to a profile and writes no learn or
        shortcut file, so nothing outside it sees it or steers it. Message
        thread, before its state is set. */
    void setOfflineRender (bool on);
    bool isOfflineRender() const noexcept { return offlineRender; }

    /** Wakes the service thread for a pass. Any thread, the audio thread
        included (it neither locks nor allocates). */
    void postServiceWork() noexcept;

    /** Gives the machine parameters of every track whose new pair the
        service thread built their defaults, notifying the host. Message
        thread (the timer). */
    void applyDueParamResets();

    /** Service passes run so far, on any thread (an observer for tests). */
    std::atomic<int> servicePassCount { 0 };

    /** The message-thread work of one timer tick, in its fixed order. */
    void runTimerTasks();

    //==============================================================================
    // Observers

    /** Packed step position of a track for the panel: (pattern tag + 2) x 256 +
        step, -1 when the track shows no step. Audio thread only (it reads the
        sequencer's snapshots); the message thread reads ledStep instead. */
    int trackStepPosition (int track) const noexcept;

    /** The 31 master-effect values of the parameter tree; a missing or
        non-finite value gives its fallback. Any thread. */
    void readMasterFxParams (veldo::MasterFxParams& params) const noexcept;

    //==============================================================================
    // Engine and parameter tree

    /** Every mailbox between the message, audio and service threads, with
        its writer and reader; the members below of the same names refer to
        its fields. */
    veldo::ProcessorMailboxes mailboxes;

    /** The project: patterns, song, clipboard, history, sample slots,
        bindings, control names and shortcuts, behind one lock, with the one
        edit path of a pattern. The members below of the same names refer to
        its fields. Message thread (see veldo::Project). */
    veldo::Project project;

    /** Catalogue index each track asks for. Written by the message thread and
        parameterChanged, read by the service pass. Declared before the tree,
        whose machine-parameter texts keep a reference to it. */
    std::array<std::atomic<int>, trackCount> trackMachine {};

    juce::AudioProcessorValueTreeState parameterTree;

    /** Last rounded values of each track's "machine" and "machine_ext". */
    std::array<std::atomic<int>, trackCount> machineParamValue {};
    std::array<std::atomic<int>, trackCount> machineExtParamValue {};

    veldo::VoiceEngine voiceEngine;
    veldo::StepSequencer sequencer;

    /** Guards the sample slots; never taken on the audio thread, never held
        while the service thread is stopped. */
    std::mutex& sampleLock = project.slotLock;
    /** The project's lock: guards every edit and whole-state reading and
        writing; taken before sampleLock. */
    std::recursive_mutex& stateLock = project.lock;

    /** Requests to the service pass (see ProcessorMailboxes). */
    std::array<std::atomic<bool>, trackCount>& rebuildPair = mailboxes.rebuildPair;
    std::array<std::atomic<bool>, trackCount>& resetParamsOnRebuild = mailboxes.resetParamsOnRebuild;
    std::array<std::atomic<bool>, trackCount>& paramResetDue = mailboxes.paramResetDue;

    bool patternPushRetry = false; ///< message thread only

    /** Triggers carry their steps, slides and pattern-track values. */
    std::atomic<bool> extendedMode { true };
    /** Track LFOs on. Read by every track voice. */
    std::atomic<bool> lfoMode { true };
    /** Master effects (and the tracks' sends) on. */
    std::atomic<bool> fxMode { true };
    /** Bit t: track t soloed. Read by every track voice. */
    std::atomic<uint32_t> soloMask { 0 };

    veldo::MasterFx masterFx; ///< audio thread only after prepare

    /** The project's patterns, held in place. Message thread only: the audio
        thread plays the sequencer's copies. */
    std::array<veldo::Pattern, veldo::kPatternCount>& patternBank = project.patterns;

    //==============================================================================
    // Pattern selection, Link and panel view

    int currentPattern = 0; ///< message thread only
    int pendingPattern = -1; ///< message thread only
    bool patternChanged = false; ///< message thread only
    std::vector<int> chain; ///< message thread only
    int chainPosition = 0; ///< message thread only
    bool suppressPatternLinkSend = false; ///< message thread only
    int keptPatternOnReload = -1; ///< message thread only

    std::atomic<int> patternChangeMode { 0 };
    std::atomic<bool> patternLinkEnabled { false };
    std::atomic<bool> abletonLinkEnabled { false };

    /** The Link play head; audio thread only. */
    TeteLink linkPlayHead;
    /** Session tempo of the last Link capture; the audio thread writes it. */
    std::atomic<double> sessionTempo { 0.0 };
    /** A Link capture was valid in the last block; the audio thread writes it. */
    std::atomic<bool> linkRunning { false };
    int linkGraceTicks = 0; ///< message thread only
    double lastSyncedBpm = 0.0; ///< message thread only
    float patternLinkBpm = -1.0f; ///< message thread only

    /** The panel's view, written by the editor. */
    std::atomic<int> selectedTrack { 0 };
    std::atomic<int> shownPage { 0 };
    std::atomic<int> synthPage { 0 };
    std::atomic<int> masterFxPage { -1 }; ///< master-effect page on the data knobs, -1 none
    std::atomic<bool> rtimShown { false };
    std::atomic<bool> globalPageShown { false };

    /** Panel state of the bank, the grid and the random commands, and what
        the panel shows of the last kit file and the last MIDI auto-link. */
    std::atomic<int> bankIndex { 0 }; ///< pattern bank A..H shown on the step keys, 0..7
    std::atomic<bool> bankPickOn { false }; ///< the step keys pick patterns of the bank
    std::atomic<bool> gridEdit { false }; ///< GRID EDIT; false = LIVE PLAY
    std::atomic<bool> clearInsteadOfRandom { false }; ///< the random commands clear instead
    juce::File lastKitFile; ///< the kit file saved or loaded last; message thread
    juce::String midiLinkMessage; ///< the last MIDI auto-link; message thread

    //==============================================================================
    // MIDI, panel input and learn mailboxes

    std::atomic<bool> padMode { false };
    std::atomic<bool> keyMode { false };
    std::atomic<bool> muteMode { false };
    std::atomic<bool> padSelectsPattern { false };

    // The pad, keyboard, MIDI-input and learn mailboxes (see
    // ProcessorMailboxes for each one's writer and reader).
    std::atomic<uint32_t>& padPlayMask = mailboxes.padPlayMask;
    std::atomic<uint32_t>& padPreviewMask = mailboxes.padPreviewMask;

    static constexpr uint32_t keyboardRingSize = veldo::ProcessorMailboxes::keyboardRingSize;
    std::array<std::atomic<uint32_t>, keyboardRingSize>& keyboardRing = mailboxes.keyboardRing;
    std::atomic<uint32_t>& keyboardRingWrite = mailboxes.keyboardRingWrite;
    std::atomic<uint32_t>& keyboardRingRead = mailboxes.keyboardRingRead;

    std::atomic<uint32_t>& muteByMidi = mailboxes.muteByMidi;
    std::atomic<bool> padBaseLearn { false };
    std::atomic<int> padBase { -1 };
    std::atomic<uint32_t>& padStepMask = mailboxes.padStepMask;
    std::atomic<int>& padPattern = mailboxes.padPattern;
    std::array<std::atomic<int>, trackCount>& padVelocity = mailboxes.padVelocity;

    std::array<std::atomic<int>, 8>& knobCc = project.knobCc;
    std::atomic<int> knobLearn { -1 };
    std::array<std::atomic<int>, 8>& knobMailbox = mailboxes.knobMailbox;
    std::array<std::atomic<int>, 128>& noteCommand = project.noteCommand;
    std::array<std::atomic<int>, 128>& ccCommand = project.ccCommand;
    /** Control waiting for a MIDI note or CC (index in controlNames), -1 none. */
    std::atomic<int> learnTarget { -1 };
    /** Taken by commitMidiLearn. */
    std::atomic<int>& learnCapture = mailboxes.learnCapture;

    using LearnEvent = veldo::ProcessorMailboxes::LearnEvent;
    static constexpr int learnQueueSize = veldo::ProcessorMailboxes::learnQueueSize;
    juce::AbstractFifo& learnQueue = mailboxes.learnEvents.fifo;
    std::array<LearnEvent, learnQueueSize>& learnQueueEvents = mailboxes.learnEvents.items;

    /** The editor's receiver of learned controls while an editor lives; the
        editor sets it in its constructor and clears it in its destructor.
        Message thread only. */
    ExecuteurMidi* midiExecutor = nullptr;
    bool midiLearnMode = false; ///< message thread only
    /** Text of the last learn result; the editor shows it when
        learnStatusCount changes. Message thread only. */
    juce::String learnStatus;
    int learnStatusCount = 0;
    /** What the learn status calls the control being learned. */
    juce::String learnCaption;

    std::atomic<bool> recordArmed { false };
    /** The last hit recorded on each track; the hits travel in
        mailboxes.recordedHits. */
    std::array<std::atomic<int>, trackCount>& recordedHits = mailboxes.lastRecordedHit;
    std::array<std::atomic<int>, trackCount>& keyPitchParam = mailboxes.keyPitchParam;
    std::array<std::atomic<float>, trackCount>& keyPitchValue = mailboxes.keyPitchValue;

    /** Step shown by each track's light (packed step position, -1 none). */
    std::array<std::atomic<int>, trackCount>& ledStep = mailboxes.ledStep;

    /** Key codes of the 16 track keys (Q S D F G H J K A Z E R T Y U I). */
    std::array<int, trackCount>& trackKeys = project.trackKeys;

    std::atomic<int> trackNoteLearn { -1 };
    std::atomic<int> reloadLearn { 0 };
    std::atomic<int> reloadNote { -1 };
    std::atomic<int> reloadRequests { 0 };
    int reloadKey = 0; ///< message thread only
    int reloadCount = 0; ///< message thread only
    int reloadScope = 0; ///< message thread only
    std::atomic<bool> allTracksMode { false };

    /** Counts every stop of the own transport; the audio thread fades
        sustaining voices when it changes. */
    std::atomic<int> transportStopCount { 0 };
    std::atomic<bool> mappingDirty { false };

    //==============================================================================
    // Takes

    std::array<veldo::TakeRecorder, takeRecorderCount> takeRecorders;
    /** The four take buffers are sized; no recording starts before. */
    std::atomic<bool> takeBuffersAllocated { false };
    /** Catalogue index of "rm_rec". */
    int recorderMachineIndex = -1;

    //==============================================================================
    // Identity

    /** Six lowercase hexadecimal digits, random per processor. */
    juce::String instanceId;
    juce::Random random;

    bool editorReopened = false; ///< message thread only

    //==============================================================================
    // Pattern selection, queue and chain (VeldoAudioProcessorPatterns.cpp);
    // step, page and track commands, locks, overrides and knob pages

    /** The end of the edit path (Project::publishEdit): publishes the
        current pattern (and re-queues a pending one) so that an edit is heard
        at the next block, and counts the edit (projectEditCount). */
    void syncPatternToSequencer();
    /** The edit path of a pattern (Project::editPattern): settles a pending
        pattern the sequencer has taken, hands pattern (0..127, any other
        value the current one) to change under the project's lock, then
        publishes and counts the edit (only when a change returning a bool
        returns true). Every editing command goes through it.
        Message thread. */
    template <typename Change>
    auto editPattern (int pattern, Change&& change)
    {
        return project.editPattern (pattern, std::forward<Change> (change));
    }

    /** Chooses pattern index (clamped to 0..127): at once, or, in mode 1
        while the sequencer runs, at the end of the playing pattern. Ends a
        chain. */
    void selectPattern (int index);
    /** -2: the pending pattern when one is pending, else the current one; an
        index outside 0..127 gives the current pattern. */
    int resolvePatternIndex (int index);
    /** 0: a choice takes effect at once (a pending one is applied now);
        1: while running, a choice waits for the end of the playing pattern. */
    void setPatternChangeMode (int mode);
    /** Settles a pending pattern: withdrawn from the sequencer, or made
        current when the sequencer had already taken it. */
    void commitPendingPattern();
    /** Appends to the chain (which starts with the current pattern):
        "CHAIN A01 A03 ..." or "CHAIN FULL". */
    juce::String appendToChain (int pattern);
    /** Makes a pending pattern current once the sequencer no longer holds it
        queued (it switched, or it stopped and emptied its mailbox). */
    void applyPendingPatternIfStopped();
    /** Hands a copy of the current pattern to the sequencer's "now" mailbox
        when it is empty and 3 recycle slots are free; else patternPushRetry. */
    void pushCurrentPatternToSequencer();
    /** Queues a copy of pattern index (0..127) to follow the playing one. */
    void queuePattern (int index);
    /** The timer's chain step: follows the sequencer along the chain and
        queues the next different entry. */
    void advanceChain();

    static constexpr int maxChainLength = 64;

    /** currentPattern clamped to 0..127. */
    int currentPatternIndex() const noexcept;
    /** index when 0..127, else the current pattern. */
    int patternIndexOrCurrent (int index) const noexcept;
    /** The step that key (0..15) shows: shownPage x 16 + key, clamped 0..63. */
    int stepIndexOnPage (int key) const noexcept;
    /** The panel's blink phase: on during even sixteenths of the transport. */
    bool isBlinkPhaseOn() const noexcept;

    // Step, page and track commands (VeldoAudioProcessorCommands.cpp). Each
    // acts on the current pattern and returns its status text; an empty text
    // means refused without change. Track and step numbers are 0-based in,
    // 1-based in the texts. Message thread.

    /** Flips the step under key of the shown page (no publish). */
    void toggleStepOnPage (int track, int key, float velocity);
    /** Turns a step on (velocity >= 0 is stored, clamped to 0.01..1; the
        length grows to include it) or off (flags, ratchet, condition and
        locks cleared). Indices are clamped; no publish. */
    void setStep (int track, int step, bool on, float velocity);
    juce::String setStepAttribute (int track, int step, veldo::StepAttribute kind, int value);
    /** pages 1..4 on track 0..15 or every track (-1). */
    juce::String setPageCount (int track, int pages);
    juce::String setTrackLengthAndSpeed (int track, int length, int speed);
    juce::String selectPage (int page);
    juce::String addPages (int page);
    juce::String removeLastPage();
    juce::String shiftTrack (int track, int direction);
    juce::String applyEuclid (int track, int hits);
    juce::String setTrackDirection (int track, int direction);
    int getTrackDirection (int track) const;
    juce::String setTrackSpeed (int track, int speed);
    /** Page count (1..4) of a track of the current pattern. */
    int trackPageCount (int track) const;

    // Locks, overrides and knob pages (VeldoAudioProcessorLocks.cpp).
    // Message thread.

    /** What data knob (0..7) controls on the page shown. */
    veldo::KnobBinding getKnobBinding (int knob) const;
    /** Knob 8 of the track page shown is RTRG (the RTRG/RTIM switch applies). */
    bool isRetrigKnobShown() const;
    juce::String getKnobLabel (int knob) const;
    /** The parameter id behind knob for track; empty when none. */
    juce::String knobParamId (int knob, int track) const;
    /** The parameter a knob binding addresses on a track; empty when none. */
    static juce::String bindingParamId (const veldo::KnobBinding& binding, int track);
    juce::String knobParamIdForSelectedTrack (int knob) const;
    /** Each track's normalised value of the knob's parameter, -1 where none. */
    void readKnobValuesAllTracks (float out[16], int knob) const;
    bool takesPartInKnobMove (int knob, int track, const float values[16]) const;
    int countKnobMoveTracks (int knob, const float values[16]) const;
    /** Keeps a copy of the current pattern for one panel knob gesture. */
    void snapshotPatternForKnobMove();
    /** Adds delta to the knob's parameter on every track taking part and
        shifts that parameter's locks from the gesture's snapshot; records
        live locks while armed and playing. Returns the parameters moved. */
    int moveKnobOnSelectedTracks (int knob, const float before[16], float delta);
    /** The MIDI form of the move, with its own snapshot. */
    int setKnobValueOnSelectedTracks (int knob, float value);
    /** Lock on the step under key of the shown page: 0 done, 2 step full,
        3 bad argument. */
    int setStepLock (int track, int key, int lockId, float value);
    /** Lock on the step the track plays now while armed and playing: 0 done,
        1 not applicable, 2 step full, 4 step off. */
    int recordLiveLock (int track, int lockId, float value);
    juce::String clearParamLocks (int track, int knob, int step);
    juce::String randomiseLocks (int track, uint64_t stepMask, bool fx, bool clear);
    bool setPatternTrackValue (int track, int lockId, float value);
    bool clearPatternTrackValue (int track, int lockId);
    float getPatternTrackValue (int track, int lockId) const;

    /** Copy of the current pattern for the length of one knob gesture, and
        the pattern it was taken from. Message thread. */
    std::unique_ptr<veldo::Pattern> knobGestureSnapshot;
    int knobGesturePattern = -1;

private:
    void withdrawPendingPattern();
    bool isSongPlayingNow() const noexcept;
    /** Tells the linked instances of a selection, when the link is on. */
    void sendPatternLinkSelection (int index);
    /** Normalised value of a parameter id, -1 when it does not exist. */
    float normalisedParamValue (const juce::String& id) const;
    /** Shifts the knob's locks of track in pattern from snapshot by delta;
        true when a lock changed. */
    bool shiftLocksFromSnapshot (veldo::Pattern& pattern, const veldo::Pattern& snapshot, int track, int lockId, float delta);
    int moveKnobWithSnapshot (int knob, const float before[16], float delta, const veldo::Pattern* snapshot, int snapshotPattern);
    /** Publishes and counts a change already made (syncPatternToSequencer). */
    void publishAndRecordPatterns();

public:
    //==============================================================================
    // Song (VeldoAudioProcessorSong.cpp); transport, tempo and the links
    // (VeldoAudioProcessorTransport.cpp)

    /** The song; its on flag is song mode. Message thread. */
    veldo::SongTable& currentSong = project.song;
    veldo::SongTable& songClipboard = project.songClipboard;
    veldo::SongCursor songCursor {};

    /** Song playback (message thread). */
    bool songPlaying = false;
    bool songSeenRunning = false;
    bool songFinished = false;
    bool songNextQueued = false;
    /** The sequencer's pass counter already accounted for. */
    uint32_t songPassesSeen = 0;
    /** Start of the play the host-following step last queued after, -1 none. */
    double songFollowStart = -1.0;
    bool songPastEnd = false;

    /** Stores the rows and the row count, every field held to its range; the
        on flag stays. */
    void setSong (const veldo::SongTable& song);
    /** Song mode. Off while the song plays: the song's queued pattern is
        withdrawn and its tempo forgotten; the transport runs on. */
    void setSongMode (bool on);
    /** Starts the song at the cursor: "SONG ROW nn", "SONG IS EMPTY" or
        "SONG HAS NO PATTERN". */
    juce::String startSongAtCursor();
    /** Song mode on, cursor on row, then startSongAtCursor. */
    juce::String playSongFromRow (int row);
    /** Stops the song (and the own transport); when nothing plays, the cursor
        goes back to row 0. */
    void stopSongPlayback();
    int countSongPatternPlays() const;
    bool songFieldApplies (const veldo::SongRow& row, int rowIndex, int column) const;
    void adjustSongRowField (int row, int column, int delta);
    juce::String insertSongRow (int row);
    juce::String removeSongRow (int row);
    juce::String toggleSongRowTrackMute (int row, int track);
    juce::String copySong();
    juce::String clearSong();
    juce::String pasteSong();
    /** The host-following step: the play at position and the one after it. */
    bool locateSongPosition (double position, veldo::SongPlay& location, veldo::SongPlay& nextPlay) const;
    void syncSongToPosition();
    double patternLengthInSteps (int pattern, const veldo::SongRow& row) const;
    /** The overrides a publish of this pattern must carry: those of the song
        row that plays it while the song plays, so that editing the playing
        pattern keeps its row's mutes, length, offset and tempo; else none. */
    veldo::SongRowOverrides songOverridesForPublish (int pattern) const;
    void writeSongState (juce::ValueTree patterns);
    void readSongState (juce::ValueTree patterns);

    /** PLAY or STOP from the panel; in song mode the song's start text. */
    juce::String setPlaying (bool play);
    /** Tells the linked instances of a PLAY (with its pattern and tempo) or a
        STOP, unless host-driven or the pattern link is not open. */
    void broadcastTransport (bool playing, juce::int64 startNs);
    /** A plug-in host drives the transport. */
    bool isHostDriven() const noexcept;
    /** The shared host clock, in nanoseconds. Any thread. */
    static juce::int64 nowNanoseconds();
    /** Schedules the own transport's start 80 ms ahead when the pattern link
        is open and no host drives; returns the start, 0 when none. */
    juce::int64 schedulePatternLinkStart();
    /** Switches the pattern link; true when the link now is as asked. */
    bool setPatternLinkEnabled (bool on);
    void setAbletonLinkEnabled (bool on);
    /** Other instances announced in the link folder. */
    int countPatternLinkPeers() const;
    int linkPeerCount() const;
    /** The pattern link is made and open. */
    bool isPatternLinkOpen() const noexcept { return patternLink != nullptr && patternLink->isOpen(); }

    /** Replaces the Ableton Link session (tests hand in one over a fake).
        Message thread, while no block runs. */
    void useLinkSession (std::unique_ptr<veldo::LinkSession> session);

    /** The pattern link while the LINK switch is on. Message thread. */
    std::unique_ptr<veldo::PatternLink> patternLink;
    /** The Ableton Link session; only the standalone program has one. */
    std::unique_ptr<veldo::LinkSession> linkSession;
    /** Song mode as the pattern link's thread reads it. */
    std::atomic<bool> songModeShared { false };

    //==============================================================================
    // State document, restore and undo (VeldoAudioProcessorState.cpp,
    // VeldoAudioProcessorHistory.cpp)

    /** A kit load is applying its document: pending patterns are kept. */
    bool kitLoadInProgress = false; ///< message thread only

    /** After a change of the bindings: writes "MidiLearn.xml" when their text
        changed (the document is written when asked). Under stateLock. */
    void writeMappingState();
    /** Reads "mapping" into the processor; the user's learn and shortcut
        files win over the document's bindings. Under stateLock. */
    void readMappingState();
    /** Rewrites "patterns" of the live tree (the patterns, then the song). */
    void writePatternsState();
    /** Writes the project's parts of the state document (mapping, patterns,
        samples, bank) into state, a copy of the tree: no file, no change to
        the live tree or the project. Under stateLock. */
    void writeStateParts (juce::ValueTree state);
    /** The mapping part alone into state (see writeMappingState). */
    void writeMappingInto (juce::ValueTree state);
    /** The patterns part alone into state (see writePatternsState). */
    void writePatternsInto (juce::ValueTree state);
    /** Rebuilds the pattern bank and the song from "patterns". */
    void readPatternsState();

    /** Applies a document whose root the caller has tested: sanitised and
        completed copy, parameters, machine requests, mapping, patterns, song
        and samples. Never starts or stops the sequencer. Under stateLock. */
    void applyStateXml (const juce::XmlElement& document);
    /** Repairs non-finite numbers in every attribute of the tree: an
        attribute whose whole trimmed text reads as NaN or an infinity
        becomes "0"; names that merely begin with "nan" or "inf" stay. */
    static void sanitiseStateXml (juce::XmlElement& element);
    /** Adds what older documents lack: "machine_ext" ("(auto)") and the
        requested machine's defaults for missing p1..p8 of every track. */
    static void completeMachineParams (juce::XmlElement& document);
    /** Applies a parsed preset whole (0), as a kit (1) or its patterns (2),
        keeping the user's bindings; false only when the current state cannot
        be turned into a document for a partial load. */
    bool applyPresetXml (std::unique_ptr<juce::XmlElement> document, juce::File file, veldo::PresetLoadScope scope);
    /** A state block as a document: null when it is none or its text is
        not valid UTF-8 (which the XML reader would read past its end). */
    static std::unique_ptr<juce::XmlElement> readStateDocument (const juce::MemoryBlock& block);
    /** Reads a preset file and applies it (see applyPresetXml). */
    bool loadPresetFile (const juce::File& file, int scope);
    /** The track's eight machine parameters back to its requested machine's
        defaults, notifying the host. */
    void resetMachineParamsToDefaults (int track);
    /** Re-derives every track's requested machine from the parameter tree. */
    void refreshTrackMachines();

    /** 64-bit hash of what makes one preset differ from another: parameters,
        the current pattern, the song rows, track notes and keys, knob CCs and
        the sample files. Message thread; does not allocate. */
    uint64_t computeStateHash() const;
    /** Records an undo point when the state changed since the last one. */
    void pushHistorySnapshot();
    /** One undo point back (forward) and restores it; nothing at the end. */
    void undo();
    void redo();
    /** Applies a snapshot, keeping the pattern-change mode, the pattern link,
        song mode and (without a learn file) the MIDI bindings. */
    void restoreHistorySnapshot (const juce::MemoryBlock& snapshot);
    /** The timer's change tracking: modified flag, and an undo point 16
        quiet ticks (400 ms) after the last change. */
    void trackChanges();

    /** Edits through the edit path so far, whichever pattern they changed
        (the hash sees only the current one); the change tracking marks the
        project modified and makes an undo point for each run of them.
        Message thread; never saved. */
    uint64_t& projectEditCount = project.editCount;
    /** projectEditCount at the last timer check and at the last undo point. */
    uint64_t editCountSeen = 0;
    uint64_t editCountAtUndoPoint = 0;

    /** The hash seen by the last timer check. Message thread. */
    uint64_t currentStateHash = 0;
    /** The hash when the current preset was last loaded whole or saved. */
    uint64_t savedStateHash = 0;
    /** Hash of the last undo point pushed (or of the state after a restore). */
    uint64_t lastPushedHash = 0;
    /** The state differs from the loaded or saved preset. */
    bool presetModified = false;
    /** Timer ticks since the last change; -1 when no undo point is due. */
    int quietTicks = -1;
    veldo::StateHistory& history = project.history;

private:
    /** Above 0 while a document is applied: the readers must see the
        document's parts, so nothing writes the tree from the live project
        until they are done. */
    int stateApplyDepth = 0;
    /** The Ableton Link switch a document turned on (1) or off (0), for the
        session to follow once the document is applied; -1 none. */
    int abletonLinkToApply = -1;

public:
    //==============================================================================
    // MIDI routing, learn, profiles, knob pickup and shortcuts
    // (VeldoAudioProcessorMidi.cpp, VeldoAudioProcessorLearn.cpp)

    // (also VeldoAudioProcessorProfiles.cpp, VeldoAudioProcessorPickup.cpp,
    // VeldoAudioProcessorShortcuts.cpp)

    /** Most panel control names the bindings can refer to. */
    static constexpr int maxControlNames = 256;
    /** Panel control names, append-only, at most 256; an index stays valid for
        the life of the processor. Message thread. */
    juce::StringArray& controlNames = project.controlNames;
    /** Learned keyboard shortcuts: control name to key code. Message thread. */
    std::map<juce::String, int>& shortcuts = project.shortcuts;

    /** The MIDI binding tables and a copy of the shortcuts, as a value. */
    struct MidiMap
    {
        std::array<int, 128> noteCommand {};
        std::array<int, 128> ccCommand {};
        std::map<juce::String, int> shortcuts;
    };

    /** The two binding tables (atomic loads) and the shortcuts. Message thread. */
    MidiMap getMidiMap() const;
    /** Stores the 256 table entries and replaces the shortcuts, so that an
        undo restore or a preset load can keep them. Message thread. */
    void setMidiMap (const MidiMap& map);

    /** MIDI learn mode on or off; off cancels a pending learn target. */
    void setMidiLearnMode (bool on);
    /** Index of name in controlNames, appended when new and there is room; -1
        for an empty name or a full list. Message thread. */
    int controlIndex (const juce::String& name);
    /** One learned event for the control it names: to the editor when one is
        registered, else only "level" and "master" controllers act (through
        knob pickup). Message thread. */
    void dispatchLearnedCommand (const LearnEvent& event);

    // Timer steps (message thread), in the order the timer runs them.
    /** Turns each data knob whose mailbox holds a value. */
    void applyPendingKnobMidi();
    /** Writes hits recorded while playing into their pattern steps. */
    void applyRecordedHits();
    /** Selects the pattern of a MIDI pad, or toggles the pads' steps. */
    void applyPendingPadInput();
    /** Binds what the audio thread caught for the learn target. */
    void commitMidiLearn();
    /** Hands every queued learned event to dispatchLearnedCommand. */
    void drainLearnEvents();

    /** Makes control wait for the next MIDI note or CC; cancels the other
        learns. caption names it in the status (the upper-case name when empty). */
    void startMidiLearn (const juce::String& control, const juce::String& caption);
    void cancelMidiLearn();
    /** Name of the control waiting for a note or CC, empty when none. */
    juce::String getMidiLearnTarget() const;
    /** Unbinds every note and CC of a known control and rewrites the mapping. */
    void forgetMidiBindings (const juce::String& control);
    /** "NOTE n" for the lowest note bound to control, else "CC n" for the
        lowest CC, else empty. */
    juce::String midiLearnLabel (const juce::String& control) const;
    /** Data knob 0..7 turned by cc (-1 none; below -1 is -1, above 127 is 127). */
    void setKnobCc (int knob, int cc);
    /** "MidiLearn.xml" in the user folder. */
    static juce::File midiLearnFile();
    /** The learn document ("MIDILEARN"), or the profile form ("MIDIPROFIL",
        without keys, RELOAD key, profile name and pickup) when asProfile. */
    std::unique_ptr<juce::XmlElement> midiLearnToXml (bool asProfile) const;
    /** Reads "MidiLearn.xml" over the bindings when it exists and is one. */
    void loadMidiLearn();
    /** Writes "MidiLearn.xml" when the bindings' text changed (never a first
        file with the default bindings). */
    void saveMidiLearnIfChanged();
    /** Loads the file when it exists, else saves. */
    void initMidiLearn();

    /** The MIDI profile last loaded or saved; empty when none. */
    juce::String midiProfileName;
    /** The "MidiLearn.xml" text last written or read. */
    juce::String lastMidiLearnText;
    /** The learn text of the bindings the constructor set. */
    juce::String defaultMidiLearnText;

    /** The supplied profiles, then every "*.xml" in "MidiProfiles" in natural
        name order. */
    juce::Array<veldo::MidiProfileEntry> listMidiProfiles() const;
    /** Applies a supplied profile (exact name) or a profile file; false, with
        nothing changed, when there is none. A project that was not modified
        stays so and gets no undo point. */
    bool loadMidiProfile (const juce::String& name);
    /** Cancels the learns and takes the profile's knob CCs, bindings, track
        notes, pad base and RELOAD note; resets knob pickup. */
    void applyMidiProfileXml (const juce::XmlElement& profile);
    /** Saves the bindings as a profile named name for device (the first open
        input that is not a virtual port when empty). False for an empty or a
        supplied name, or when the file cannot be written. */
    bool saveMidiProfile (const juce::String& name, const juce::String& device);
    /** Moves a user profile into "MidiProfiles/.corbeille". */
    bool deleteMidiProfile (const juce::String& name);
    /** Auto-link (timer): the open inputs not yet seen load their best profile. */
    void linkMidiDevicesToProfiles();
    /** The same with the given list of open inputs. */
    void linkMidiDevicesToProfiles (const juce::StringArray& openInputs);
    /** The in-memory element of supplied profile index (0 or 1). */
    static std::unique_ptr<juce::XmlElement> makeSuppliedProfileXml (int index);
    static bool isVirtualMidiPort (const juce::String& name);
    /** "MidiProfiles" beside "MidiLearn.xml". */
    static juce::File midiProfilesFolder();
    /** Names of the open MIDI inputs, process-wide (held by the registry,
        StandaloneHooks): the standalone shell pushes them, readers copy them;
        always under openMidiInputNamesLock. */
    static juce::StringArray& openMidiInputNames();
    static juce::CriticalSection& openMidiInputNamesLock();
    /** Open inputs already offered to the auto-link. Message thread. */
    std::set<juce::String> seenMidiDevices;

    /** Knob pickup on (saved as "pickup" in "MidiLearn.xml"). Message thread. */
    bool pickupEnabled = true;
    /** 0..7 data knobs A..H, 8 level, 9 master. Message thread. */
    std::array<veldo::KnobPickup, 10> knobPickups {};
    /** What the panel shows about a refused knob or a MIDI link. */
    veldo::KnobReadout knobReadout;

    void setPickup (bool on);
    /** Whether knob 0..9 at midiValue may set a parameter at paramValue; a
        refusal posts the readout "label midi>param" (in 0..127). */
    bool pickupAllows (int knob, const juce::String& label, float midiValue, float paramValue);
    /** The value data knob 0..7 must catch on the selected track (the held
        step's lock, or the pattern's override when patternValue), -1 none. */
    float dataKnobTargetValue (int knob, int heldStep, bool patternValue);
    bool dataKnobPickup (int knob, float midiValue, int heldStep, bool patternValue);
    void syncDataKnobPickup (int knob, int heldStep, bool patternValue);
    /** Pickup of the "level" and "master" controls at controller value cc. */
    bool levelMasterPickup (const juce::String& control, int cc);
    void syncLevelMasterPickup (const juce::String& control);
    void setPickupLast (int knob, float midiValue);
    /** New readout; shortText (text when empty) is cut to 11 characters. */
    void postKnobReadout (const juce::String& text, const juce::String& shortText);

    /** Control waiting for a computer key, and what the confirmation calls it;
        both empty when none. Message thread. */
    juce::String pendingKeyCommand;
    juce::String pendingKeyCaption;

    /** Gives the pending command keyCode, unless the instrument keeps that key. */
    juce::String learnKeyForPendingCommand (int keyCode);
    int shortcutKeyFor (const juce::String& control) const;
    /** First control in map order with keyCode; keyCode 0 never matches. */
    juce::String shortcutCommandFor (int keyCode) const;
    void setShortcut (const juce::String& control, int keyCode);
    void removeShortcutsWithKey (int keyCode);
    void clearShortcuts();
    /** A track key or a key the panel handles itself (space, escape, return,
        the arrows, backspace, delete, tab). */
    bool isReservedKey (int keyCode) const;
    /** "Shortcuts.xml" in the user folder. */
    static juce::File shortcutsFile();
    void loadShortcuts();
    void saveShortcuts();

    //==============================================================================
    // Samples, track commands and takes (VeldoAudioProcessorSamples.cpp,
    // VeldoAudioProcessorTracks.cpp, VeldoAudioProcessorTakes.cpp)
    //
    // Message thread unless stated. Tracks are 0..15 and bank slots 0..47 in
    // every argument; the texts count from 1.

    static constexpr int bankSlotCount = 48;

    /** The 16 track slots and the 48 bank slots; sampleLock guards them. */
    std::array<veldo::SampleSlot, trackCount>& trackSlots = project.trackSlots;
    std::array<veldo::SampleSlot, bankSlotCount>& bankSlots = project.bankSlots;
    /** Text of the last sample or take operation; read it right after the
        call. Message thread. */
    juce::String sampleStatus;

    /** User folder / "Samples". */
    static juce::File samplesFolder();
    /** Reads a sound file into a new mono sample (see veldo::loadSampleData);
        null and an error text on failure. Any thread; touches no slot. */
    static std::shared_ptr<veldo::SampleData> loadSampleData (const juce::File& file, juce::String& error);
    /** A stored reference (full path, path relative to samplesFolder) as a
        file: the path, the relative path, else a file of the same name below
        samplesFolder (then *foundByName is true). foundByName may be null. */
    static juce::File resolveSampleReference (const juce::String& path, const juce::String& rel, bool* foundByName);

    /** The data of a track or bank slot loaded from this very file (same
        path, size and modification time), or null: slots share one decoded
        sample. */
    std::shared_ptr<veldo::SampleData> findLoadedSample (const juce::File& file) const;
    /** Loads file into the track's slot and reports it in sampleStatus; on
        failure the slot keeps its file, loses its data and the track plays
        its fallback. switchToPlayer makes a track that has no sample player
        an "rm_play" track. */
    bool assignTrackSample (int track, const juce::File& file, bool switchToPlayer);
    /** Empties the slot: "TRACK n: NO SAMPLE". */
    void clearTrackSample (int track);
    /** Stores data and file as given (no loading, no text). */
    void setTrackSample (int track, const juce::File& file, std::shared_ptr<veldo::SampleData> data);
    juce::File trackSampleFile (int track) const;
    std::shared_ptr<veldo::SampleData> trackSampleData (int track) const;
    /** The track's requested machine is a sample player. */
    bool trackUsesSampleMachine (int track) const;
    /** The short text of the track's sample: its name, "MISSING" or
        "NO SAMPLE" (a bank player: the two-digit slot number, a space, the
        name, "MISSING" or "EMPTY"); empty unless it plays a sample player. */
    juce::String trackSampleStatus (int track) const;
    /** The bank slot a "rm_bank" track plays (from its p4), -1 otherwise. */
    int bankSlotForTrack (int track) const;
    /** The bank slot's data for a bank player, else the track slot's. */
    std::shared_ptr<veldo::SampleData> sampleForTrack (int track) const;

    /** Loads file into a bank slot; a failure leaves the slot as it was. */
    bool assignBankSample (int slot, const juce::File& file);
    /** Empties a bank slot: "BANK nn: EMPTY". */
    void clearBankSample (int slot);
    juce::File bankSampleFile (int slot) const;
    std::shared_ptr<veldo::SampleData> bankSampleData (int slot) const;
    /** Rebuilds every "rm_bank" track so that it receives the bank again. */
    void markBankPlayersChanged();

    /** The state's "samples" part: file0..file15 always, rel<t> only for files
        inside samplesFolder. Takes stateLock, then sampleLock to copy. */
    void writeTrackSamplesToState();
    void writeTrackSamplesToState (juce::ValueTree state);
    /** Restores the track slots from "samples"; files already in their slot
        are not read again. */
    void readTrackSamplesFromState();
    /** The state's "bank" part, removed while every bank slot is empty. */
    void writeBankToState();
    void writeBankToState (juce::ValueTree state);
    void readBankFromState();

    /** Sets a parameter by id to value clamped to 0..1 (normalised) as one
        gesture, notifying the host; an unknown id does nothing. */
    void setParameterNormalised (const juce::String& id, float value);

    /** Index 0..7 of the track's machine parameter "pitch" when it counts in
        semitones or is exponential above 0; -1 otherwise. */
    int findPitchParam (int track) const;
    /** Transposes the pitch locks (and, when some on-step has none, the pitch
        override) of the track in the current pattern. message: "NOTES +2",
        "NOTES: NONE", "NOTES: LIMIT", or empty for an invalid request. */
    bool transposeNotes (int track, int semitones, juce::String* message);
    /** Transposes the track's pitch parameter, overrides and locks in all
        patterns: "T3 PITCH -1 ALL PATT". */
    juce::String transposeTrackAllPatterns (int track, int semitones);
    juce::String setTrackScale (int track, int scale);
    int getTrackScale (int track) const;
    juce::String setTrackKey (int track, int key);
    int getTrackKey (int track) const;
    juce::String setTrackEnvelope (int track, int target);
    int getTrackEnvelope (int track) const;
    /** A sample player other than "rm_wave" and "rm_rec": pitches read as notes. */
    bool showsNoteNames (int track) const;
    /** The MIDI note name a pitch value plays on a scaled sample track, else empty. */
    juce::String noteNameForPitch (int track, float value) const;
    /** Selects the track's machine through its "machine" and "machine_ext"
        parameters, notifying the host. */
    void setTrackMachine (int track, int machine);
    void setExtendedMode (bool on);
    void setLfoMode (bool on);
    void setFxMode (bool on);

    /** User folder / "Samples" / "Takes" / instanceId. */
    juce::File takesFolder() const;
    /** The track's take files in the takes folder, oldest first. */
    juce::Array<juce::File> takeFilesForTrack (int track) const;
    /** Loads the previous (direction < 0) or next take of the track; the
        position text ("TRACK 03: TAKE-03-2  2/5"), empty for a track
        outside 0..15. */
    juce::String stepTrackTake (int track, int direction);

    /** Takes collected per track; the next take of track t goes to file
        number (takeCounter[t] mod 8) + 1. Message thread. */
    std::array<int, trackCount> takeCounter {};
    /** Finished takes are written as take files; off, they stay in memory
        ("  NOT SAVED"). The offline export switches it off. Message thread. */
    bool writesTakeFiles = true;
    bool offlineRender = false; ///< see setOfflineRender

    //==============================================================================
    // Clipboard and sound files (VeldoAudioProcessorClipboard.cpp,
    // VeldoAudioProcessorSounds.cpp)
    //
    // Message thread only. Tracks are 0..15 in every argument; the texts
    // count from 1.

    using ClipKind = veldo::ClipKind;

    /** The one-item clipboard; starts empty and is never saved. */
    veldo::Clipboard& clipboard = project.clipboard;

    /** Copies an item into the clipboard; the status text ("TRACK 3 COPIED",
        "INVALID STEP", ...). A refused copy leaves the clipboard as it was. */
    juce::String copyToClipboard (ClipKind kind, int index);
    /** Pastes the clipboard's item of that kind onto index; the clipboard
        stays, so one copy pastes many times. Pasted steps never change the
        track's length. */
    juce::String pasteFromClipboard (ClipKind kind, int index);
    /** Puts an item back to its defaults (steps, a machine's parameters, a
        knob page's settings); the status text. */
    juce::String clearItem (ClipKind kind, int index);
    /** Drops every lock of a track, pattern, step or page, between two undo
        points: "CLR LK T3  (12 LOCKS)", "NO LOCKS ON T3". */
    juce::String clearLocks (ClipKind kind, int index);
    /** Copies a track, pattern, step or page onto the next one, keeping the
        user's clipboard: "PATTERN A03 DUPLICATED TO A04". */
    juce::String duplicateItem (ClipKind kind, int index);
    /** Requests machine (clamped to the catalogue) on the track through its
        "machine" and "machine_ext" parameters, notifying the host; raises no
        rebuild flag and does not compare with the current machine. */
    void applyTrackMachine (int track, int machine);

    /** User folder / "Sounds". */
    static juce::File soundsFolder();
    /** Writes the track's sound as soundsFolder / name + ".vosound" (the
        display code and the local time when name is empty), replacing a file
        of that name; the file, or an empty File on failure. */
    juce::File saveTrackSound (int track, const juce::String& name);
    /** Reads a sound file and applies it (see applySoundXml); *ok, when
        given, tells whether it was applied. */
    juce::String loadSoundFile (const juce::File& file, int track, bool* ok);
    /** Applies a "VELDO_SOUND" element to the track as a full-sound paste
        between two undo points, keeping the user's clipboard:
        "AN-BD LOADED ON TRACK 3  (28 SETTINGS)". A refused element changes
        nothing, not even the clipboard. */
    juce::String applySoundXml (const juce::XmlElement& sound, int track, bool* ok);
    /** Applies the entry's element, or reads its file when it has none. */
    juce::String loadSoundEntry (const veldo::SoundEntry& entry, int track, bool* ok);
    /** The user's sound files (kind 0 entries). Reads the folder. */
    static juce::Array<veldo::SoundEntry> listMySounds();
    /** The track sounds of every readable preset, favourites first (kind 1);
        an unreadable preset is skipped, logged and added to *warnings. */
    juce::Array<veldo::SoundEntry> listPresetSounds (juce::StringArray* warnings);
    /** The default sound of every machine (kind 2). */
    juce::Array<veldo::SoundEntry> listFactorySounds();
    /** Stable sort by family, then machine index. */
    static void sortSoundEntries (juce::Array<veldo::SoundEntry>& entries);
    /** Makes an entry one of the user's sound files, never overwriting one
        ("Kit - BD - AN-BD.vosound", then "... 2.vosound"); a file entry
        gives its own file; an empty File on failure. */
    static juce::File addSoundToMySounds (const veldo::SoundEntry& entry);
    /** The sound of track (0..15) of a preset document; none for a machine
        the catalogue lacks. *skip tells that the sound is an untouched
        default that no step plays. */
    std::unique_ptr<juce::XmlElement> extractTrackSound (const juce::XmlElement& preset, int track, bool* skip);
    /** The default sound of a catalogue machine; none for other indices. */
    std::unique_ptr<juce::XmlElement> defaultSoundForMachine (int machine);

    //==============================================================================
    // Preset library, quick track actions, RELOAD and factory content
    // (VeldoAudioProcessorLibrary.cpp, VeldoAudioProcessorQuick.cpp)

    /** False when the track's machine only processes the previous track's
        sound (an input machine outside the insert effects, the recorder): it
        has no sound of its own to randomise. */
    bool takesRandomSound (int track) const;

    /** The preset file the project was loaded from or saved to; empty when
        none. Message thread. */
    juce::File currentPresetFile;
    bool currentIsFavourite = false; ///< message thread only
    /** List positions of stepPresetInList: [0] whole and kit loads, [1]
        pattern loads. */
    std::atomic<int> presetStepPositions[2] {};

    /** Music folder / "Talvex Audio" / "VELDO". */
    static juce::File userFolder();
    /** The presets of the user folder in the user's order. */
    static juce::Array<juce::File> presetFiles();
    /** Moves the preset one place up (direction < 0) or down and writes the
        order file; false when it cannot move or the file is not written. */
    static bool movePresetInOrder (const juce::File& preset, int direction);
    static void renameInPresetOrder (const juce::File& oldFile, const juce::File& newFile);
    /** Loads the preset delta places away in list (wrapping) with scope. */
    bool stepPresetInList (veldo::PresetLoadScope scope, int delta, const juce::Array<juce::File>& list, bool* wrapped);
    /** A fresh project from the current one: default sounds, empty patterns,
        tempo and mapping kept, no current preset. */
    bool newPreset();
    /** Writes the state into file (backup of the old content first); the file
        becomes the current preset. */
    bool savePresetFile (const juce::File& file);
    /** Saves into the current preset, else as a new kit file; the file
        written or an empty File. */
    juce::File savePreset();
    /** Saves as user folder / "kit_YYYY-MM-DD_HHMMSS.xml" (numbered when that
        second is taken); the file or an empty File. */
    juce::File savePresetAsNewFile();
    static juce::String sanitisePresetName (const juce::String& name);
    /** *result: 0 done, 1 empty name, 2 name used by another file, 3 not written. */
    juce::File savePresetUnderName (const juce::String& name, int* result);
    /** *result as savePresetUnderName; the current preset follows the file. */
    juce::File renamePresetFile (const juce::File& preset, const juce::String& newName, int* result);
    static bool isFavouritePreset (const juce::File& preset);
    /** Flips the file's favourite mark; the mark it has afterwards. */
    bool toggleFavouritePreset (const juce::File& preset);
    static juce::Array<juce::File> nonFavouritePresets (const juce::Array<juce::File>& list);
    /** Moves the preset to the recycle bin; the current preset is forgotten. */
    bool movePresetToTrash (const juce::File& preset);
    /** movePresetToTrash for each; how many were moved. */
    int movePresetsToTrash (const juce::Array<juce::File>& list);
    /** Writes the preset's full path into ".dernier". */
    static void rememberLastPreset (const juce::File& preset);
    /** Copies the preset into ".versions" and keeps its 20 newest copies. */
    static void backupPresetVersion (const juce::File& preset);
    /** Copies the takes of this instance that tracks use into the preset's
        own folder below "Samples/Takes" and points the tracks at the copies;
        a take file another saved preset names is never overwritten. */
    void copyTakesForPreset (const juce::File& preset);

    /** Where the factory presets and samples are installed: $VELDO_FACTORY_DIR
        when set, else the folder the build was configured with. */
    static juce::File factoryFolder();
    /** Copies the factory files not yet offered into the user folder; the
        number of files copied. */
    static int installFactoryPresets (const juce::File& factory, const juce::File& presetsFolder, const juce::File& samplesFolder);
    /** installPresetPack into the user folder and its "Samples". */
    veldo::PackImportResult importPresetPack (const juce::File& pack);
    static veldo::PackImportResult installPresetPack (const juce::File& pack, const juce::File& presetsFolder, const juce::File& samplesFolder);

    /** Reloads the current preset file with reloadScope, keeping the playing
        and the queued pattern. */
    bool reloadCurrentPreset();

    // Quick track actions (VeldoAudioProcessorQuick.cpp). Tracks 0..15; other
    // values do nothing.
    void toggleTrackMute (int track);
    /** Switches the step on with a pitch lock that plays note. */
    bool setStepPitchLockFromNote (int track, int step, int note);
    void randomiseTrackSound (int track);
    void randomiseTrackFx (int track);
    void randomiseTrackSteps (int track);
    void clearTrackSteps (int track);
    void resetTrackFx (int track);
    void resetTrackSound (int track);
    void clearReloadTriggers();
    void setReloadKey (int keyCode);
    void setReloadScope (int scope);
    /** First step and count of the track's shown steps. */
    std::pair<int, int> pageViewRange (int track) const;
    /** The whole track shows instead of one page of 16 steps. */
    std::atomic<bool> wholeTrackView { false };

    // Length-only change (VeldoAudioProcessorTrackLength.cpp)
    /** Sets the length (clamped to 1..64) of a track of the current pattern
        and keeps its speed, whatever its code (3/4X and 3/2X included):
        "TRACK " + t + ": " + length + " STEPS, SPEED " + the speed name;
        empty for a track outside 0..15. Publishes the pattern. */
    juce::String setTrackLength (int track, int length);

private:
    static BusesProperties makeBuses();

    //==============================================================================
    // Lifecycle helpers (VeldoAudioProcessor.cpp, VeldoAudioProcessorService.cpp)

    void fetchGlobalParameters();

    /** The sequencer side of the project's edit path. */
    struct ProjectPublisher final : veldo::Project::Publisher
    {
        explicit ProjectPublisher (VeldoAudioProcessor& owner) noexcept : processor (owner) { }
        void settlePendingPattern() override;
        int editedPattern (int pattern) const override;
        void publishPatterns() override;

        VeldoAudioProcessor& processor;
    };
    ProjectPublisher projectPublisher { *this };
    void startServiceThread();
    /** Asks the service thread to stop and waits until it has finished its
        pass (it checks between tracks). It is never killed: a killed thread
        could leave a lock held. Never call with sampleLock held. */
    void stopServiceThread();
    void servicePass (const juce::Thread* stopSource);
    /** Ableton Link only runs in the program the standalone wrapper made. */
    bool isStandaloneWrapper() const noexcept { return wrapperType == wrapperType_Standalone; }
    /** Points the registry's four Link entries at this processor (standalone
        wrapper only); from another thread than the message thread the
        assignment is posted to it. */
    void installLinkHooks();
    /** Empties the registry's Link entries if this processor assigned them. */
    void releaseLinkHooks();

    //==============================================================================
    // Block processing and MIDI routing (AudioRoad.cpp, AudioRoadMidi.cpp),
    // audio thread only

    /** The audio road owns the block's steps; it reads the members below. */
    friend class veldo::AudioRoad;

    /** AudioRoad::checkTakeRequests. */
    void checkTakeRequests (int startOffset, bool dropRequests = false) noexcept;
    const veldo::Pattern* overridePattern() const noexcept;
    juce::AudioPlayHead* linkPlayHeadForBlock (int numSamples) noexcept;

    //==============================================================================
    // Timer tasks and start-up work of the project model, MIDI learn, patterns,
    // song, transport and library (filled with those features)

    void syncLinkTempo();
    void advanceSong();
    void collectFinishedTakes();
    void appliquerLien();
    void followPatternLink();

    void provideSamplesToMachine (int track, veldo::MachinePair& pair);

    //==============================================================================
    // Raw parameter values (from the tree, valid for its life)

    std::array<std::array<veldo::TrackParamRefs::Raw, 8>, trackCount> machineParamRaw {};
    veldo::TrackParamRefs::Raw seqOnRaw = nullptr;
    veldo::TrackParamRefs::Raw seqBpmRaw = nullptr;
    veldo::TrackParamRefs::Raw seqSwingRaw = nullptr;
    veldo::TrackParamRefs::Raw masterGainRaw = nullptr;
    veldo::TrackParamRefs::Raw masterLimRaw = nullptr;
    veldo::MasterFxRawValues masterFxRaw {};

    //==============================================================================
    // Audio-thread state (sized and reset by prepareToPlay)

    int engineLatency = 0;
    /** Written by prepareToPlay; the timer reads it. */
    std::atomic<double> currentSampleRate { 48000.0 };

    /** The steps of a block, its work buffers and what they keep between
        blocks. */
    veldo::AudioRoad audioRoad { *this };

    //==============================================================================
    // Service thread

    /** Serialises service passes with prepareToPlay, which a host may call on
        another thread than the message thread's timer. Taken after stateLock
        and before sampleLock. */
    std::mutex serviceLock;
    /** Read by prepareToPlay, which a host may call off the message thread. */
    std::atomic<bool> servantEnabled { true };
    /** Wakes the service thread. */
    veldo::ServiceSignal serviceSignal;
    /** How long the service thread sleeps without a post, ms: requests
        written straight into the atomics are seen this late at most. */
    static constexpr int serviceBackstopMs = 20;
    /** A track asks for another machine or a rebuild, a pair waits to be
        freed, or a pattern copy waits in a recycle slot. Any thread. */
    bool serviceWorkPending() const noexcept;
    /** Lives as long as the processor; a posted hook assignment finds it gone. */
    std::shared_ptr<bool> linkHookToken { std::make_shared<bool> (true) };

    std::unique_ptr<Servant> servant; // last: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldoAudioProcessor)
};
