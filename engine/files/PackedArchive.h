// kxArchiveSource and kxArchiveStream: the packed data archive "Data.KXP", a zip file.
//
// The source lists the zip's central directory once, when it is built, into a map from member
// name (upper-case, backslashes, no trailing backslash; folder entries included) to the
// member's directory position, and never looks at the zip's directory again. Each opened
// member gets its own minizip handle, so several members (a streamed sound on its decoding
// thread among them) can be read at once.
//
// What a reader must know: archive lookups upper-case the path but do not turn '/' into '\';
// listings use the same Windows wildcard rules as the folder source on the part after the
// folder, the folder itself compared exactly. A missing archive is normal (the source stays
// empty); an archive that exists but cannot be listed logs "<name> contains errors" and stays
// empty. Seeking backwards inflates the member again from its start.
#pragma once

#include "engine/files/FileSource.h"

#include <map>
#include <string>

// One member of the archive, read through minizip.
class kxArchiveStream : public kxStream
{
public:
    // hostArchivePath: the real path of the zip; name: the path as the caller asked for it;
    // position: the member's place in the zip directory. Size -1 when it cannot be opened.
    kxArchiveStream(const std::string& hostArchivePath, kxString name, uint64_t directoryOffset, uint64_t fileNumber);
    ~kxArchiveStream() override;

    // Clamped to the member: a target before 0 or past the end stops there.
    void Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;

private:
    // Inflates and drops count bytes in fixed-size pieces.
    void Discard(int64_t count);

    void* m_zip = nullptr; // minizip's unzFile
};

class kxArchiveSource : public kxFileSource
{
public:
    // archiveName: a data path ("Data.KXP"), found under root without regard to case.
    explicit kxArchiveSource(const kxString& archiveName, std::string root = GetDataRoot());

    bool Exists(const kxString& path) override;
    bool CanCreate(const kxString&) override { return false; }
    std::unique_ptr<kxStream> OpenRead(const kxString& path) override;
    bool Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted) override;

    const kxString& GetArchiveName() const { return m_archiveName; }
    int MemberCount() const { return static_cast<int>(m_members.size()); }

private:
    struct MemberPosition
    {
        uint64_t directoryOffset = 0;
        uint64_t fileNumber = 0;
    };

    void ListArchive();

    kxString m_archiveName;
    std::string m_hostPath;
    std::map<kxString, MemberPosition> m_members;
};
