#include "tools/datamaker/ArchiveWriter.h"

#include <zip.h>

#include <climits>

namespace datamaker
{

namespace
{

zip_fileinfo FixedFileInfo()
{
    zip_fileinfo info = {};
    info.tmz_date.tm_year = 2000;
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    return info;
}

} // namespace

ArchiveWriter::ArchiveWriter(const std::string& hostPath)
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

bool ArchiveWriter::Close()
{
    if (!m_zip)
        return !m_failed;
    bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
    if (!closed)
        m_failed = true;
    return !m_failed;
}

} // namespace datamaker
