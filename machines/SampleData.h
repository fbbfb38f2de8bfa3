#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldo
{

/** One decoded mono sample.

    Created with std::make_shared when a sound file is read or a take is
    recorded, and shared by std::shared_ptr between the sample slots, the
    clipboard and the voices of the sample machines. Nothing changes it after
    it has been filled, so any thread may read it while it is shared. */
struct SampleData
{
    std::vector<float> samples; ///< the mono samples
    double sampleRate = 48000.0; ///< rate of the samples in Hz
    std::string name; ///< the source file's name without extension (UTF-8)
    int rootNote = -1; ///< MIDI note named in the file name; -1 when none
    int64_t fileSize = -1; ///< size in bytes of the source file when it was read
    int64_t modificationTime = 0; ///< the source file's last change, ms since 1970
};

} // namespace veldo
