#include "engine/files/PackedArchive.h"

#include "engine/core/Log.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

// Open minizip handles on one archive file. Streams take one each and give it back when they
// end; a few idle handles are kept, the rest closed. Shared by the source and its streams, so
// a stream may outlive its source.
class kxZipHandlePool
{
public:
    explicit kxZipHandlePool(std::string hostPath) : m_hostPath(std::move(hostPath)) {}
    ~kxZipHandlePool();
    kxZipHandlePool(const kxZipHandlePool&) = delete;
    kxZipHandlePool& operator=(const kxZipHandlePool&) = delete;

    // An idle handle, or a newly opened one; null when the archive does not open.
    unzFile Take();
    void Give(unzFile zip);

private:
    // More streams than this are rarely open at once (a sound or two beside one reader).
    static constexpr size_t kMaxIdle = 4;

    std::string m_hostPath;
    std::mutex m_lock;
    std::vector<unzFile> m_idle;
};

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

// A member name or a pattern, split for the part rule: folder = up to and including the last
// backslash; base = from there up to and including the last '.' (to the end without one);
// extension = after that '.'.
struct NameParts
{
    kxString folder;
    kxString base;
    kxString extension;
};

NameParts SplitName(const kxString& path)
{
    NameParts parts;
    const int slash = path.ReverseFindChar(u'\\');
    parts.folder = slash >= 0 ? path.Mid(0, slash + 1) : kxString();
    const kxString rest = path.MidToEnd(slash + 1);
    const int dot = rest.ReverseFindChar(u'.');
    parts.base = dot >= 0 ? rest.Mid(0, dot + 1) : rest;
    parts.extension = dot >= 0 ? rest.MidToEnd(dot + 1) : kxString();
    return parts;
}

// The part rule: '?' takes any character at its place, also a place beyond the name's end;
// '*' accepts the rest; any other character must be there and equal; the end of the pattern
// accepts whatever follows.
bool PartMatches(const kxString& pattern, const kxString& name)
{
    for (int i = 0; i < pattern.Length(); ++i)
    {
        if (pattern[i] == u'*')
            return true;
        if (pattern[i] == u'?')
            continue;
        if (i >= name.Length() || name[i] != pattern[i])
            return false;
    }
    return true;
}

constexpr int32_t kDiscardChunk = 64 * 1024;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflated = Z_DEFLATED;
// Deflate emits at least one bit per 258 bytes and some bytes of block framing: no deflated
// stream inflates to more than about 1032 times its length.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 64;

} // namespace

// --- kxZipHandlePool ---

kxZipHandlePool::~kxZipHandlePool()
{
    for (unzFile zip : m_idle)
        unzClose(zip);
}

unzFile kxZipHandlePool::Take()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_idle.empty())
        {
            unzFile zip = m_idle.back();
            m_idle.pop_back();
            return zip;
        }
    }
    return OpenZip(m_hostPath);
}

void kxZipHandlePool::Give(unzFile zip)
{
    if (!zip)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_idle.size() < kMaxIdle)
        {
            m_idle.push_back(zip);
            return;
        }
    }
    unzClose(zip);
}

// --- kxArchiveStream ---

kxArchiveStream::kxArchiveStream(std::shared_ptr<kxZipHandlePool> handles, kxString name, const kxArchiveMember& member)
    : kxStream(std::move(name), -1), m_handles(std::move(handles))
{
    unzFile zip = m_handles->Take();
    if (!zip)
        return;
    unz64_file_pos position = {member.directoryOffset, member.fileNumber};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
    {
        // The handle itself is sound; only this member is not.
        m_handles->Give(zip);
        return;
    }
    m_zip = zip;
    m_size = static_cast<int32_t>(member.uncompressedSize);
}

kxArchiveStream::~kxArchiveStream()
{
    if (!m_zip)
        return;
    // A handle whose member ended in an error (a checksum that did not match) is not reused.
    if (unzCloseCurrentFile(m_zip) == UNZ_OK)
        m_handles->Give(m_zip);
    else
        unzClose(m_zip);
}

