// kxStream and kxWriteStream: the byte streams behind every file reader and writer.
//
// Readers never open files themselves: they call OpenStream (engine/files/FileSource.h), which asks
// the folders and the packed archive in order and, when nobody has the path, returns a
// kxNullStream that reads zeros. So a reader always gets a stream, and a missing file reads as
// zero numbers and empty strings until the reader's own check (usually ReadKX2Magic) notices.
// Writers build a kxFileWriteStream on a data path directly.
//
// Every field is little-endian; strings are an int32 length followed by one byte per
// character (code 0-255, no code page) or by UTF-16LE code units.
//
// What a reader must know: a typed read that comes up short yields zeros, and a string length
// that is negative or larger than what is left of the stream yields an empty string, logs
// "<name> contains errors" once per stream and moves the stream to its end. Failed() then
// answers true; format readers check it (and CheckCount for their own counts) and give up
// with an empty result. Streams are used by one thread at a time.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct kxVector3;
struct kxQuaternion;

class kxStream
{
public:
    kxStream() = default;
    explicit kxStream(kxString name, int32_t size = -1) : m_name(std::move(name)), m_size(size) {}
    virtual ~kxStream();
    kxStream(const kxStream&) = delete;
    kxStream& operator=(const kxStream&) = delete;

    // origin 0 = from the start, 1 = from the current position, 2 = from the end.
    virtual void Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Tell() = 0;
    // Bytes delivered (0 at the end; an archive member may answer negative on a damaged entry).
    virtual int32_t Read(void* buffer, int32_t count) = 0;

    // The path the stream was opened for.
    const kxString& GetName() const { return m_name; }
    // Bytes in the stream; -1 when unknown or when the file could not be opened.
    int32_t GetSize() const { return m_size; }
    // Bytes between the position and the end; 0 when the size is unknown.
    int32_t Remaining();

    // Typed little-endian readers; a short read gives zeros for what did not arrive.
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    // int32 n, then n bytes; byte k becomes the character with code k.
    kxString ReadString();
    // int32 n, then n little-endian UTF-16 code units.
    kxString ReadWideString();
    void Skip(int32_t count) { Seek(count, 1); }

    // Reads count bytes into buffer, zero-filling what does not arrive; true when all came.
    bool ReadBytes(void* buffer, int32_t count);
    // Reads count little-endian int32 in one read (arrays of indices and links); what does not
    // arrive reads as zeros. The caller has checked count against what remains.
    bool ReadInt32s(int32_t* values, int32_t count);

    // True when count items of bytesPerItem bytes each can still follow. When they cannot (or
    // count is negative), logs "<name> contains errors" once, marks the stream failed and
    // answers false. Readers call it before a count read from the file sizes anything.
    bool CheckCount(int64_t count, int64_t bytesPerItem);

    // A typed read came up short or met an impossible length.
    bool Failed() const { return m_failed; }
    // Marks the stream damaged, logs "<name> contains errors" the first time, and moves to the
    // end so that the rest reads as zeros. Format readers call it for damage they find.
    void Fail();

protected:
    kxString m_name;
    int32_t m_size = -1;
    bool m_failed = false;
    bool m_reportedError = false;
};

// The stand-in for a file that no source has: size -1, reads zeros, never fails.
class kxNullStream : public kxStream
{
public:
    explicit kxNullStream(kxString name) : kxStream(std::move(name), -1) {}
    void Seek(int32_t, int32_t) override {}
    int32_t Tell() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override;
};

// A stream over a plain file on disk (buffered C file functions).
class kxFileStream : public kxStream
{
public:
    // name: the path as the caller asked for it; hostPath: the real UTF-8 path to open.
    // When the file does not open, the size is -1 and every read delivers nothing.
    kxFileStream(kxString name, const std::string& hostPath);
    ~kxFileStream() override;

    void Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;

    bool IsOpen() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
};

// A stream over bytes in memory (fixtures, and data unpacked by other readers).
class kxMemoryStream : public kxStream
{
public:
    kxMemoryStream(kxString name, std::vector<uint8_t> bytes);

    void Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return m_position; }
    int32_t Read(void* buffer, int32_t count) override;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_position = 0;
};

