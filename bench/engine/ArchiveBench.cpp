// Reading and inflating every member of a generated 50 MB data archive: through the archive
// source and its streams, against the same bytes read with plain minizip in one loop.
// BM_ArchiveVsPlainMinizip reports the ratio (archive source time / plain minizip time).
#include "engine/files/PackedArchive.h"

#include <benchmark/benchmark.h>
#include <unzip.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr int kMembers = 50;
constexpr size_t kMemberSize = 1024 * 1024;
constexpr int32_t kChunk = 64 * 1024;

// The archive, made once per run in a temporary folder and removed at exit.
class BenchArchive
{
public:
    BenchArchive()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        zipFile zip = zipOpen64((folder + "/Data.KXP").c_str(), APPEND_STATUS_CREATE);
        std::vector<uint8_t> bytes(kMemberSize);
        uint32_t state = 12345;
        for (int member = 0; member < kMembers; ++member)
        {
            // Compressible, like game data: runs of repeated values between noise.
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                state = state * 1103515245u + 12345u;
                bytes[i] = (i % 64) < 40 ? static_cast<uint8_t>(i / 4096) : static_cast<uint8_t>(state >> 24);
            }
            zip_fileinfo info = {};
            std::string name = "Bench/Member" + std::to_string(member) + ".bin";
            zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0);
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    ~BenchArchive()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string folder;
};

BenchArchive& Archive()
{
    static BenchArchive archive;
    return archive;
}

int64_t ReadThroughSource(kxArchiveSource& source, const std::vector<kxString>& members)
{
    std::vector<uint8_t> buffer(kChunk);
    int64_t total = 0;
    for (const kxString& member : members)
    {
        std::unique_ptr<kxStream> stream(source.OpenRead(member));
        int32_t got;
        while ((got = stream->Read(buffer.data(), kChunk)) > 0)
            total += got;
    }
    return total;
}

int64_t ReadWithPlainMinizip(const std::string& path)
{
    std::vector<uint8_t> buffer(kChunk);
    int64_t total = 0;
    unzFile zip = unzOpen64(path.c_str());
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip))
    {
        unzOpenCurrentFile(zip);
        int got;
        while ((got = unzReadCurrentFile(zip, buffer.data(), kChunk)) > 0)
            total += got;
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return total;
}

std::vector<kxString> MemberNames(kxArchiveSource& source)
{
    std::vector<kxString> members;
    source.Find(members, kxString("Bench\\*"), true, false);
    return members;
}

void BM_ArchiveSourceReadAll(benchmark::State& state)
{
    kxArchiveSource source(kxString("Data.KXP"), Archive().folder);
    std::vector<kxString> members = MemberNames(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadThroughSource(source, members));
    state.SetBytesProcessed(state.iterations() * kMembers * static_cast<int64_t>(kMemberSize));
}

void BM_PlainMinizipReadAll(benchmark::State& state)
{
    std::string path = Archive().folder + "/Data.KXP";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWithPlainMinizip(path));
    state.SetBytesProcessed(state.iterations() * kMembers * static_cast<int64_t>(kMemberSize));
}

void BM_ArchiveVsPlainMinizip(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    kxArchiveSource source(kxString("Data.KXP"), Archive().folder);
    std::vector<kxString> members = MemberNames(source);
    std::string path = Archive().folder + "/Data.KXP";
    double ours = 0;
    double plain = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        benchmark::DoNotOptimize(ReadThroughSource(source, members));
        auto middle = Clock::now();
        benchmark::DoNotOptimize(ReadWithPlainMinizip(path));
        auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        plain += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}

} // namespace

BENCHMARK(BM_ArchiveSourceReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMinizipReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveVsPlainMinizip)->Unit(benchmark::kMillisecond);