int32_t kxArchiveStream::Tell()
{
    if (!m_zip)
        return 0;
    return static_cast<int32_t>(unztell64(m_zip));
}

int32_t kxArchiveStream::Read(void* buffer, int32_t count)
{
    if (!m_zip || count <= 0)
        return 0;
    return unzReadCurrentFile(m_zip, buffer, static_cast<unsigned>(count));
}

void kxArchiveStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_zip)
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
    const std::string hostPath = kxPathResolver(std::move(root)).ResolveExisting(archiveName.ToUtf8());
    if (hostPath.empty())
    {
        kxLog::Warning("%s not found: only plain files are read", m_archiveName);
        return;
    }
    std::error_code error;
    m_archiveBytes = std::filesystem::file_size(hostPath, error);
    m_handles = std::make_shared<kxZipHandlePool>(hostPath);
    ListArchive();
}

kxArchiveSource::~kxArchiveSource() = default;

void kxArchiveSource::ListArchive()
{
    unzFile zip = m_handles->Take();
    if (!zip)
    {
        kxLog::Print("%s is damaged or cut short: no file is read from it", m_archiveName);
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
            kxArchiveMember member;
            member.directoryOffset = position.pos_in_zip_directory;
            member.fileNumber = position.num_of_file;
            member.method = static_cast<uint32_t>(info.compression_method);
            member.flags = static_cast<uint32_t>(info.flag);
            member.compressedSize = info.compressed_size;
            member.uncompressedSize = info.uncompressed_size;
            m_members.emplace(MemberKey(name, length, (info.flag & (1u << 11)) != 0), member);
        }
        --entriesLeft;
        result = unzGoToNextFile(zip);
    }
    if (result != UNZ_OK && result != UNZ_END_OF_LIST_OF_FILE)
    {
        // What was listed before the damage is dropped with the rest: half an archive would
        // mix old and new data silently.
        m_members.clear();
        unzClose(zip);
        kxLog::Print("%s is damaged or cut short: no file is read from it", m_archiveName);
        return;
    }
    m_handles->Give(zip);
}

const char* kxArchiveSource::WhyUnreadable(const kxArchiveMember& member) const
{
    if (member.method != kMethodStored && member.method != kMethodDeflated)
        return "its compression cannot be inflated";
    if ((member.flags & 1) != 0)
        return "it is encrypted";
    if (member.uncompressedSize > static_cast<uint64_t>(INT32_MAX))
        return "it is too large";
    if (member.compressedSize > m_archiveBytes)
        return "its data lies beyond the end of the archive";
    if (member.method == kMethodStored && member.compressedSize != member.uncompressedSize)
        return "its declared size differs from its stored size";
    if (member.method == kMethodDeflated &&
        member.uncompressedSize > member.compressedSize * kMaxDeflateRatio + kDeflateSlack)
        return "its declared size is more than its data can inflate to";
    return nullptr;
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
    if (const char* reason = WhyUnreadable(member->second))
    {
        kxLog::Warning("%s: %s is not read: %hs", m_archiveName, member->first, reason);
        return nullptr;
    }
    auto stream = std::make_unique<kxArchiveStream>(m_handles, path, member->second);
    if (stream->GetSize() < 0)
        return nullptr;
    return stream;
}

bool kxArchiveSource::Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool)
{
    const NameParts wanted = SplitName(pattern.Upper());
    for (const auto& member : m_members)
    {
        const kxString& memberName = member.first;
        const NameParts parts = SplitName(memberName);
        if (parts.folder != wanted.folder || !PartMatches(wanted.base, parts.base) ||
            !PartMatches(wanted.extension, parts.extension))
            continue;
        out.push_back(withFolder ? memberName : memberName.MidToEnd(parts.folder.Length()));
    }
    return !out.empty();
}
