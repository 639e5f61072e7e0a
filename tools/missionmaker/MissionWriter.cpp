#include "tools/missionmaker/MissionWriter.h"

#include <filesystem>
#include <fstream>

namespace missionmaker
{

std::vector<uint8_t> MissionGraph::Save(const std::vector<int32_t>& roots, int32_t dataVersion)
{
    kxMemoryWriteStream stream;
    kxSerializeSave writer;
    writer.SetScene(&m_scene);
    writer.SetDataVersion(dataVersion);
    writer.WriteStream(stream, roots);
    return stream.Bytes();
}

bool MissionGraph::SaveFile(const std::string& hostPath, const std::vector<int32_t>& roots)
{
    const std::vector<uint8_t> bytes = Save(roots);
    const std::filesystem::path path(hostPath);
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace missionmaker
