#pragma once

#include "engine/MasterFx.h"
#include "engine/ParameterLayout.h"
#include "engine/PatternSnapshot.h"
#include "engine/RenderTargets.h"
#include "engine/StepSequencer.h"
#include "engine/TakeRecorder.h"
#include "engine/VoiceEngine.h"
#include "model/Pattern.h"
#include "model/SampleSlot.h"
#include "model/Song.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
    effects, the pattern bank, the take recorders and every cross-thread
    mailbox, and the project lives in it as further operations of this class.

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

    /** The message-thread work of one timer tick, in its fixed order. */
    void runTimerTasks();

    //==============================================================================
    // Observers

    /** Packed step position of a track for the panel: (pattern tag + 2) x 256 +
        step, -1 when the track shows no step. Any thread. */
    int trackStepPosition (int track) const noexcept;

    /** The 31 master-effect values of the parameter tree; a missing or
        non-finite value gives its fallback. Any thread. */
    void readMasterFxParams (veldo::MasterFxParams& params) const noexcept;

    //==============================================================================
    // Engine and parameter tree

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
    mutable std::mutex sampleLock;
    /** Guards whole-state reading and writing; taken before sampleLock. */
    std::recursive_mutex stateLock;

    /** Rebuild the track's pair even when its machine is unchanged. */
    std::array<std::atomic<bool>, trackCount> rebuildPair {};
    /** Give the track's machine parameters the new machine's defaults after
        its next pair is built. */
    std::array<std::atomic<bool>, trackCount> resetParamsOnRebuild {};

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
    std::array<veldo::Pattern, veldo::kPatternCount> patternBank {};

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
    std::atomic<int> masterFxPage { 0 };
    std::atomic<bool> rtimShown { false };
    std::atomic<bool> globalPageShown { false };

    //==============================================================================
    // MIDI, panel input and learn mailboxes

    std::atomic<bool> padMode { false };
    std::atomic<bool> keyMode { false };
    std::atomic<bool> muteMode { false };
    std::atomic<bool> padSelectsPattern { false };

    /** Panel pad presses: the editor ORs bit t in, the next block takes the
        mask (trigger and record, or only trigger for a preview). */
    std::atomic<uint32_t> padPlayMask { 0 };
    std::atomic<uint32_t> padPreviewMask { 0 };

    /** Notes played on the computer keyboard: entry = note << 8 | velocity.
        One writer (the editor: entry, then write counter, only while fewer
        than 32 wait) and one reader (the audio thread). */
    static constexpr uint32_t keyboardRingSize = 32;
    std::array<std::atomic<uint32_t>, keyboardRingSize> keyboardRing {};
    std::atomic<uint32_t> keyboardRingWrite { 0 };
    std::atomic<uint32_t> keyboardRingRead { 0 };

    std::atomic<uint32_t> muteByMidi { 0 };
    std::atomic<bool> padBaseLearn { false };
    std::atomic<int> padBase { -1 };
    std::atomic<uint32_t> padStepMask { 0 };
    std::atomic<int> padPattern { -1 };
    std::array<std::atomic<int>, trackCount> padVelocity {};

    std::array<std::atomic<int>, 8> knobCc {};
    std::atomic<int> knobLearn { -1 };
    std::array<std::atomic<int>, 8> knobMailbox {};
    std::array<std::atomic<int>, 128> noteCommand {};
    std::array<std::atomic<int>, 128> ccCommand {};
    std::atomic<int> learnTarget { -1 };
    std::atomic<int> learnCapture { -1 };

    /** The editor's receiver of learned controls while an editor lives; the
        editor sets it in its constructor and clears it in its destructor.
        Message thread only. */
    ExecuteurMidi* midiExecutor = nullptr;
    bool midiLearnMode = false; ///< message thread only

    std::atomic<bool> recordArmed { false };
    /** Hits recorded by the audio thread for the timer to write into the
        pattern (packed step position), -1 none. */
    std::array<std::atomic<int>, trackCount> recordedHits {};
    std::array<std::atomic<int>, trackCount> keyPitchParam {};
    std::array<std::atomic<float>, trackCount> keyPitchValue {};

    /** Step shown by each track's light (packed step position, -1 none). */
    std::array<std::atomic<int>, trackCount> ledStep {};

    /** Key codes of the 16 track keys (Q S D F G H J K A Z E R T Y U I). */
    std::array<int, trackCount> trackKeys {};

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

    /** Publishes the current pattern (and re-queues a pending one) so that an
        edit is heard at the next block. Every editing command ends with it. */
    void syncPatternToSequencer();
    void selectPattern (int index);
    /** -2: the pending pattern when one is pending, else the current one; an
        index outside 0..127 gives the current pattern. */
    int resolvePatternIndex (int index);
    void setPatternChangeMode (int mode);
    void commitPendingPattern();
    juce::String appendToChain (int pattern);

    //==============================================================================
    // Song (VeldoAudioProcessorSong.cpp); transport, tempo and the links
    // (VeldoAudioProcessorTransport.cpp)

    /** The song; its on flag is song mode. Message thread. */
    veldo::SongTable currentSong {};
    veldo::SongTable songClipboard {};
    veldo::SongCursor songCursor {};

    void setSongMode (bool on);
    /** The overrides a publish of this pattern must carry: those of the song
        row that plays it while the song plays, so that editing the playing
        pattern keeps its row's mutes, length, offset and tempo; else none. */
    veldo::SongRowOverrides songOverridesForPublish (int pattern) const;
    void writeSongState (juce::ValueTree patterns);
    void readSongState (juce::ValueTree patterns);

    //==============================================================================
    // State document, restore and undo (VeldoAudioProcessorState.cpp,
    // VeldoAudioProcessorHistory.cpp)

    /** A kit load is applying its document: pending patterns are kept. */
    bool kitLoadInProgress = false; ///< message thread only

    //==============================================================================
    // MIDI routing, learn, profiles, knob pickup and shortcuts
    // (VeldoAudioProcessorMidi.cpp, VeldoAudioProcessorLearn.cpp)

    /** Panel control names, append-only, at most 256; an index stays valid for
        the life of the processor. Message thread. */
    juce::StringArray controlNames;
    /** Learned keyboard shortcuts: control name to key code. Message thread. */
    std::map<juce::String, int> shortcuts;

    void loadShortcuts();
    void saveShortcuts();
    void setShortcut (const juce::String& control, int keyCode);
    void initMidiLearn();
    void saveMidiLearnIfChanged();

    //==============================================================================
    // Samples, track commands and takes (VeldoAudioProcessorSamples.cpp,
    // VeldoAudioProcessorTakes.cpp)

    /** The 16 track slots and the 48 bank slots; sampleLock guards them. */
    std::array<veldo::SampleSlot, trackCount> trackSlots {};
    std::array<veldo::SampleSlot, 48> bankSlots {};
    /** Text of the last sample or take operation. Message thread. */
    juce::String sampleStatus;

    juce::File trackSampleFile (int track) const;
    juce::File bankSampleFile (int slot) const;
    void writeTrackSamplesToState();
    void readTrackSamplesFromState();
    void writeBankToState();
    void readBankFromState();

    //==============================================================================
    // Clipboard and sound files (VeldoAudioProcessorClipboard.cpp,
    // VeldoAudioProcessorSounds.cpp)

    //==============================================================================
    // Preset library, quick track actions, RELOAD and factory content
    // (VeldoAudioProcessorLibrary.cpp, VeldoAudioProcessorQuick.cpp)

    /** The preset file the project was loaded from or saved to; empty when
        none. Message thread. */
    juce::File currentPresetFile;
    bool currentIsFavourite = false; ///< message thread only

