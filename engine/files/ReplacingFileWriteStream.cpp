/*
 * Sends writes through a stdio writer into a temporary file and swaps it in at the end. Both
 * constructors lead to Begin, which settles the real target and opens the file, unless the path is
 * refused first. After that the stream ends once: either Commit closes and renames, or the
 * destructor closes and deletes, with m_done telling the destructor that Commit has already run.
 */
#include "engine/files/ReplacingFileWriteStream.h"

#include "engine/core/Log.h"
#include "engine/files/PathResolver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

kxReplacingFileWriteStream::kxReplacingFileWriteStream(const kxString& path) : kxWriteStream(path)
{
    const std::string utf8 = path.ToUtf8();
    if (!IsConfinedPath(utf8))
    {
        kxLog::Print("kxFileWriteStream: ^1%s^7 is outside the data folders", path);
        // No file is opened, but Failed answers true from the start.
        m_out.failed = true;
        return;
    }
    const std::string hostPath = kxPathResolver(GetDataRoot()).ResolveForWrite(utf8);
    if (hostPath.empty())
    {
        kxLog::Print("kxFileWriteStream: cannot create ^1%s^7", path);
        m_out.failed = true;
        return;
    }
    Begin(hostPath);
}

kxReplacingFileWriteStream::kxReplacingFileWriteStream(const kxHostPath& path)
    : kxWriteStream(kxString::FromUtf8(path.utf8))
{
    Begin(path.utf8);
}

void kxReplacingFileWriteStream::Begin(const std::string& hostTarget)
{
    // A link is followed, so the file it names is replaced and the link stays.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(hostTarget, error);
    m_target = error ? hostTarget : real.string();
    struct stat info;
    // A device or a pipe cannot be replaced by a file: it takes the bytes itself.
    const bool inPlace = stat(m_target.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    // An empty m_written marks writing in place; Commit and the destructor then skip renaming and
    // removing. Otherwise the new file sits in the target's own folder, since rename cannot cross
    // file systems.
    if (!inPlace)
        m_written = m_target + ".saving";
    const std::string& opened = inPlace ? m_target : m_written;
    m_out.file = std::fopen(opened.c_str(), "wb");
    if (m_out.file == nullptr)
    {
        m_out.Fail();
        kxLog::Print("kxFileWriteStream: cannot create ^1%s^7 (%hs)", m_path, std::strerror(errno));
    }
}

kxReplacingFileWriteStream::~kxReplacingFileWriteStream()
{
    if (m_done)
        return;
    // Never committed: the old file stays as it was.
    if (m_out.file != nullptr)
        std::fclose(m_out.file);
    if (!m_written.empty())
        std::remove(m_written.c_str());
}

int32_t kxReplacingFileWriteStream::Tell()
{
    return m_out.Tell();
}

void kxReplacingFileWriteStream::Seek(int32_t position)
{
    m_out.Seek(position);
}

void kxReplacingFileWriteStream::Write(const void* buffer, int32_t count)
{
    m_out.Write(buffer, count);
}

void kxReplacingFileWriteStream::Flush()
{
    m_out.Flush();
}

bool kxReplacingFileWriteStream::Commit()
{
    if (m_done)
        return false;
    // Set before the work, so a failed commit cannot be tried again and the destructor leaves the
    // file alone.
    m_done = true;
    const bool whole = m_out.Close(m_path, true);
    if (!whole)
    {
        if (!m_written.empty())
            std::remove(m_written.c_str());
        return false;
    }
    // The new file is closed by now, and rename puts it over the old one in a single step, so the
    // name never refers to a half-written file.
    if (!m_written.empty() && std::rename(m_written.c_str(), m_target.c_str()) != 0)
    {
        kxLog::Print("kxFileWriteStream: ^1%s^7 could not take the place of the old file (%hs)", m_path,
                     std::strerror(errno));
        std::remove(m_written.c_str());
        m_out.failed = true;
        return false;
    }
    return true;
}
