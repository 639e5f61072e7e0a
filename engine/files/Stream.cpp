/*
 * Turns raw bytes into typed little-endian values and back, keeping errors as flags that the
 * caller asks for later. On the read side the typed readers funnel through ReadBytes into the
 * subclass's Read, and string lengths found in the data pass CheckCount before they size a buffer.
 * On the write side the typed writers build small byte arrays for the virtual Write, which ends
 * either in a kxStdioWriter or in a growing vector. Both sides keep their failure flag set once it
 * is up, so a caller can process a whole record and check once at the end.
 */
#include "engine/files/Stream.h"

#include "engine/core/Log.h"
#include "engine/files/PathResolver.h"
#include "engine/math/Math.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>

// --- kxStream ---

kxStream::~kxStream() = default;

// The position comes from the virtual Tell, so this works for any subclass that knows its size:
// with size 100 and position 40 it gives 60. A position at or past the end gives 0, which makes
// CheckCount refuse any positive count of sized items.
int32_t kxStream::Remaining()
{
    if (m_size < 0)
        return 0;
    int32_t position = Tell();
    if (position < 0 || position >= m_size)
        return 0;
    return m_size - position;
}

// The buffer is cleared before the read, so four bytes asked and two delivered leave two real
// bytes followed by two zeros. A short read only sets the flag; unlike Fail it neither logs nor
// moves the stream. A count of zero or less succeeds without touching the buffer.
bool kxStream::ReadBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return true;
    std::memset(buffer, 0, static_cast<size_t>(count));
    int32_t delivered = Read(buffer, count);
    if (delivered == count)
        return true;
    // A negative answer (damaged archive member) may have left partial bytes behind.
    if (delivered < 0)
        std::memset(buffer, 0, static_cast<size_t>(count));
    m_failed = true;
    return false;
}

bool kxStream::ReadInt32s(int32_t* values, int32_t count)
{
    if (count <= 0)
        return true;
    // Above 536870911 the product count * 4 would overflow int32, so such a count is refused
    // before the multiplication and the array is left as it was.
    if (count > INT32_MAX / 4)
    {
        Fail();
        return false;
    }
    // The bytes land in the array in file order, which is already right on a little-endian host;
    // only a big-endian one has to swap each value.
    const bool complete = ReadBytes(values, count * 4);
    if constexpr (std::endian::native == std::endian::big)
        for (int32_t i = 0; i < count; ++i)
            values[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(values[i])));
    return complete;
}

