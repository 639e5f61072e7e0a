// Network frames: the unit in which engine messages travel between processes over TCP.
//
// A frame is a 12-byte header {int32 target entity id, int32 message type id, int32 total
// length with the header} followed by the message's payload, all little-endian, frames back
// to back without padding. A frame is 12 to 65536 bytes long.
//
// Used by kxNetClient and kxNetServer: NetFrameHeader is the codec, kxNetFrameReader cuts a
// received byte stream into frames, kxNetSendQueue holds bytes that the socket has not taken
// yet. The one thing to know: a frame is never cut on the wire. Once its first byte went out
// the rest follows before anything else, and a length outside 12..65536 in a received header
// means the stream can no longer be trusted (the connection is dropped, never resynchronised).
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kxNetFrameHeaderSize = 12;
constexpr int32_t kxNetMaxFrameSize = 65536;
constexpr int32_t kxNetMaxPayloadSize = kxNetMaxFrameSize - kxNetFrameHeaderSize;
// Bytes read from one peer in one update at most, so a peer that sends nonstop cannot hold
// the main thread: two largest frames, about 7.5 MB/s per peer at 60 updates a second.
constexpr int32_t kxNetReadBudgetPerUpdate = 2 * kxNetMaxFrameSize;
// The transport's own "still here" frame (target 0, no payload): each end sends one when it
// has sent nothing else for kxNetKeepAliveSeconds, so a peer that hears nothing for a while
// knows the other end has stopped. It is taken off the stream before any entity sees it.
constexpr int32_t kxNetKeepAliveTypeId = HashTypeName("kxNetKeepAlive");
constexpr float kxNetKeepAliveSeconds = 1.0f;

struct NetFrameHeader
{
    int32_t target = 0;
    int32_t typeId = 0;
    int32_t length = 0; // whole frame, header included

    void Write(uint8_t* out) const;
    static NetFrameHeader Read(const uint8_t* in);

    bool HasValidLength() const { return length >= kxNetFrameHeaderSize && length <= kxNetMaxFrameSize; }
    int32_t PayloadLength() const { return length - kxNetFrameHeaderSize; }
};

// Appends one frame {target, type id, length + 12, payload} to a byte block. False, and nothing
// appended, when the payload length is negative or the frame would exceed 65536 bytes.
bool AppendFrame(std::vector<uint8_t>& block, int32_t target, int32_t typeId, const void* payload, int32_t length);

// The receive side: a 65536-byte buffer into which the socket reads and out of which whole
// frames are taken in order. A payload pointer stays valid until the next FreeSpace() or Reset().
class kxNetFrameReader
{
public:
    enum class Status
    {
        NeedMore,  // no whole frame in the buffer yet
        Frame,     // *header and *payload describe the next frame, which is now consumed
        BadLength, // the next header (in *header) has a length outside 12..65536; nothing was consumed
    };

    kxNetFrameReader();

    // Where the next recv() writes, after moving unread bytes to the front of the buffer.
    uint8_t* FreeSpace();
    int32_t FreeBytes() const { return kxNetMaxFrameSize - m_end; }
    // Records bytes that were written at FreeSpace().
    void Commit(int32_t bytes);

    Status Next(NetFrameHeader* header, uint8_t** payload);

    // Bytes received and not yet taken as frames.
    int32_t Fill() const { return m_end - m_start; }
    void Reset();

    // Seconds (on the caller's clock) that the buffer has held part of a frame without a frame
    // being completed; 0 when it holds nothing. Called after each receive pass: the first call
    // that sees a part starts the wait, and a frame taken since the last call restarts it.
    double IncompleteFor(double now);

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_start = 0;
    int32_t m_end = 0;
    uint64_t m_framesTaken = 0;
    uint64_t m_framesAtWaitStart = 0;
    double m_waitStart = -1.0; // < 0: no wait running
};

// Bytes waiting for a socket. Send() hands over as much as the socket takes and keeps the rest
// in order for the next call.
class kxNetSendQueue
{
public:
    bool IsEmpty() const { return m_sent == m_bytes.size(); }
    size_t Size() const { return m_bytes.size() - m_sent; }
    void Append(const uint8_t* data, size_t size);
    bool AppendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length);
    void Clear();

    // One send() of everything queued: the bytes taken (0 when the socket would block) or
    // kxSocketFailed when the connection is broken.
    int Send(int socket);

private:
    void Consume(size_t bytes);

    std::vector<uint8_t> m_bytes;
    size_t m_sent = 0;
};

// Sends a block of whole frames once, to a socket whose earlier data has all gone out: the
// frames the socket took whole are sent, the tail of the one it took in part goes to
// `unfinished` (it must follow before anything else), and the frames it did not start are
// dropped. Returns the bytes taken or kxSocketFailed.
int SendFramesOnce(int socket, const std::vector<uint8_t>& frames, kxNetSendQueue& unfinished);
