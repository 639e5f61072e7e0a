/*
 * Stores a block of bytes on disk so that a later run passing the same build id can take it back,
 * and works out that id for the running program. Write lays out magic, build id, body and a
 * closing 64-bit checksum; the constructor reads the file whole and tests length, magic, checksum
 * and build id in that order. The body is exposed only when every test passes, otherwise m_state
 * tells which kind of failure it was. Both sides share HashBytes, so changing its arithmetic makes
 * existing files count as damaged.
 */
#include "engine/files/CacheFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kMaxBuildIdBytes = 256;
// A cache file larger than this is not one the program wrote: it is not read to its end.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// dl_iterate_phdr stops at the first non-zero result, and both exits return 1, so libraries listed
// later cannot supply an id. Without a matching note the string stays empty and ProgramBuildId
// falls back to the executable's file status.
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
            // Name and description are each padded to 4 bytes: a 5-byte name occupies 8, while
            // "GNU" with its terminating 0 occupies exactly 4. Stepping to the next note needs the
            // padded sizes.
            const size_t nameBytes = (note.n_namesz + 3) & ~size_t{3};
            const size_t descBytes = (note.n_descsz + 3) & ~size_t{3};
            // A note claiming more than the segment still holds ends the walk of this segment;
            // otherwise left would wrap below zero.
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
    // The length is mixed in because the tail is padded with zeros: without it, 5 bytes and the
    // same 5 followed by a 0 would hash alike.
    uint64_t hash = bytes * kPrime;
    for (uint64_t lane : lanes)
        hash = ((hash ^ lane) * kPrime) ^ (hash >> 31);
    // The rest goes in 8 bytes at a time. For 45 bytes, one block covers 0 to 31, then come a full
    // word at 32 and the 5 bytes at 40 with three zeros.
    for (; i < bytes; i += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, at + i, std::min<size_t>(8, bytes - i));
        hash = (hash ^ word) * kPrime;
        hash ^= hash >> 29;
    }
    return hash;
}

uint64_t HashCacheEntry(const void* data, size_t bytes)
{
    return HashBytes(data, bytes, 0x4B5843456E747279ull);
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
        const int error = hostPath.empty() ? ENOENT : errno;
        m_state = error == ENOENT ? State::Missing : State::Unreadable;
        m_reason = std::strerror(error);
        return;
    }
    struct stat status
    {
    };
    // Opening a directory read-only succeeds, so a folder shows up only here and not as an open
    // error.
    if (fstat(file, &status) == 0 && S_ISDIR(status.st_mode))
    {
        close(file);
        m_state = State::Folder;
        return;
    }
    // Read to the end rather than to the length stat gave: the file may change meanwhile, and
    // whatever is read is checked as a whole below.
    bool tooLong = false;
    int error = 0;
    std::vector<uint8_t> bytes;
    // The extra byte leaves room for the read that reports the end: a 1000-byte file gets 1001
    // bytes, and the second read returns 0 without the buffer growing.
    bytes.resize(status.st_size > 0 && static_cast<uint64_t>(status.st_size) < kMaxFileBytes
                     ? static_cast<size_t>(status.st_size) + 1
                     : size_t{64} << 10);
    size_t filled = 0;
    for (;;)
    {
        // This must come before the read, since a read into zero remaining bytes returns 0 and
        // would pass for the end of the file. Growth stops one byte past the limit, so a file of
        // exactly kMaxFileBytes is still accepted.
        if (filled == bytes.size())
        {
            if (bytes.size() > kMaxFileBytes)
            {
                tooLong = true;
                break;
            }
            bytes.resize(std::min(bytes.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t got = read(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    close(file);
    if (error != 0)
    {
        m_state = State::Unreadable;
        m_reason = std::strerror(error);
        return;
    }
    bytes.resize(filled);
    // Set ahead of the checks, so each early return below leaves the file marked as damaged until
    // a later state replaces it.
    m_state = State::Damaged;
    uint64_t stored = 0;
    // At least 20 bytes are needed (8 + 4 + 8); testing this first keeps the size subtractions
    // below from wrapping.
    if (tooLong || bytes.size() < sizeof(magic) + sizeof(uint32_t) + sizeof(stored) ||
        std::memcmp(bytes.data(), magic, sizeof(magic)) != 0)
        return;
    std::memcpy(&stored, bytes.data() + bytes.size() - sizeof(stored), sizeof(stored));
    if (HashBytes(bytes.data(), bytes.size() - sizeof(stored)) != stored)
        return;
    kxCacheReader reader{bytes.data() + sizeof(magic), bytes.size() - sizeof(magic) - sizeof(stored)};
    std::string id;
    if (!reader.GetString(id, kMaxBuildIdBytes))
        return;
    if (id != buildId)
    {
        m_state = State::AnotherBuild;
        return;
    }
    // m_body points into m_bytes, so m_bytes must stay unchanged while the body is in use. The
    // reader was given a length without the checksum, so its remainder is the body alone.
    const size_t bodyAt = static_cast<size_t>(reader.at - bytes.data());
    m_state = State::Usable;
    m_bytes = std::move(bytes);
    m_body = m_bytes.data() + bodyAt;
    m_bodyBytes = reader.left;
}

kxCacheFile::~kxCacheFile() = default;

bool kxCacheFile::Write(const std::string& hostPath, const char (&magic)[8], const std::string& buildId,
                        const std::vector<uint8_t>& body, std::string* why)
{
    if (hostPath.empty())
    {
        if (why)
            *why = "it has no place";
        return false;
    }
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

    // The data goes to a neighbouring name first and rename then replaces the target in one step,
    // so a failed write leaves the earlier cache file intact.
    const std::string temporary = hostPath + ".tmp";
    int error = 0;
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        error = errno;
    if (file && std::fwrite(whole.data(), 1, whole.size(), file) != whole.size())
        error = errno ? errno : EIO;
    // Closing flushes what is still buffered, so a full disk may show up only here; an earlier
    // write error keeps precedence.
    if (file && std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && std::rename(temporary.c_str(), hostPath.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        std::remove(temporary.c_str());
        if (why)
            *why = std::strerror(error);
        return false;
    }
    return true;
}