uint8_t kxStream::ReadByte()
{
    uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

int16_t kxStream::ReadInt16()
{
    uint8_t bytes[2];
    ReadBytes(bytes, 2);
    // Shifting makes the result independent of the host's byte order: bytes FE FF combine to
    // 0xFFFE, and the cast turns that into -2.
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t kxStream::ReadUInt32()
{
    uint8_t bytes[4];
    ReadBytes(bytes, 4);
    // Each byte is widened to unsigned before its shift, because a plain int would be shifted into
    // its sign bit by a top byte of 0x80 or more.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

int32_t kxStream::ReadInt32()
{
    return static_cast<int32_t>(ReadUInt32());
}

float kxStream::ReadFloat()
{
    uint32_t bits = ReadUInt32();
    float value;
    // Copying the bits avoids the aliasing trouble of a pointer cast; 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

kxString kxStream::ReadString()
{
    int32_t length = ReadInt32();
    // The length is checked against what is left before the vector is sized, so a damaged length
    // cannot cause a huge allocation.
    if (length == 0 || !CheckCount(length, 1))
        return kxString();
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    ReadBytes(bytes.data(), length);
    kxString text;
    text.Resize(length);
    for (int32_t k = 0; k < length; ++k)
        text[k] = static_cast<char16_t>(bytes[static_cast<size_t>(k)]);
    return text;
}

kxString kxStream::ReadWideString()
{
    int32_t length = ReadInt32();
    if (length == 0 || !CheckCount(length, 2))
        return kxString();
    std::vector<uint8_t> bytes(static_cast<size_t>(length) * 2);
    // CheckCount has already held length to half of what remains, so doubling it still fits an
    // int32.
    ReadBytes(bytes.data(), length * 2);
    kxString text;
    text.Resize(length);
    for (int32_t k = 0; k < length; ++k)
    {
        size_t at = static_cast<size_t>(k) * 2;
        text[k] = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    return text;
}

// Dividing the remainder instead of multiplying the count rules out overflow: with 10 bytes left
// and 4 per item, 10 / 4 is 2, so a count of 2 passes and 3 fails. With bytesPerItem at zero or
// less only the sign of count is tested.
bool kxStream::CheckCount(int64_t count, int64_t bytesPerItem)
{
    if (count < 0 || (bytesPerItem > 0 && count > Remaining() / bytesPerItem))
    {
        Fail();
        return false;
    }
    return true;
}

void kxStream::Fail()
{
    m_failed = true;
    // The log has a flag of its own because ReadBytes may have set m_failed silently; the first
    // Fail after that must still print its line.
    if (!m_reportedError)
    {
        m_reportedError = true;
        kxLog::Print("%s contains errors", m_name);
    }
    // What follows an impossible length is not trusted: the rest reads as zeros.
    if (m_size >= 0)
        Seek(0, 2);
}

// --- kxNullStream ---

int32_t kxNullStream::Read(void* buffer, int32_t count)
{
    // The buffer is zeroed although 0 is returned, so a caller that ignores the count still sees
    // zeros.
    if (buffer && count > 0)
        std::memset(buffer, 0, static_cast<size_t>(count));
    return 0;
}

// --- kxFileStream ---

kxFileStream::kxFileStream(kxString name, const std::string& hostPath) : kxStream(std::move(name), -1)
{
    m_file = std::fopen(hostPath.c_str(), "rb");
    if (!m_file)
        return;
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        // Folders open for reading on Linux; on the file sources' terms they are not files.
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    // The size is measured by going to the end, and the return to the start makes the first read
    // begin at byte 0.
    fseeko(m_file, 0, SEEK_END);
    off_t end = ftello(m_file);
    fseeko(m_file, 0, SEEK_SET);
    // A file beyond INT32_MAX bytes reports INT32_MAX, and a failed ftello (-1) becomes size 0.
    m_size = static_cast<int32_t>(std::clamp<off_t>(end, 0, INT32_MAX));
}

kxFileStream::~kxFileStream()
{
    if (m_file)
        std::fclose(m_file);
}

void kxFileStream::Seek(int32_t offset, int32_t origin)
{
    // Origins outside 0 to 2 are ignored here, since they would index past kWhence.
    if (!m_file || origin < 0 || origin > 2)
        return;
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    fseeko(m_file, offset, kWhence[origin]);
}

int32_t kxFileStream::Tell()
{
    if (!m_file)
        return 0;
    return static_cast<int32_t>(ftello(m_file));
}

int32_t kxFileStream::Read(void* buffer, int32_t count)
{
    if (!m_file || count <= 0)
        return 0;
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

// --- kxMemoryStream ---

kxMemoryStream::kxMemoryStream(kxString name, std::vector<uint8_t> bytes)
    : kxStream(std::move(name), static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX))),
      m_bytes(std::move(bytes))
{
}

// The sum is made in 64 bits and clamped to 0..m_size, which keeps the position usable by Read:
// from 90 in a stream of 100, moving 20 forward lands on 100. Any origin other than 1 or 2 counts
// from the start.
void kxMemoryStream::Seek(int32_t offset, int32_t origin)
{
    int64_t base = origin == 1 ? m_position : origin == 2 ? m_size : 0;
    m_position = static_cast<int32_t>(std::clamp<int64_t>(base + offset, 0, m_size));
}

int32_t kxMemoryStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || m_position >= m_size)
        return 0;
    int32_t delivered = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(delivered));
    m_position += delivered;
    return delivered;
}

// --- kxWriteStream ---

kxWriteStream::~kxWriteStream() = default;

void kxWriteStream::WriteByte(uint8_t value)
{
    Write(&value, 1);
}

void kxWriteStream::WriteInt16(int16_t value)
{
    // The unsigned copy gives the exact bit pattern to split: -2 becomes 0xFFFE and is stored as
    // FE FF, which ReadInt16 turns back into -2.
    uint16_t bits = static_cast<uint16_t>(value);
    uint8_t bytes[2] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
    Write(bytes, 2);
}

void kxWriteStream::WriteInt32(int32_t value)
{
    WriteUInt32(static_cast<uint32_t>(value));
}

void kxWriteStream::WriteUInt32(uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(bytes, 4);
}

void kxWriteStream::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

void kxWriteStream::WriteString(const kxString& text, int32_t count)
{
    if (count < 0)
        count = text.Length();
    // The prefix is the requested count, not the text's length, so a reader also consumes the
    // padding: "ab" with count 4 is stored as 4, 'a', 'b', 0, 0.
    WriteInt32(count);
    if (count == 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count), 0);
    int32_t copied = std::min(count, text.Length());
    for (int32_t k = 0; k < copied; ++k)
        bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(text[k] & 0xFF);
    Write(bytes.data(), count);
}

void kxWriteStream::WriteWideString(const kxString& text, int32_t count)
{
    if (count < 0)
        count = text.Length();
    WriteInt32(count);
    if (count == 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2, 0);
    int32_t copied = std::min(count, text.Length());
    for (int32_t k = 0; k < copied; ++k)
    {
        bytes[static_cast<size_t>(k) * 2] = static_cast<uint8_t>(text[k] & 0xFF);
        bytes[static_cast<size_t>(k) * 2 + 1] = static_cast<uint8_t>(text[k] >> 8);
    }
    Write(bytes.data(), count * 2);
}

// --- kxFileWriteStream ---