class kxWriteStream
{
public:
    kxWriteStream() = default;
    explicit kxWriteStream(kxString path) : m_path(std::move(path)) {}
    virtual ~kxWriteStream();
    kxWriteStream(const kxWriteStream&) = delete;
    kxWriteStream& operator=(const kxWriteStream&) = delete;

    virtual int32_t Tell() = 0;
    // Absolute position.
    virtual void Seek(int32_t position) = 0;
    virtual void WriteByte(uint8_t value);
    virtual void WriteInt16(int16_t value);
    virtual void WriteInt32(int32_t value);
    virtual void WriteUInt32(uint32_t value);
    virtual void WriteFloat(float value);
    // int32 count, then the low byte of each of the first count characters. count -1 means
    // the length; a count beyond the length is padded with zero bytes.
    virtual void WriteString(const kxString& text, int32_t count = -1);
    // int32 count, then count UTF-16LE code units (padded with zeros beyond the length).
    virtual void WriteWideString(const kxString& text, int32_t count = -1);
    virtual void Write(const void* buffer, int32_t count) = 0;
    virtual void Flush() {}

    // Moves by count bytes from the position, also backwards.
    void Skip(int32_t count) { Seek(Tell() + count); }

    const kxString& GetPath() const { return m_path; }

protected:
    kxString m_path;
};

// A path on the host file system outside the data folders (the editor's file dialogs).
struct kxHostPath
{
    std::string utf8;
};

// The file writer. A data path is resolved under the data root (engine/files/PathResolver.h):
// existing folders without regard to case, new names as written. When the file cannot be
// created (or the path leaves the data folders) one line naming the path is logged and every
// write does nothing, so a failed save is reported but never crashes its writer.
//
// Writes are buffered, so a disk that refuses them (full, over a size limit) may show it only
// when the buffer goes out: a writer that tells anyone the file was written asks Close first.
// A file that could not be written whole is logged once, by Close or else by the destructor.
// A file opened with stdio for writing that remembers the first write, seek or flush it refused;
// what the write streams that write files share.
struct kxStdioWriter
{
    int32_t Tell() const;
    void Seek(int32_t position);
    // Writing with no open file counts as refused.
    void Write(const void* buffer, int32_t count);
    void Flush();
    // Marks the writer failed, keeping the first reason (errno) for the log.
    void Fail();
    // Flushes, with sync hands the bytes to the disk too, and closes; a failure on the way or
    // before is logged once, naming the path. True when the file holds everything written.
    bool Close(const kxString& path, bool sync);

    FILE* file = nullptr;
    bool failed = false;
    int reason = 0;
};

class kxFileWriteStream : public kxWriteStream
{
public:
    // Creates or empties the file ("wb").
    explicit kxFileWriteStream(const kxString& path);
    explicit kxFileWriteStream(const kxHostPath& path);
    ~kxFileWriteStream() override;

    int32_t Tell() override;
    void Seek(int32_t position) override;
    void Write(const void* buffer, int32_t count) override;
    void Flush() override;

    bool IsOpen() const { return m_out.file != nullptr; }
    // True once the file could not be created or a write, seek or flush did not do all it was
    // asked; it stays set.
    bool Failed() const { return m_out.failed; }
    // Hands the buffered bytes to the file and closes it; true when the file holds everything
    // written. Nothing may be written after it; a second call answers the same.
    bool Close();

private:
    void Open(const std::string& hostPath);

    kxStdioWriter m_out;
};

// Collects written bytes in memory; Seek past the end fills the gap with zeros on the next write.
class kxMemoryWriteStream : public kxWriteStream
{
public:
    explicit kxMemoryWriteStream(kxString path = kxString()) : kxWriteStream(std::move(path)) {}

    int32_t Tell() override { return m_position; }
    void Seek(int32_t position) override { m_position = position < 0 ? 0 : position; }
    void Write(const void* buffer, int32_t count) override;

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_position = 0;
};

// Three little-endian floats: x, y, z.
kxVector3 ReadVector(kxStream& stream);
void WriteVector(kxWriteStream& stream, const kxVector3& v);
// Four little-endian floats: x, y, z, w.
void WriteQuaternion(kxWriteStream& stream, const kxQuaternion& q);

// The "KX2" start of the engine's binary files. ReadKX2Magic reads one byte at a time and stops
// at the first that differs; the caller logs its own line naming the file.
bool ReadKX2Magic(kxStream& stream);
void WriteKX2Magic(kxWriteStream& stream);
