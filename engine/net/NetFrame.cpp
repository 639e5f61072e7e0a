/*
 * Turns messages into length-prefixed frames and a byte stream back into them. Receiving repeats
 * FreeSpace, a socket read, Commit, then Next until it stops returning Frame; m_start and m_end
 * bound the unread bytes between those calls. Sending appends to one growing vector, where m_sent
 * marks how far the socket has got, so a partial send resumes at the exact byte.
 */
#include "engine/net/NetFrame.h"

#include "engine/net/WireInt.h"
#include "engine/platform/Socket.h"

#include <cstring>

void NetFrameHeader::Write(uint8_t* out) const
{
    WriteWireInt32(out, target);
    WriteWireInt32(out + 4, typeId);
    WriteWireInt32(out + 8, length);
}

// Decodes only; the length is whatever the bytes say until HasValidLength is asked.
NetFrameHeader NetFrameHeader::Read(const uint8_t* in)
{
    NetFrameHeader header;
    header.target = ReadWireInt32(in);
    header.typeId = ReadWireInt32(in + 4);
    header.length = ReadWireInt32(in + 8);
    return header;
}

bool AppendFrame(std::vector<uint8_t>& block, int32_t target, int32_t typeId, const void* payload, int32_t length)
{
    // Tested before the header size is added, so the sum cannot overflow: 65524 gives the largest
    // frame, 65536. The payload must not point into the block, since the resize may move its
    // storage.
    if (length < 0 || length > kxNetMaxPayloadSize || (length > 0 && payload == nullptr))
        return false;
    const NetFrameHeader header{target, typeId, length + kxNetFrameHeaderSize};
    const size_t at = block.size();
    block.resize(at + static_cast<size_t>(header.length));
    header.Write(block.data() + at);
    if (length > 0)
        std::memcpy(block.data() + at + kxNetFrameHeaderSize, payload, static_cast<size_t>(length));
    return true;
}

kxNetFrameReader::kxNetFrameReader() : m_buffer(new uint8_t[kxNetMaxFrameSize]) {}

uint8_t* kxNetFrameReader::FreeSpace()
{
    // Frames are taken by advancing m_start; the unread rest moves to the front only here,
    // once per receive, not once per frame.
    if (m_start > 0)
    {
        std::memmove(m_buffer.get(), m_buffer.get() + m_start, static_cast<size_t>(m_end - m_start));
        m_end -= m_start;
        m_start = 0;
    }
    return m_buffer.get() + m_end;
}

void kxNetFrameReader::Commit(int32_t bytes)
{
    // A count that does not fit is ignored, which keeps m_end within the buffer.
    if (bytes > 0 && bytes <= FreeBytes())
        m_end += bytes;
}

kxNetFrameReader::Status kxNetFrameReader::Next(NetFrameHeader* header, uint8_t** payload)
{
    const int32_t fill = m_end - m_start;
    if (fill < kxNetFrameHeaderSize)
        return Status::NeedMore;
    const NetFrameHeader next = NetFrameHeader::Read(m_buffer.get() + m_start);
    // Checked as soon as 12 bytes are there, so a negative or huge length is reported at once
    // instead of waiting for bytes that would never fit.
    if (!next.HasValidLength())
    {
        *header = next;
        return Status::BadLength;
    }
    if (fill < next.length)
        return Status::NeedMore;

    *header = next;
    *payload = m_buffer.get() + m_start + kxNetFrameHeaderSize;
    // With 32 bytes unread and a length of 20, the payload is 8 bytes and 12 remain for the next
    // call; with only 15 unread, nothing moves.
    m_start += next.length;
    ++m_framesTaken;
    return Status::Frame;
}

void kxNetFrameReader::Reset()
{
    m_start = m_end = 0;
    m_waitStart = -1.0;
}

double kxNetFrameReader::IncompleteFor(double now)
{
    if (Fill() == 0)
    {
        m_waitStart = -1.0;
        return 0.0;
    }
    // Bytes that trickle in without completing a frame do not restart the wait. A part first seen
    // at 10.0 returns 0, and at 26.0 it returns 16 if no frame was taken in between.
    if (m_waitStart < 0.0 || m_framesTaken != m_framesAtWaitStart)
    {
        m_waitStart = now;
        m_framesAtWaitStart = m_framesTaken;
        return 0.0;
    }
    return now - m_waitStart;
}

void kxNetSendQueue::Append(const uint8_t* data, size_t size)
{
    if (size > 0)
        m_bytes.insert(m_bytes.end(), data, data + size);
}

bool kxNetSendQueue::AppendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length)
{
    return ::AppendFrame(m_bytes, target, typeId, payload, length);
}

void kxNetSendQueue::Clear()
{
    m_bytes.clear();
    m_sent = 0;
}

void kxNetSendQueue::Consume(size_t bytes)
{
    m_sent += bytes;
    if (m_sent == m_bytes.size())
    {
        Clear();
    }
    else if (m_sent > m_bytes.size() / 2)
    {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_sent));
        m_sent = 0;
    }
}

int kxNetSendQueue::Send(int socket)
{
    if (IsEmpty())
        return 0;
    const size_t size = Size();
    // Capped so that the size fits the int that SocketSend is given; the rest stays queued.
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    const int taken = SocketSend(socket, m_bytes.data() + m_sent, chunk);
    if (taken > 0)
        Consume(static_cast<size_t>(taken));
    return taken;
}

int SendFramesOnce(int socket, const std::vector<uint8_t>& frames, kxNetSendQueue& unfinished)
{
    if (frames.empty())
        return 0;
    const int taken = SocketSend(socket, frames.data(), static_cast<int>(frames.size()));
    // Nothing goes to unfinished here, so when the socket takes 0 bytes the whole block is
    // dropped.
    if (taken <= 0)
        return taken;

    // Find the frame the socket stopped in; the block holds only frames we built, so the
    // lengths are sound.
    size_t frameStart = 0;
    while (frameStart < frames.size())
    {
        const size_t frameEnd =
            frameStart + static_cast<size_t>(NetFrameHeader::Read(frames.data() + frameStart).length);
        // For frames of 20 and 30 bytes with 35 taken, the second spans 20 to 50 and its last 15
        // bytes are kept. With exactly 20 taken it was never started, so it is dropped.
        if (static_cast<size_t>(taken) < frameEnd)
        {
            if (static_cast<size_t>(taken) > frameStart)
                unfinished.Append(frames.data() + taken, frameEnd - static_cast<size_t>(taken));
            break;
        }
        frameStart = frameEnd;
    }
    return taken;
}
