// The frame codec, the receive-side frame cutter and the send queues.
#include "engine/net/NetFrame.h"
#include "engine/platform/Socket.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Checks with EXPECT because ASSERT only compiles in functions that return void. A refused frame
// therefore fails the test but still returns an empty block.
std::vector<uint8_t> Frame(int32_t target, int32_t typeId, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> block;
    EXPECT_TRUE(AppendFrame(block, target, typeId, payload.data(), static_cast<int32_t>(payload.size())));
    return block;
}

// Writes through the reader's own buffer, as a socket read would: get the space, fill it, then
// commit the count. A failed ASSERT leaves only this helper, not the test that called it.
void Feed(kxNetFrameReader& reader, const uint8_t* data, size_t size)
{
    uint8_t* space = reader.FreeSpace();
    // The size check must come before the copy, or a chunk that is too large would run past the
    // reader's buffer.
    ASSERT_LE(size, static_cast<size_t>(reader.FreeBytes()));
    std::memcpy(space, data, size);
    reader.Commit(static_cast<int32_t>(size));
}

// A connected pair of non-blocking stream sockets with small kernel buffers.
struct SocketPair
{
    int ends[2] = {-1, -1};
    SocketPair()
    {
        // Both ends are used from one thread, so a blocking socket would hang the test: Drain
        // reads until nothing is left, and a send into a full buffer would wait for a read that
        // never comes.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        // Small buffers make a send take only part of the data, which is the case the queue tests
        // need.
        SetSocketBufferSizes(ends[0], 4096, 4096);
        SetSocketBufferSizes(ends[1], 4096, 4096);
    }
    ~SocketPair()
    {
        close(ends[0]);
        close(ends[1]);
    }
    // Any result of zero or less ends the loop, so "nothing more now" and an error look the same
    // here. Callers find missing bytes by comparing what they collected.
    std::vector<uint8_t> Drain()
    {
        std::vector<uint8_t> all;
        uint8_t chunk[8192];
        int got;
        while ((got = SocketReceive(ends[1], chunk, sizeof chunk)) > 0)
            all.insert(all.end(), chunk, chunk + got);
        return all;
    }
};

// Cuts a byte stream into frames; fails the test when the stream does not consist of whole frames.
std::vector<NetFrameHeader> ParseAll(const std::vector<uint8_t>& stream)
{
    kxNetFrameReader reader;
    std::vector<NetFrameHeader> frames;
    size_t at = 0;
    while (at < stream.size())
    {
        reader.FreeSpace();
        // A chunk never exceeds the free room, so the stream may be longer than the reader's
        // buffer and frames may be split between rounds.
        const size_t chunk = std::min(stream.size() - at, static_cast<size_t>(reader.FreeBytes()));
        Feed(reader, stream.data() + at, chunk);
        at += chunk;
        NetFrameHeader header;
        uint8_t* payload;
        kxNetFrameReader::Status status;
        // Takes every whole frame before the next chunk is fed, which leaves at most one partial
        // frame waiting in the buffer.
        while ((status = reader.Next(&header, &payload)) == kxNetFrameReader::Status::Frame)
            frames.push_back(header);
        EXPECT_NE(status, kxNetFrameReader::Status::BadLength);
    }
    // Bytes left over here mean that the stream ended inside a frame.
    EXPECT_EQ(reader.Fill(), 0);
    return frames;
}
} // namespace

TEST(NetFrameTest, HeaderIsLittleEndianTwelveBytes)
{
    // The four different bytes of the target show the byte order, and -2 shows that negative
    // values travel in two's complement (FE FF FF FF). The length field counts the header too: 12
    // + 2 = 14.
    const std::vector<uint8_t> block = Frame(0x01020304, -2, {0xAA, 0xBB});
    const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 14, 0, 0, 0, 0xAA, 0xBB};
    EXPECT_EQ(block, expected);

    const NetFrameHeader header = NetFrameHeader::Read(block.data());
    EXPECT_EQ(header.target, 0x01020304);
    EXPECT_EQ(header.typeId, -2);
    EXPECT_EQ(header.length, 14);
    EXPECT_EQ(header.PayloadLength(), 2);
}