kxFileWriteStream::kxFileWriteStream(const kxString& path) : kxWriteStream(path)
{
    // Until a file is open, the stream has failed; the reason is logged here.
    m_out.failed = true;
    std::string utf8 = path.ToUtf8();
    // The path is tested before it is resolved, so one that leaves the data folders does not reach
    // ResolveForWrite. Both early returns leave no file open and the failed flag up.
    if (!IsConfinedPath(utf8))
    {
        kxLog::Print("kxFileWriteStream: ^1%s^7 is outside the data folders", path);
        return;
    }
    std::string hostPath = kxPathResolver(GetDataRoot()).ResolveForWrite(utf8);
    if (hostPath.empty())
    {
        kxLog::Print("kxFileWriteStream: cannot create ^1%s^7", path);
        return;
    }
    Open(hostPath);
}

kxFileWriteStream::kxFileWriteStream(const kxHostPath& path) : kxWriteStream(kxString::FromUtf8(path.utf8))
{
    Open(path.utf8);
}

void kxFileWriteStream::Open(const std::string& hostPath)
{
    m_out.file = std::fopen(hostPath.c_str(), "wb");
    // This replaces the failed flag that the data path constructor raised beforehand. When opening
    // fails, Close later answers false without a second log line.
    m_out.failed = m_out.file == nullptr;
    if (!m_out.file)
        kxLog::Print("kxFileWriteStream: cannot create ^1%s^7", m_path);
}

kxFileWriteStream::~kxFileWriteStream()
{
    Close();
}

bool kxFileWriteStream::Close()
{
    return m_out.Close(m_path, false);
}

int32_t kxFileWriteStream::Tell()
{
    return m_out.Tell();
}

void kxFileWriteStream::Seek(int32_t position)
{
    m_out.Seek(position);
}

void kxFileWriteStream::Write(const void* buffer, int32_t count)
{
    m_out.Write(buffer, count);
}

void kxFileWriteStream::Flush()
{
    m_out.Flush();
}

// --- kxStdioWriter ---

int32_t kxStdioWriter::Tell() const
{
    if (file == nullptr)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(ftello(file) & 0xFFFFFFFF));
}

void kxStdioWriter::Seek(int32_t position)
{
    if (file != nullptr && fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        Fail();
}

void kxStdioWriter::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return;
    if (file == nullptr || std::fwrite(buffer, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count))
        Fail();
}

void kxStdioWriter::Flush()
{
    if (file != nullptr && std::fflush(file) != 0)
        Fail();
}

// errno is read here, so this must directly follow the call that failed. Later failures leave the
// first reason alone, as they are often only its consequences.
void kxStdioWriter::Fail()
{
    if (!failed)
        reason = errno;
    failed = true;
}

bool kxStdioWriter::Close(const kxString& path, bool sync)
{
    if (file == nullptr)
        return !failed;
    // A full disk may show only now: when the buffer goes out, or when the disk takes it. A
    // device that cannot sync says so, which is no failure.
    if (std::fflush(file) != 0 || (sync && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS))
        Fail();
    // The file is closed even after a failed flush, so the handle is released either way. Clearing
    // the pointer then makes a second Close, such as the destructor's, return the same answer
    // without logging again.
    if (std::fclose(file) != 0)
        Fail();
    file = nullptr;
    // A failure recorded with errno 0 is reported as EIO, because strerror(0) would describe
    // success.
    if (failed)
        kxLog::Print("kxFileWriteStream: ^1%s^7 could not be written whole (%hs)", path,
                     std::strerror(reason != 0 ? reason : EIO));
    return !failed;
}

// --- kxMemoryWriteStream ---

void kxMemoryWriteStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return;
    // Only a write that passes the end grows the vector; one inside it overwrites in place.
    // Writing 2 bytes at position 10 of a 4-byte vector resizes it to 12 and leaves bytes 4 to 9
    // zero.
    size_t end = static_cast<size_t>(m_position) + static_cast<size_t>(count);
    if (end > m_bytes.size())
        m_bytes.resize(end, 0);
    std::memcpy(m_bytes.data() + m_position, buffer, static_cast<size_t>(count));
    m_position += count;
}

// --- "KX2" ---

bool ReadKX2Magic(kxStream& stream)
{
    static const char kMagic[3] = {'K', 'X', '2'};
    for (char expected : kMagic)
    {
        // A short read yields 0, which equals none of the three letters, so an empty stream is
        // refused at the first byte. After a mismatch the stream stands just past the differing
        // byte.
        if (stream.ReadByte() != static_cast<uint8_t>(expected))
            return false;
    }
    return true;
}

void WriteKX2Magic(kxWriteStream& stream)
{
    // The length of 3 leaves out the literal's closing zero.
    stream.Write("KX2", 3);
}

kxVector3 ReadVector(kxStream& stream)
{
    // Separate statements fix the order of the reads; as arguments of one function call they could
    // be evaluated in any order.
    kxVector3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

void WriteVector(kxWriteStream& stream, const kxVector3& v)
{
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}

void WriteQuaternion(kxWriteStream& stream, const kxQuaternion& q)
{
    stream.WriteFloat(q.x);
    stream.WriteFloat(q.y);
    stream.WriteFloat(q.z);
    stream.WriteFloat(q.w);
}
