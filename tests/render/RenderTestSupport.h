// Helpers shared by the render tests: a log target that keeps its lines, and a temporary data
// folder registered as the only file source.
#pragma once

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class RecordingLogTarget : public kxLogTarget
{
public:
    RecordingLogTarget() : previousLevel(kxLog::Get().GetLevel())
    {
        kxLog::Get().AddTarget(this);
        SetLevel(3);
    }
    ~RecordingLogTarget() override
    {
        kxLog::Get().RemoveTarget(this);
        kxLog::Get().SetLevels(previousLevel); // the process-wide level as it was
    }
    const int previousLevel;
    void Print(const kxString& text) override { lines.push_back(text.ToUtf8()); }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::vector<std::string> lines;
};

// A fresh folder under the system temporary folder, registered as the only file source for
// the life of the object.
class TempDataFolder
{
public:
    TempDataFolder()
    {
        static int counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("kx_render_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(root);
        ClearFileSources();
        AddFileSource(std::make_unique<kxFolderSource>(root.string()));
    }
    ~TempDataFolder()
    {
        ClearFileSources();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream file(root / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path root;
};
