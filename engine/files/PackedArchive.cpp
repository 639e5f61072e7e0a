#include "engine/files/PackedArchive.h"

#include "engine/core/Log.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// minizip reaches the archive through these: plain 64-bit C file functions on the real
// (already resolved) path, read-only.
voidpf ZipOpen(voidpf, const void* filename, int mode)
{
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return std::fopen(static_cast<const char*>(filename), "rb");
}

uLong ZipRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

uLong ZipWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZipTell(voidpf, voidpf stream)
{
    off_t position = ftello(static_cast<FILE*>(stream));
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZipClose(voidpf, voidpf stream)
{
    return std::fclose(static_cast<FILE*>(stream));
}

int ZipError(voidpf, voidpf stream)
{
    return std::ferror(static_cast<FILE*>(stream));
}

unzFile OpenZip(const std::string& hostPath)
{
    zlib_filefunc64_def functions = {ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, nullptr};
    return unzOpen2_64(hostPath.c_str(), &functions);
}

// Zip names are 8-bit (Windows-1252 here) unless the entry says UTF-8 (flag bit 11).
kxString MemberKey(const char* name, int length, bool utf8)
{
    kxString key =
        utf8 ? kxString::FromUtf8(std::string_view(name, static_cast<size_t>(length))) : WideFromNarrow(name, length);
    key.MakeUpper();
    for (int i = 0; i < key.Length(); ++i)
    {
        if (key[i] == u'/')
            key[i] = u'\\';
    }
    if (key.Length() > 0 && key[key.Length() - 1] == u'\\')
        key = key.Mid(0, key.Length() - 1);
    return key;
}

// Splits a member name or pattern into the folder (up to and including the last backslash)
// and the name after it.
void SplitFolder(const kxString& path, kxString& folder, kxString& name)
{
    int slash = path.ReverseFindChar(u'\\');
    folder = slash >= 0 ? path.Mid(0, slash + 1) : kxString();
    name = slash >= 0 ? path.MidToEnd(slash + 1) : path;
}

constexpr int32_t kDiscardChunk = 64 * 1024;

} // namespace

// --- kxArchiveStream ---

kxArchiveStream::kxArchiveStream(const std::string& hostArchivePath, kxString name, uint64_t directoryOffset,
                                 uint64_t fileNumber)
    : kxStream(std::move(name), -1)
{
    unzFile zip = OpenZip(hostArchivePath);
    if (!zip)
        return;
    m_zip = zip;
    unz64_file_pos position = {directoryOffset, fileNumber};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK)
        return;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return;
    // Encrypted members and members beyond the 32-bit stream positions are not ours to read.
    if ((info.flag & 1) != 0 || info.uncompressed_size > static_cast<ZPOS64_T>(INT32_MAX))
        return;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return;
    m_size = static_cast<int32_t>(info.uncompressed_size);
}

kxArchiveStream::~kxArchiveStream()
{
    if (m_zip)
    {
        unzCloseCurrentFile(m_zip);
        unzClose(m_zip);
    }
}

int32_t kxArchiveStream::Tell()
{
    if (!m_zip || m_size < 0)
        return 0;
    return static_cast<int32_t>(unztell64(m_zip));
}

int32_t kxArchiveStream::Read(void* buffer, int32_t count)
{
    if (!m_zip || m_size < 0 || count <= 0)
        return 0;
    return unzReadCurrentFile(m_zip, buffer, static_cast<unsigned>(count));
}

void kxArchiveStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_zip || m_size < 0)
        return;
    int64_t current = Tell();
    int64_t target = offset;
    if (origin == 1)
        target += current;
    else if (origin == 2)
        target += m_size;
    target = std::clamp<int64_t>(target, 0, m_size);

    if (target < current)
    {
        unzCloseCurrentFile(m_zip);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return;
        Discard(target);
    }
    else
    {
        Discard(target - current);
    }
}

void kxArchiveStream::Discard(int64_t count)
{
    if (count <= 0)
        return;
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min<int64_t>(count, kDiscardChunk)));
    while (count > 0)
    {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, kDiscardChunk));
        int delivered = unzReadCurrentFile(m_zip, scratch.data(), static_cast<unsigned>(piece));
        if (delivered <= 0)
            return;
        count -= delivered;
    }
}

// --- kxArchiveSource ---

kxArchiveSource::kxArchiveSource(const kxString& archiveName, std::string root) : m_archiveName(archiveName)
{
    m_hostPath = kxPathResolver(std::move(root)).ResolveExisting(archiveName.ToUtf8());
    if (!m_hostPath.empty())
        ListArchive();
}

void kxArchiveSource::ListArchive()
{
    unzFile zip = OpenZip(m_hostPath);
    if (!zip)
    {
        kxLog::Print("%s contains errors", m_archiveName);
        return;
    }
    unz_global_info64 global;
    int result = unzGetGlobalInfo64(zip, &global);
    uint64_t entriesLeft = result == UNZ_OK ? global.number_entry : 0;
    if (result == UNZ_OK && entriesLeft > 0)
        result = unzGoToFirstFile(zip);

    char name[1024];
    // Bounded by the directory's own entry count, so a damaged directory cannot loop.
    while (result == UNZ_OK && entriesLeft > 0)
    {
        unz_file_info64 info;
        result = unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        if (result != UNZ_OK)
            break;
        int length = static_cast<int>(std::min<uLong>(info.size_filename, sizeof(name) - 1));
        unz64_file_pos position;
        if (unzGetFilePos64(zip, &position) == UNZ_OK)
        {
            kxString key = MemberKey(name, length, (info.flag & (1u << 11)) != 0);
            m_members.emplace(key, MemberPosition{position.pos_in_zip_directory, position.num_of_file});
        }
        --entriesLeft;
        result = unzGoToNextFile(zip);
    }
    if (result != UNZ_OK && result != UNZ_END_OF_LIST_OF_FILE)
    {
        // What was listed before the damage is dropped with the rest: half an archive would
        // mix old and new data silently.
        m_members.clear();
        kxLog::Print("%s contains errors", m_archiveName);
    }
    unzClose(zip);
}

bool kxArchiveSource::Exists(const kxString& path)
{
    return m_members.count(path.Upper()) != 0;
}

std::unique_ptr<kxStream> kxArchiveSource::OpenRead(const kxString& path)
{
    auto member = m_members.find(path.Upper());
    if (member == m_members.end())
        return nullptr;
    auto stream =
        std::make_unique<kxArchiveStream>(m_hostPath, path, member->second.directoryOffset, member->second.fileNumber);
    if (stream->GetSize() < 0)
        return nullptr;
    return stream;
}

bool kxArchiveSource::Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted)
{
    kxString patternFolder;
    kxString patternName;
    SplitFolder(pattern.Upper(), patternFolder, patternName);
    std::string namePattern = patternName.ToUtf8();

    bool found = false;
    for (const auto& member : m_members)
    {
        const kxString& memberName = member.first;
        kxString folder;
        kxString name;
        SplitFolder(memberName, folder, name);
        if (folder != patternFolder || !WildcardMatch(namePattern, name.ToUtf8()))
            continue;
        out.push_back(withFolder ? memberName : name);
        found = true;
    }
    if (found && sorted)
        std::stable_sort(out.begin(), out.end());
    return found;
}
