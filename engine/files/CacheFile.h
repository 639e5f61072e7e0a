// kxCacheFile: a file of things the program can make again but would rather not make at every
// start (the fonts' atlases, the translated shader programs), kept beside the settings.
//
// A cache file is an 8-byte magic (what it holds and the layout's version), the build id of the
// program that wrote it, a body the owner lays out, and a checksum of everything before it.
// kxCacheFile reads the file into the process's memory and hands out the body only when the
// magic, the length, the checksum and the build id all match; otherwise GetState() says what
// was wrong and the owner makes everything again. Numbers are in the machine's own byte order,
// which the build id ties to the machine anyway. Write replaces the file whole: written aside,
// then renamed over it.
//
// The one thing to know: the body is the program's own copy, read once: whatever happens to the
// file afterwards (cut, copied over, replaced) changes nothing the program holds. The checksum
// finds damage, not design: the owner still checks every number of the body before it sizes,
// indexes or draws anything. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A checksum of the bytes (64 bits; it finds damage, not tampering).
uint64_t HashBytes(const void* data, size_t bytes, uint64_t seed = 0);
// The checksum an entry of a cache body keeps beside its key: made from the entry's bytes when
// the entry is made, and seeded apart from the file's own.
uint64_t HashCacheEntry(const void* data, size_t bytes);

// The GNU build id of the running program in hex, or its length and modification time when it
// has none.
std::string ProgramBuildId();

class kxCacheFile
{
public:
    kxCacheFile(const std::string& hostPath, const char (&magic)[8], const std::string& buildId);
    ~kxCacheFile();
    kxCacheFile(const kxCacheFile&) = delete;
    kxCacheFile& operator=(const kxCacheFile&) = delete;

    enum class State
    {
        Usable,
        Missing,      // no file of that name
        Folder,       // a folder stands where the file should be
        Unreadable,   // the system refused to read it (Reason() says why)
        Damaged,      // wrong magic, length or checksum
        AnotherBuild, // a whole file, written by another build of the program
    };

    bool IsUsable() const { return m_state == State::Usable; }
    State GetState() const { return m_state; }
    // The system's words for an unreadable file ("Permission denied").
    const std::string& Reason() const { return m_reason; }
    const uint8_t* Body() const { return m_body; }
    size_t BodyBytes() const { return m_bodyBytes; }

    // Writes the file; false and the system's words for the refusal in why when that fails.
    static bool Write(const std::string& hostPath, const char (&magic)[8], const std::string& buildId,
                      const std::vector<uint8_t>& body, std::string* why = nullptr);

private:
    std::vector<uint8_t> m_bytes;
    const uint8_t* m_body = nullptr;
    size_t m_bodyBytes = 0;
    State m_state = State::Missing;
    std::string m_reason;
};

// Reads a cache body's fields in order; a read past the end clears ok and gives zeros.
struct kxCacheReader
{
    const uint8_t* at;
    size_t left;
    bool ok = true;

    const uint8_t* Take(size_t bytes)
    {
        if (!ok || bytes > left)
        {
            ok = false;
            return nullptr;
        }
        const uint8_t* taken = at;
        at += bytes;
        left -= bytes;
        return taken;
    }
    template <class T>
    T Get()
    {
        T value{};
        if (const uint8_t* bytes = Take(sizeof(T)))
            std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A string of a 32-bit length, at most maxBytes long; false (ok cleared) otherwise.
    bool GetString(std::string& text, uint32_t maxBytes)
    {
        const uint32_t length = Get<uint32_t>();
        const uint8_t* bytes = ok && length <= maxBytes ? Take(length) : nullptr;
        if (!bytes)
        {
            ok = false;
            return false;
        }
        text.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
};

// Appends the fields of a cache body.
struct kxCacheWriter
{
    std::vector<uint8_t> bytes;

    void PutBytes(const void* data, size_t count)
    {
        const auto* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + count);
    }
    template <class T>
    void Put(T value)
    {
        PutBytes(&value, sizeof(T));
    }
    void PutString(const std::string& text)
    {
        Put<uint32_t>(static_cast<uint32_t>(text.size()));
        PutBytes(text.data(), text.size());
    }
};
