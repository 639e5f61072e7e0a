// ArchiveWriter: packs members into a zip file, the format of the data archive "Data.KXP".
//
// Written with minizip's zip API. Member names are stored as given (use '/' between folders,
// as zip tools do; the engine upper-cases them and turns '/' into '\' when it lists the
// archive). Time stamps are fixed, so the same members give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datamaker
{

class ArchiveWriter
{
public:
    // Creates or replaces the zip at hostPath; IsOpen() tells whether that worked.
    explicit ArchiveWriter(const std::string& hostPath);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }

    // deflate: true compresses (zlib level 6), false stores the bytes as they are.
    bool AddMember(const std::string& name, const std::vector<uint8_t>& bytes, bool deflate = true);
    // A folder entry: the name with a trailing '/' and no data.
    bool AddFolder(const std::string& name);
    // A member whose directory records say what the caller wants rather than what the bytes
    // are: the bytes are stored as given, declared as compressed with `method` (8 deflate, 12
    // bzip2, 14 LZMA, ...) and as inflating to declaredSize bytes, with the checksum of the bytes as given. For archives that must look
    // foreign or lie about their sizes; the game's own data never needs it.
    bool AddRawMember(const std::string& name, const std::vector<uint8_t>& bytes, uint16_t method,
                      uint64_t declaredSize);
    // Writes the central directory; false when anything failed. Called by the destructor too.
    bool Close();

private:
    // minizip writes only the methods it can compress with; other methods are set in the
    // finished file's headers.
    struct MethodPatch
    {
        std::string name;
        uint16_t method;
    };
    bool PatchMethods();

    std::string m_hostPath;
    void* m_zip = nullptr; // minizip's zipFile
    bool m_failed = false;
    std::vector<MethodPatch> m_methodPatches;
};

} // namespace datamaker
