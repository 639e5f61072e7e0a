// Fixtures for tests of file readers and writers: a temporary data folder, a scope that points
// the data root and the file-source list at it, a log target that records lines, and a disk that
// fills up.
//
// Tests never change the working directory: they give the temporary folder to the sources
// (and to SetDataRoot for write streams) and restore both when the scope ends.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/String.h"

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class kxTempFolder
{
public:
    kxTempFolder();
    ~kxTempFolder();
    kxTempFolder(const kxTempFolder&) = delete;
    kxTempFolder& operator=(const kxTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Host path of a file below the folder ('/' separators, exact case).
    std::string HostPath(const std::string& relative) const;
    // Writes a file (creating its folders); fails the test when it cannot.
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    void WriteText(const std::string& relative, const std::string& text) const;
    void MakeFolder(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    std::vector<uint8_t> Read(const std::string& relative) const;

private:
    std::string m_path;
};

// While it lives: the data root is the folder and the file-source list starts empty. Restores
// the working directory as data root and an empty list at the end.
class kxDataRootScope
{
public:
    explicit kxDataRootScope(const kxTempFolder& folder);
    ~kxDataRootScope();
    kxDataRootScope(const kxDataRootScope&) = delete;
    kxDataRootScope& operator=(const kxDataRootScope&) = delete;
};

// Records every line the log delivers while it lives (attached at level 3).
class kxLogCapture : public kxLogTarget
{
public:
    kxLogCapture();
    ~kxLogCapture() override;
    void Print(const kxString& text) override { lines.push_back(text); }

    // Lines equal to text.
    int Count(const kxString& text) const;
    // Lines that contain part.
    int CountContaining(const kxString& part) const;

    std::vector<kxString> lines;

private:
    // The process-wide log level stays raised after a target goes; the capture puts it back.
    int m_previousLevel;
};

// While it lives, no file of this process may grow beyond bytes: a write past it fails as on a
// full disk (the signal the system raises for it is ignored). The superuser is bound by it too,
// where read-only folders do not stop it.
class kxFileSizeLimitScope
{
public:
    explicit kxFileSizeLimitScope(uint64_t bytes);
    ~kxFileSizeLimitScope();
    kxFileSizeLimitScope(const kxFileSizeLimitScope&) = delete;
    kxFileSizeLimitScope& operator=(const kxFileSizeLimitScope&) = delete;

private:
    uint64_t m_previousLimit;
    void (*m_previousHandler)(int);
};
