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
    // Writes the central directory; false when anything failed. Called by the destructor too.
    bool Close();

private:
    void* m_zip = nullptr; // minizip's zipFile
    bool m_failed = false;
};

} // namespace datamaker