private:
    static BusesProperties makeBuses();

    //==============================================================================
    // Lifecycle helpers (VeldoAudioProcessor.cpp, VeldoAudioProcessorService.cpp)

    void fetchGlobalParameters();
    void startServiceThread();
    /** Asks the service thread to stop and waits until it has finished its
        pass (it checks between tracks). It is never killed: a killed thread
        could leave a lock held. Never call with sampleLock held. */
    void stopServiceThread();
    void servicePass (const juce::Thread* stopSource);
    void trackChanges();
    /** Ableton Link only runs in the program the standalone wrapper made. */
    bool isStandaloneWrapper() const noexcept { return wrapperType == wrapperType_Standalone; }
    /** Points the registry's four Link entries at this processor (standalone
        wrapper only); from another thread than the message thread the
        assignment is posted to it. */
    void installLinkHooks();
    /** Empties the registry's Link entries if this processor assigned them. */
    void releaseLinkHooks();

    //==============================================================================
    // Block processing (VeldoAudioProcessorProcessing.cpp), audio thread only

    void captureInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void setUpRenderTargets (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void playKeyboardNotes() noexcept;
    void playPadPresses (uint32_t play, uint32_t preview) noexcept;
    void renderUpTo (int sample) noexcept;
    void fireEventsUpTo (int sample) noexcept;
    /** After a trigger: offers every recorder track's voice the chance to hand
        over a take request; dropRequests discards them (pad previews). */
    void checkTakeRequests (int startOffset, bool dropRequests = false) noexcept;
    void startTakeRecording (int track, const veldo::RecordRequest& request, int startOffset) noexcept;
    void runMasterEffects (int numSamples) noexcept;
    void applyMasterGainAndLimiter (int numSamples) noexcept;
    void runTakeRecorders (int numSamples) noexcept;
    void routeMidiMessage (const uint8_t* data, int numBytes, int position) noexcept;
    void postPitchFromNote (int track, float semitones) noexcept;
    const veldo::Pattern* overridePattern() const noexcept;
    juce::AudioPlayHead* linkPlayHeadForBlock (int numSamples) noexcept;

    //==============================================================================
    // Timer tasks and start-up work of the project model, MIDI learn, patterns,
    // song, transport and library (filled with those features)

    void syncLinkTempo();
    void applyPendingPatternIfStopped();
    void advanceSong();
    void advanceChain();
    void collectFinishedTakes();
    void pushCurrentPatternToSequencer();
    void queuePattern (int index);
    void applyPendingKnobMidi();
    void applyRecordedHits();
    void applyPendingPadInput();
    void commitMidiLearn();
    void linkMidiDevicesToProfiles();
    void drainLearnEvents();
    void appliquerLien();
    void followPatternLink();
    void writeMappingState();
    bool reloadCurrentPreset();
    void setAbletonLinkEnabled (bool on);
    int linkPeerCount() const;

    void provideSamplesToMachine (int track, veldo::MachinePair& pair);
    void resetMachineParamsToDefaults (int track);
    void refreshTrackMachines();
    void loadMidiLearn();
    void installFactoryPresets();
    uint64_t computeStateHash() const;
    void pushHistorySnapshot();
    bool loadPresetFile (const juce::File& file, int scope);
    static juce::File userFolder();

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

    std::vector<float> sendA, sendB, spareRight, inputLeft, inputRight;
    std::array<std::vector<float>, trackCount> captureLeft, captureRight;
    uint32_t captureMask = 0;
    /** Tracks whose current machine is the recorder, this block. */
    uint32_t recorderTracks = 0;

    bool lastRunning = false;
    int lastStopCount = 0;
    int engineLatency = 0;
    /** Written by prepareToPlay; the timer reads it. */
    std::atomic<double> currentSampleRate { 48000.0 };

    float limiterEnvelope = 0.0f;
    float limiterRelease = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGainRamp { 1.0f };

    // One block's render state: targets, capture pairs, render position and
    // the next sequencer event.
    veldo::RenderTargets blockTargets;
    veldo::TrackOutputs blockCaptures {};
    int blockLength = 0;
    int renderPosition = 0;
    int eventIndex = 0;
    int eventCount = 0;
    bool mainIsMono = false;

    //==============================================================================
    // Change tracking (message thread only)

    uint64_t seenStateHash = 0;
    uint64_t savedStateHash = 0;
    bool presetModified = false;
    int quietTicks = -1;

    //==============================================================================
    // Service thread

    /** Serialises service passes with prepareToPlay, which a host may call on
        another thread than the message thread's timer. Taken after stateLock
        and before sampleLock. */
    std::mutex serviceLock;
    /** Read by prepareToPlay, which a host may call off the message thread. */
    std::atomic<bool> servantEnabled { true };
    /** Lives as long as the processor; a posted hook assignment finds it gone. */
    std::shared_ptr<bool> linkHookToken { std::make_shared<bool> (true) };

    std::unique_ptr<Servant> servant; // last: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldoAudioProcessor)
};