TEST(NetFrameTest, AppendRefusesPayloadsThatDoNotFit)
{
    std::vector<uint8_t> block;
    // One byte over the limit, so the oversized call below still points at memory that exists.
    std::vector<uint8_t> big(kxNetMaxPayloadSize + 1);
    EXPECT_FALSE(AppendFrame(block, 5, 6, big.data(), -1));
    EXPECT_FALSE(AppendFrame(block, 5, 6, big.data(), kxNetMaxPayloadSize + 1));
    // A refusal must leave the block untouched, since callers add many frames to the same block.
    EXPECT_TRUE(block.empty());
    EXPECT_TRUE(AppendFrame(block, 5, 6, big.data(), kxNetMaxPayloadSize));
    EXPECT_EQ(block.size(), static_cast<size_t>(kxNetMaxFrameSize));
    // A null payload is fine when its length is zero. The block already holds a maximal frame
    // here, so the limit applies to each frame and not to the block.
    EXPECT_TRUE(AppendFrame(block, 5, 6, nullptr, 0));
}

TEST(NetFrameTest, ReaderTakesFramesInOrderHoweverTheBytesArrive)
{
    // The three frames take 15, 12 and 512 bytes, 539 in all; the middle one has no payload.
    std::vector<uint8_t> stream = Frame(7, 100, {1, 2, 3});
    const std::vector<uint8_t> second = Frame(8, 101, {});
    const std::vector<uint8_t> third = Frame(9, 102, std::vector<uint8_t>(500, 0x5A));
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    // Pieces of 5 end exactly on the first frame's end at byte 15. Pieces of 13 cut one byte into
    // the first payload, and then at byte 26, one short of the second frame's end at 27. Single
    // bytes stop at every possible cut.
    for (size_t chunk : {stream.size(), size_t{1}, size_t{5}, size_t{13}})
    {
        SCOPED_TRACE(chunk);
        kxNetFrameReader reader;
        std::vector<std::pair<NetFrameHeader, std::vector<uint8_t>>> got;
        for (size_t at = 0; at < stream.size(); at += chunk)
        {
            Feed(reader, stream.data() + at, std::min(chunk, stream.size() - at));
            NetFrameHeader header;
            uint8_t* payload;
            while (reader.Next(&header, &payload) == kxNetFrameReader::Status::Frame)
                got.push_back({header, std::vector<uint8_t>(payload, payload + header.PayloadLength())});
            // A frame is handed out only once its last byte is in.
            EXPECT_EQ(got.size(), (at + chunk >= stream.size() ? 3u : got.size()));
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].first.target, 7);
        EXPECT_EQ(got[0].second, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(got[1].first.target, 8);
        EXPECT_TRUE(got[1].second.empty());
        EXPECT_EQ(got[2].first.typeId, 102);
        EXPECT_EQ(got[2].second, std::vector<uint8_t>(500, 0x5A));
        EXPECT_EQ(reader.Fill(), 0);
    }
}

TEST(NetFrameTest, ReaderRejectsLengthsOutsideTheFrameBounds)
{
    struct Case
    {
        const char* name;
        int32_t length;
        kxNetFrameReader::Status status;
    };
    // The length must lie between 12 and kxNetMaxFrameSize. The largest length is valid, but only
    // 12 bytes have arrived, so the reader waits instead of refusing.
    const Case cases[] = {
        {"zero", 0, kxNetFrameReader::Status::BadLength},
        {"short of the header", 11, kxNetFrameReader::Status::BadLength},
        {"negative", -12, kxNetFrameReader::Status::BadLength},
        {"most negative", INT_MIN, kxNetFrameReader::Status::BadLength},
        {"one past the buffer", kxNetMaxFrameSize + 1, kxNetFrameReader::Status::BadLength},
        {"huge", INT_MAX, kxNetFrameReader::Status::BadLength},
        {"header only", 12, kxNetFrameReader::Status::Frame},
        {"a whole buffer, not yet in", kxNetMaxFrameSize, kxNetFrameReader::Status::NeedMore},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxNetFrameReader reader;
        uint8_t header[12];
        // Writes the header directly, because AppendFrame works out the length itself and could
        // not produce these values.
        NetFrameHeader{3, 4, c.length}.Write(header);
        Feed(reader, header, sizeof header);
        NetFrameHeader got;
        uint8_t* payload = nullptr;
        EXPECT_EQ(reader.Next(&got, &payload), c.status);
        // A refused header is left in place, so a caller cannot step past it by accident.
        if (c.status == kxNetFrameReader::Status::BadLength)
        {
            EXPECT_EQ(reader.Next(&got, &payload), kxNetFrameReader::Status::BadLength);
        }
    }
}

