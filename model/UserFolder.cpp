#include "UserFolder.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veldo
{

juce::File musicFolder()
{
    // On Linux JUCE answers from ~/.config/user-dirs.dirs when it names an
    // existing folder, otherwise "~/Music" resolved against HOME.
    auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (music.getFullPathName().isEmpty())
        music = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music");
    return music;
}

juce::File userFolder()
{
    return musicFolder().getChildFile ("Talvex Audio").getChildFile ("VELDO");
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || folder.getFullPathName().isEmpty())
        return {};

    return folder.getChildFile (name);
}

juce::File trashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The "Path" key of a .trashinfo record: the UTF-8 bytes of the absolute path,
// with every byte outside the unreserved set of RFC 2396 (and "/") as %XX.
juce::String trashInfoPath (const juce::File& file)
{
    static constexpr const char* hex = "0123456789ABCDEF";
    const char* unreserved = "-_.!~*'()/";

    juce::String encoded;
    for (auto* p = file.getFullPathName().toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || std::strchr (unreserved, byte) != nullptr)
        {
            encoded << (char) byte;
        }
        else
        {
            encoded << '%' << hex[byte >> 4] << hex[byte & 15];
        }
    }
    return encoded;
}

bool createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    if (!folder.getParentDirectory().createDirectory())
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// Reserves a name in the trash by creating its info record exclusively, as
// the freedesktop.org trash layout asks, so two deletions never pick the same name.
juce::File reserveTrashName (const juce::File& trash, const juce::File& file, juce::File& info)
{
    const auto files = trash.getChildFile ("files");
    const auto infos = trash.getChildFile ("info");
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    const auto record = "[Trash Info]\nPath=" + trashInfoPath (file) + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int n = 1; n < 10000; ++n)
    {
        const auto name = n == 1 ? file.getFileName() : stem + " (" + juce::String (n) + ")" + extension;
        const auto target = files.getChildFile (name);
        const auto candidate = infos.getChildFile (name + ".trashinfo");

        if (target.exists())
            continue;

        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        const auto bytes = record.getNumBytesAsUTF8();
        const bool written = ::write (fd, record.toRawUTF8(), bytes) == (ssize_t) bytes;
        const bool closed = ::close (fd) == 0;

        if (!written || !closed)
        {
            candidate.deleteFile();
            return {};
        }

        info = candidate;
        return target;
    }

    return {};
}
} // namespace
#endif

bool moveFileToTrash (const juce::File& file)
{
    if (!file.exists())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // JUCE's own moveToTrash on Linux gives up when the trash folder is
    // missing (a fresh account), ignores XDG_DATA_HOME and writes no info
    // record; this follows the freedesktop.org trash layout instead.
    const auto trash = trashFolder();
    if (!createPrivateFolder (trash) || !createPrivateFolder (trash.getChildFile ("files")) || !createPrivateFolder (trash.getChildFile ("info")))
        return false;

    juce::File info;
    const auto target = reserveTrashName (trash, file, info);
    if (target.getFullPathName().isEmpty())
        return false;

    if (!file.moveFileTo (target) || file.exists())
    {
        if (!target.exists())
            info.deleteFile();
        return false;
    }

    return true;
#else
    return file.moveToTrash() && !file.exists();
#endif
}

} // namespace veldo
