/*
 * Starts a KX2 file in memory with its magic and header fields, and moves whole byte vectors to
 * and from host files.
 */
#include "tools/datamaker/Kx2FileBuilder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace datamaker
{

Kx2FileBuilder::Kx2FileBuilder(std::initializer_list<int32_t> headerFields)
{
    WriteKX2Magic(*this);
    for (int32_t field : headerFields)
        WriteInt32(field);
}

bool SaveFileBytes(const std::string& hostPath, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::path path(hostPath);
    // A failure here is not checked by itself, because opening the file below then fails too.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<uint8_t> LoadFileBytes(const std::string& hostPath)
{
    std::ifstream file(hostPath, std::ios::binary);
    if (!file)
        return {};
    // An empty file and an unreadable one both give an empty vector, so callers cannot tell them
    // apart.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace datamaker
