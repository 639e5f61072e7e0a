#include "tests/support/FileFixtures.h"

#include "engine/files/FileSource.h"
#include "engine/files/PathResolver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

kxTempFolder::kxTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kxdata-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary folder";
}

kxTempFolder::~kxTempFolder()
{
    if (!m_path.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
}

std::string kxTempFolder::HostPath(const std::string& relative) const
{
    return m_path + "/" + relative;
}

void kxTempFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    std::filesystem::path path(HostPath(relative));
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(static_cast<bool>(file)) << "cannot write " << path;
}

void kxTempFolder::WriteText(const std::string& relative, const std::string& text) const
{
    Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

void kxTempFolder::MakeFolder(const std::string& relative) const
{
    std::error_code error;
    std::filesystem::create_directories(HostPath(relative), error);
}

bool kxTempFolder::Exists(const std::string& relative) const
{
    return std::filesystem::exists(HostPath(relative));
}

std::vector<uint8_t> kxTempFolder::Read(const std::string& relative) const
{
    std::ifstream file(HostPath(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

kxDataRootScope::kxDataRootScope(const kxTempFolder& folder)
{
    ClearFileSources();
    SetDataRoot(folder.Path());
}

kxDataRootScope::~kxDataRootScope()
{
    ClearFileSources();
    SetDataRoot(".");
}

kxLogCapture::kxLogCapture() : m_previousLevel(kxLog::Get().GetLevel())
{
    kxLog::Get().AddTarget(this);
    SetLevel(KX_LOG_VERBOSE);
}

kxLogCapture::~kxLogCapture()
{
    if (GetLog())
        GetLog()->RemoveTarget(this);
    kxLog::Get().SetLevels(m_previousLevel);
}

int kxLogCapture::Count(const kxString& text) const
{
    int count = 0;
    for (const kxString& line : lines)
        count += line == text ? 1 : 0;
    return count;
}

int kxLogCapture::CountContaining(const kxString& part) const
{
    int count = 0;
    for (const kxString& line : lines)
        count += line.Find(part) < line.Length() ? 1 : 0;
    return count;
}

kxFileSizeLimitScope::kxFileSizeLimitScope(uint64_t bytes)
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previousLimit = limit.rlim_cur;
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

kxFileSizeLimitScope::~kxFileSizeLimitScope()
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_previousLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}