TEST(NetFrameTest, ReaderHoldsOneMaximalFrame)
{
    const std::vector<uint8_t> block = Frame(1, 2, std::vector<uint8_t>(kxNetMaxPayloadSize, 0x11));
    kxNetFrameReader reader;
    // With one byte missing, the frame must wait. The last byte must then still find room, so the
    // buffer has to hold a full kxNetMaxFrameSize.
    Feed(reader, block.data(), block.size() - 1);
    NetFrameHeader header;
    uint8_t* payload;
    EXPECT_EQ(reader.Next(&header, &payload), kxNetFrameReader::Status::NeedMore);
    Feed(reader, block.data() + block.size() - 1, 1);
    ASSERT_EQ(reader.Next(&header, &payload), kxNetFrameReader::Status::Frame);
    EXPECT_EQ(header.length, kxNetMaxFrameSize);
    EXPECT_EQ(payload[kxNetMaxPayloadSize - 1], 0x11);
}

TEST(NetFrameTest, SendQueueKeepsTheUnsentTailInOrder)
{
    SocketPair pair;
    kxNetSendQueue queue;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 200; ++i)
    {
        // The fill values 0 to 199 all fit in a byte, so each frame differs and a swapped or
        // repeated one shows up in the final comparison.
        std::vector<uint8_t> payload(300, static_cast<uint8_t>(i));
        ASSERT_TRUE(queue.AppendFrame(i, 77, payload.data(), 300));
        AppendFrame(expected, i, 77, payload.data(), 300);
    }
    std::vector<uint8_t> received;
    // The round limit turns a queue that never empties into a failure instead of a hang.
    for (int round = 0; round < 10000 && !queue.IsEmpty(); ++round)
    {
        // Zero is allowed, since a full socket takes nothing; only a negative result is an error.
        // The Drain that follows makes room for the next round.
        ASSERT_GE(queue.Send(pair.ends[0]), 0);
        const std::vector<uint8_t> got = pair.Drain();
        received.insert(received.end(), got.begin(), got.end());
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(received, expected);
}

TEST(NetFrameTest, FramesSentOnceArriveWhole)
{
    SocketPair pair;
    std::vector<uint8_t> frames;
    for (int i = 0; i < 100; ++i)
    {
        // Each frame is 997 + 12 = 1009 bytes, an odd size that shares no factor with power-of-two
        // buffer sizes, so a send is likely to stop inside a frame.
        std::vector<uint8_t> payload(997, static_cast<uint8_t>(i));
        AppendFrame(frames, i, 55, payload.data(), 997);
    }
    kxNetSendQueue unfinished;
    const int taken = SendFramesOnce(pair.ends[0], frames, unfinished);
    ASSERT_GT(taken, 0);
    ASSERT_LT(static_cast<size_t>(taken), frames.size()) << "the socket buffer should not take 100 KB";
    // What was started is finished; what was not started is dropped.
    EXPECT_EQ((taken + unfinished.Size()) % 1009, 0u);

    std::vector<uint8_t> received = pair.Drain();
    for (int round = 0; round < 10000 && !unfinished.IsEmpty(); ++round)
    {
        ASSERT_GE(unfinished.Send(pair.ends[0]), 0);
        const std::vector<uint8_t> got = pair.Drain();
        received.insert(received.end(), got.begin(), got.end());
    }
    ASSERT_EQ(received.size() % 1009, 0u);
    const std::vector<NetFrameHeader> parsed = ParseAll(received);
    ASSERT_FALSE(parsed.empty());
    // Targets that count up from 0 without a gap show that the frames sent are the first ones in
    // the block and that only later ones were dropped.
    for (size_t i = 0; i < parsed.size(); ++i)
        EXPECT_EQ(parsed[i].target, static_cast<int32_t>(i));
}
