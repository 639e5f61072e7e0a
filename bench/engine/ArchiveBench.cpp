// Reading and inflating every member of a generated data archive: through the archive source and
// its streams, against the same bytes read with plain minizip in one loop. Two archives of about
// 50 MB each: 50 members of 1 MiB (inflating dominates) and 5 000 members of 10 KiB (opening a
// member dominates). BM_ArchiveVsPlainMinizip reports the ratio (archive source time / plain
// minizip time) for each; opening members one by one should cost at most twice the plain loop.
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

constexpr int32_t kChunk = 64 * 1024;

struct ArchiveShape
{
    int members;
    size_t memberSize;
};

constexpr ArchiveShape kShapes[] = {
    {50, 1024 * 1024}, // few large members
    {5000, 10 * 1024}, // many small members
};

// One archive per shape, made once per run in a temporary folder and removed at exit.
class BenchArchive
{
public:
    explicit BenchArchive(const ArchiveShape& shape) : shape(shape)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        zipFile zip = zipOpen64((folder + "/Data.KXP").c_str(), APPEND_STATUS_CREATE);
        std::vector<uint8_t> bytes(shape.memberSize);
        uint32_t state = 12345;
        for (int member = 0; member < shape.members; ++member)
        {
            // Compressible, like game data: runs of repeated values between noise.
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                state = state * 1103515245u + 12345u;
                bytes[i] = (i % 64) < 40 ? static_cast<uint8_t>(i / 4096 + member) : static_cast<uint8_t>(state >> 24);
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

    int64_t TotalBytes() const { return shape.members * static_cast<int64_t>(shape.memberSize); }

    ArchiveShape shape;
    std::string folder;
};

BenchArchive& Archive(int64_t shapeIndex)
{
    static BenchArchive few(kShapes[0]);
    static BenchArchive many(kShapes[1]);
    return shapeIndex == 0 ? few : many;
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
    BenchArchive& archive = Archive(state.range(0));
    kxArchiveSource source(kxString("Data.KXP"), archive.folder);
    std::vector<kxString> members = MemberNames(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadThroughSource(source, members));
    state.SetBytesProcessed(state.iterations() * archive.TotalBytes());
}

void BM_PlainMinizipReadAll(benchmark::State& state)
{
    BenchArchive& archive = Archive(state.range(0));
    std::string path = archive.folder + "/Data.KXP";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWithPlainMinizip(path));
    state.SetBytesProcessed(state.iterations() * archive.TotalBytes());
}

void BM_ArchiveVsPlainMinizip(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    BenchArchive& archive = Archive(state.range(0));
    kxArchiveSource source(kxString("Data.KXP"), archive.folder);
    std::vector<kxString> members = MemberNames(source);
    std::string path = archive.folder + "/Data.KXP";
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
    state.counters["members"] = archive.shape.members;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}

// Argument: 0 = 50 members of 1 MiB, 1 = 5 000 members of 10 KiB.
BENCHMARK(BM_ArchiveSourceReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMinizipReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveVsPlainMinizip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
