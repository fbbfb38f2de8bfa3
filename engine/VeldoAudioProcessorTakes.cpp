// Recorded takes: collecting a finished take, writing it as a take file and
// giving it to its destination track, and stepping through a track's takes.
//
// A recorder belongs to the audio thread while it is free or recording; once
// it is finished only this side touches it, and setting it free again hands
// it back. Each track cycles through eight take files in the instance's own
// folder, so two instances never write into each other's takes.
//
// Message thread.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "model/FileNames.h"
#include "model/SampleLoading.h"

#include <algorithm>

namespace
{

constexpr int takeFilesPerTrack = 8;

juce::String twoDigits (int number)
{
    return juce::String (number).paddedLeft ('0', 2);
}

} // namespace

juce::File VeldoAudioProcessor::takesFolder() const
{
    return userFolder().getChildFile ("Samples").getChildFile ("Takes").getChildFile (instanceId);
}

void VeldoAudioProcessor::collectFinishedTakes()
{
    if (!takeBuffersAllocated.load (std::memory_order_acquire) && recorderMachineIndex >= 0)
    {
        const bool anyRecorder = std::any_of (trackMachine.begin(), trackMachine.end(), [this] (const std::atomic<int>& m)
            { return m.load() == recorderMachineIndex; });
        if (anyRecorder)
        {
            // No recording starts before the flag is set, so the buffers are
            // ours; the service lock keeps a host's prepareToPlay on another
            // thread from sizing them at the same time.
            const std::lock_guard<std::mutex> guard (serviceLock);
            for (auto& recorder : takeRecorders)
                recorder.allocate (currentSampleRate.load());
            takeBuffersAllocated.store (true, std::memory_order_release);
        }
    }

    for (auto& recorder : takeRecorders)
    {
        if (recorder.state.load (std::memory_order_acquire) != veldo::TakeRecorder::finished)
            continue;

        const int t = std::clamp (recorder.destination, 0, trackCount - 1);
        const auto length = (size_t) std::clamp (recorder.writeIndex, 0, (int) recorder.buffer.size());

        auto data = std::make_shared<veldo::SampleData>();
        data->samples.assign (recorder.buffer.begin(), recorder.buffer.begin() + (std::ptrdiff_t) length);
        data->sampleRate = recorder.rate;
        data->name = ("TAKE-" + twoDigits (t + 1)).toStdString();

        recorder.state.store (veldo::TakeRecorder::free, std::memory_order_release);

        const int number = takeCounter[(size_t) t] % takeFilesPerTrack + 1;
        ++takeCounter[(size_t) t];
        const auto file = takesFolder().getChildFile ("TAKE-" + twoDigits (t + 1) + "-" + juce::String (number) + ".wav");

        juce::File takeFile;
        if (writesTakeFiles && veldo::writeTakeWav (file, *data))
        {
            data->name = file.getFileNameWithoutExtension().toStdString();
            data->fileSize = file.getSize();
            data->modificationTime = file.getLastModificationTime().toMilliseconds();
            takeFile = file;
        }

        setTrackSample (t, takeFile, data);
        if (!trackUsesSampleMachine (t))
            setTrackMachine (t, veldo::machineIndexForId ("rm_play"));

        sampleStatus = "TAKE -> TRACK " + juce::String (t + 1) + "  " + veldo::sampleSecondsText (*data) + " s";
        if (takeFile == juce::File())
            sampleStatus << "  NOT SAVED";
    }
}

juce::Array<juce::File> VeldoAudioProcessor::takeFilesForTrack (int track) const
{
    juce::Array<juce::File> takes;
    if (track < 0 || track >= trackCount)
        return takes;

    // The file system's own wildcard matching follows its letter case; take
    // names match without it.
    const auto pattern = "TAKE-" + twoDigits (track + 1) + "-*.wav";
    for (const auto& entry : juce::RangedDirectoryIterator (takesFolder(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().matchesWildcard (pattern, true))
            takes.add (entry.getFile());

    struct Entry
    {
        juce::File file;
        juce::int64 time;
    };
    std::vector<Entry> entries;
    for (const auto& f : takes)
        entries.push_back ({ f, f.getLastModificationTime().toMilliseconds() });
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
        {
            if (a.time != b.time)
                return a.time < b.time;
            return a.file.getFileName().compare (b.file.getFileName()) < 0; });

    takes.clearQuick();
    for (const auto& e : entries)
        takes.add (e.file);
    return takes;
}

juce::String VeldoAudioProcessor::stepTrackTake (int track, int direction)
{
    if (track < 0 || track >= trackCount)
        return {};

    const auto list = takeFilesForTrack (track);
    const int n = list.size();
    const auto head = "TRACK " + twoDigits (track + 1);
    if (n == 0)
        return head + ": NO TAKES YET";

    const auto current = trackSampleFile (track);
    int i = -1;
    for (int k = 0; k < n && i < 0; ++k)
        if (veldo::sameFilePath (list[k], current))
            i = k;

    int j = i < 0 ? n - 1 : (direction < 0 ? i - 1 : i + 1);
    juce::String note;
    if (j < 0)
    {
        j = 0;
        note = "  (OLDEST)";
    }
    else if (j >= n)
    {
        j = n - 1;
        note = "  (NEWEST)";
    }

    if (j != i && !assignTrackSample (track, list[j], true))
        return head + ": " + sampleStatus;

    return head + ": " + list[j].getFileNameWithoutExtension() + "  " + juce::String (j + 1) + "/" + juce::String (n) + note;
}
