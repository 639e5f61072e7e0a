/*
 * Builds a zip on disk through minizip, one finished entry at a time, then edits the finished file
 * for method numbers that minizip was not given. The constructor opens the zip, the Add methods
 * append to it, and Close writes the directory and must come last, since m_zip is null afterwards
 * and adding then fails. A minizip failure sets m_failed for good, so Close reports it even when
 * later members succeed.
 */
#include "tools/datamaker/ArchiveWriter.h"

#include <zip.h>

#include <climits>
#include <cstdio>

namespace datamaker
{

namespace
{

zip_fileinfo FixedFileInfo()
{
    // The zeroed dosDate makes minizip take the date from tmz_date.
    zip_fileinfo info = {};
    info.tmz_date.tm_year = 2000;
    // Months count from 0, so this is 1 January.
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    return info;
}

} // namespace

ArchiveWriter::ArchiveWriter(const std::string& hostPath) : m_hostPath(hostPath)
{
    m_zip = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
    m_failed = m_zip == nullptr;
}

ArchiveWriter::~ArchiveWriter()
{
    Close();
}

bool ArchiveWriter::AddMember(const std::string& name, const std::vector<uint8_t>& bytes, bool deflate)
{
    // The limit keeps the size within the unsigned count that minizip takes.
    if (!m_zip || bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    zip_fileinfo info = FixedFileInfo();
    int method = deflate ? Z_DEFLATED : 0;
    int level = deflate ? 6 : 0;
    if (zipOpenNewFileInZip64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0) != ZIP_OK)
    {
        m_failed = true;
        return false;
    }
    bool written =
        bytes.empty() || zipWriteInFileInZip(m_zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    // Closed even after a failed write, so the entry does not stay open when the next one starts.
    bool closed = zipCloseFileInZip(m_zip) == ZIP_OK;
    if (!written || !closed)
        m_failed = true;
    return written && closed;
}

bool ArchiveWriter::AddFolder(const std::string& name)
{
    std::string folder = name;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return AddMember(folder, {}, false);
}

bool ArchiveWriter::AddRawMember(const std::string& name, const std::vector<uint8_t>& bytes, uint16_t method,
                                 uint64_t declaredSize)
{
    if (!m_zip || bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    zip_fileinfo info = FixedFileInfo();
    // For method 12 the entry is written as 0, and the 12 is queued for PatchMethods.
    const int writtenMethod = method == Z_DEFLATED ? Z_DEFLATED : 0;
    if (zipOpenNewFileInZip2_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, writtenMethod, 0, 1, 0) !=
        ZIP_OK)
    {
        m_failed = true;
        return false;
    }
    bool written =
        bytes.empty() || zipWriteInFileInZip(m_zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    // In raw mode minizip leaves the checksum and the unpacked size to the caller, who hands both
    // over at closing.
    const uLong crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
    bool closed = zipCloseFileInZipRaw64(m_zip, declaredSize, crc) == ZIP_OK;
    if (!written || !closed)
        m_failed = true;
    if (method != writtenMethod)
        m_methodPatches.push_back({name, method});
    return written && closed;
}

bool ArchiveWriter::Close()
{
    if (!m_zip)
        return !m_failed;
    bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
    // Nulled so that the destructor's Close, after an explicit one, only returns the stored
    // result.
    m_zip = nullptr;
    // Patching rereads the file by its path, so it has to follow zipClose.
    if (!closed || !PatchMethods())
        m_failed = true;
    return !m_failed;
}

bool ArchiveWriter::PatchMethods()
{
    if (m_methodPatches.empty())
        return true;
    FILE* file = std::fopen(m_hostPath.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);

    auto read16 = [&](size_t at) { return static_cast<size_t>(bytes[at] | (bytes[at + 1] << 8)); };
    // Local headers (PK 3 4) keep the method at 8 and the name at 30; directory records
    // (PK 1 2) at 10 and 46; the name's length is at 26 and 28.
    for (size_t at = 0; at + 46 <= bytes.size(); ++at)
    {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K')
            continue;
        const bool local = bytes[at + 2] == 3 && bytes[at + 3] == 4;
        const bool central = bytes[at + 2] == 1 && bytes[at + 3] == 2;
        if (!local && !central)
            continue;
        // For a local header at 100 with the name "a.bin", the method is at 108 and the name
        // covers 130 to 134.
        const size_t methodAt = at + (local ? 8 : 10);
        const size_t nameAt = at + (local ? 30 : 46);
        const size_t nameLength = read16(at + (local ? 26 : 28));
        if (nameAt + nameLength > bytes.size())
            continue;
        const std::string name(bytes.begin() + static_cast<long>(nameAt),
                               bytes.begin() + static_cast<long>(nameAt + nameLength));
        for (const MethodPatch& patch : m_methodPatches)
        {
            if (patch.name != name)
                continue;
            // Low byte first, so 12 becomes 0C 00. Headers are matched by name: members sharing
            // one are all patched, and the last patch queued wins.
            bytes[methodAt] = static_cast<uint8_t>(patch.method & 0xFF);
            bytes[methodAt + 1] = static_cast<uint8_t>(patch.method >> 8);
        }
    }
    file = std::fopen(m_hostPath.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace datamaker
