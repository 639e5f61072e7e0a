#include "engine/files/CacheFile.h"

#include <algorithm>
#include <cstdio>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kMaxBuildIdBytes = 256;

int FindBuildIdNote(dl_phdr_info* info, size_t, void* result)
{
    // The first object listed is the program itself: one call is enough.
    auto* hex = static_cast<std::string*>(result);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
        size_t left = header.p_memsz;
        while (left >= sizeof(ElfW(Nhdr)))
        {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof(note));
            const size_t nameBytes = (note.n_namesz + 3) & ~size_t{3};
            const size_t descBytes = (note.n_descsz + 3) & ~size_t{3};
            if (sizeof(note) + nameBytes + descBytes > left)
                break;
            const uint8_t* name = at + sizeof(note);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
            {
                const uint8_t* id = name + nameBytes;
                for (size_t b = 0; b < note.n_descsz; ++b)
                {
                    char digits[3];
                    std::snprintf(digits, sizeof(digits), "%02x", id[b]);
                    *hex += digits;
                }
                return 1;
            }
            at += sizeof(note) + nameBytes + descBytes;
            left -= sizeof(note) + nameBytes + descBytes;
        }
    }
    return 1;
}

} // namespace

uint64_t HashBytes(const void* data, size_t bytes, uint64_t seed)
{
    // Four independent lanes of multiply and mix over 32-byte blocks, folded at the end: quick
    // enough to check tens of megabytes at a start.
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    const auto* at = static_cast<const uint8_t*>(data);
    uint64_t lanes[4] = {seed ^ 0x243F6A8885A308D3ull, seed ^ 0x13198A2E03707344ull, seed ^ 0xA4093822299F31D0ull,
                         seed ^ 0x082EFA98EC4E6C89ull};
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            uint64_t word;
            std::memcpy(&word, at + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    uint64_t hash = bytes * kPrime;
    for (uint64_t lane : lanes)
        hash = ((hash ^ lane) * kPrime) ^ (hash >> 31);
    for (; i < bytes; i += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, at + i, std::min<size_t>(8, bytes - i));
        hash = (hash ^ word) * kPrime;
        hash ^= hash >> 29;
    }
    return hash;
}

std::string ProgramBuildId()
{
    std::string id;
    dl_iterate_phdr(FindBuildIdNote, &id);
    if (!id.empty())
        return id;
    struct stat status
    {
    };
    if (stat("/proc/self/exe", &status) != 0)
        return "unknown";
    return std::to_string(status.st_size) + '.' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
}

kxCacheFile::kxCacheFile(const std::string& hostPath, const char (&magic)[8], const std::string& buildId)
{
    const int file = hostPath.empty() ? -1 : open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        m_why = "missing";
        return;
    }
    struct stat status
    {
    };
    const bool sized = fstat(file, &status) == 0 && status.st_size > 0;
    // Populated at once: the pages are in the page cache, and one call maps them all.
    void* mapping =
        sized ? mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0)
              : MAP_FAILED;
    close(file);
    if (mapping == MAP_FAILED)
    {
        m_why = "unreadable";
        return;
    }
    m_mapping = mapping;
    m_mappingBytes = static_cast<size_t>(status.st_size);

    const auto* bytes = static_cast<const uint8_t*>(mapping);
    uint64_t stored = 0;
    if (m_mappingBytes < sizeof(magic) + sizeof(uint32_t) + sizeof(stored) ||
        std::memcmp(bytes, magic, sizeof(magic)) != 0)
    {
        m_why = "damaged";
        return;
    }
    std::memcpy(&stored, bytes + m_mappingBytes - sizeof(stored), sizeof(stored));
    if (HashBytes(bytes, m_mappingBytes - sizeof(stored)) != stored)
    {
        m_why = "damaged";
        return;
    }
    kxCacheReader reader{bytes + sizeof(magic), m_mappingBytes - sizeof(magic) - sizeof(stored)};
    std::string id;
    if (!reader.GetString(id, kMaxBuildIdBytes))
    {
        m_why = "damaged";
        return;
    }
    if (id != buildId)
    {
        m_why = "another build";
        return;
    }
    m_body = reader.at;
    m_bodyBytes = reader.left;
}

kxCacheFile::~kxCacheFile()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
}

bool kxCacheFile::Write(const std::string& hostPath, const char (&magic)[8], const std::string& buildId,
                        const std::vector<uint8_t>& body)
{
    if (hostPath.empty())
        return false;
    kxCacheWriter head;
    head.PutBytes(magic, sizeof(magic));
    head.PutString(buildId);
    // The checksum covers the head and the body as one run of bytes.
    std::vector<uint8_t> whole;
    whole.reserve(head.bytes.size() + body.size() + sizeof(uint64_t));
    whole.insert(whole.end(), head.bytes.begin(), head.bytes.end());
    whole.insert(whole.end(), body.begin(), body.end());
    const uint64_t sum = HashBytes(whole.data(), whole.size());
    const auto* sumBytes = reinterpret_cast<const uint8_t*>(&sum);
    whole.insert(whole.end(), sumBytes, sumBytes + sizeof(sum));

    const std::string temporary = hostPath + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file && std::fwrite(whole.data(), 1, whole.size(), file) == whole.size();
    written = file && std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), hostPath.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
