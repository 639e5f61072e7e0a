// kxArchiveSource and kxArchiveStream: the packed data archive "Data.KXP", a zip file.
//
// The source lists the zip's central directory once, when it is built, into a map from member
// name (upper-case, backslashes, no trailing backslash; folder entries included) to the
// member's directory position and the sizes and compression its directory record declares. It
// never lists the directory again: each opened member gets a minizip handle of its own, taken
// from a small pool of handles already open on the archive (opening a handle reads the end of
// the directory again, which costs more than inflating a small member), so several members (a
// streamed sound on its decoding thread among them) can be read at once.
//
// What a reader must know: archive lookups upper-case the path but do not turn '/' into '\'.
// Listings split pattern and names into folder, base (up to and including the last '.') and
// extension and compare them part by part: the folder exactly, base and extension by the part
// rule, where '?' takes any character (or none), '*' accepts the rest and the end of the
// pattern part accepts whatever follows ("Vehicles\*.KXC" also lists "BUS.KXCX",
// "Textures\FX\Explosion*." lists every name starting EXPLOSION, folders included). Results are
// upper-case, in name order.
//
// Declared sizes are not trusted: a member gives no stream (and a log line) when it is stored
// with a compression other than none or deflate, is encrypted, or declares sizes it cannot
// hold (a stored member whose two sizes differ, an inflated size beyond what deflate can
// produce from its compressed bytes, compressed bytes beyond the archive's end). So a stream's
// size bounds what it can deliver, and readers check their counts against it. A missing,
// truncated or damaged archive logs one line naming it and leaves the source empty. Seeking
// backwards inflates the member again from its start.
#pragma once

#include "engine/files/FileSource.h"

#include <map>
#include <memory>
#include <string>

class kxZipHandlePool;

// What the zip directory declares about one member.
struct kxArchiveMember
{
    uint64_t directoryOffset = 0; // minizip's position of the directory record
    uint64_t fileNumber = 0;
    uint32_t method = 0; // 0 stored, 8 deflated
    uint32_t flags = 0;  // bit 0: encrypted
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
};

// One member of the archive, read through minizip.
class kxArchiveStream : public kxStream
{
public:
    // name: the path as the caller asked for it. Size -1 when the member cannot be opened.
    kxArchiveStream(std::shared_ptr<kxZipHandlePool> handles, kxString name, const kxArchiveMember& member);
    ~kxArchiveStream() override;

    // Clamped to the member: a target before 0 or past the end stops there.
    void Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;

private:
    // Inflates and drops count bytes in fixed-size pieces.
    void Discard(int64_t count);

    std::shared_ptr<kxZipHandlePool> m_handles;
    void* m_zip = nullptr; // minizip's unzFile, back to the pool at the end
};

class kxArchiveSource : public kxFileSource
{
public:
    // archiveName: a data path ("Data.KXP"), found under root without regard to case.
    explicit kxArchiveSource(const kxString& archiveName, std::string root = GetDataRoot());
    ~kxArchiveSource() override;

    bool Exists(const kxString& path) override;
    bool CanCreate(const kxString&) override { return false; }
    std::unique_ptr<kxStream> OpenRead(const kxString& path) override;
    // The sorted flag is not used: results come in name order.
    bool Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted) override;

    const kxString& GetArchiveName() const { return m_archiveName; }
    int MemberCount() const { return static_cast<int>(m_members.size()); }

private:
    void ListArchive();
    // Empty when the member can be inflated as its directory record says; else why not.
    const char* WhyUnreadable(const kxArchiveMember& member) const;

    kxString m_archiveName;
    uint64_t m_archiveBytes = 0;
    std::shared_ptr<kxZipHandlePool> m_handles;
    std::map<kxString, kxArchiveMember> m_members;
};
