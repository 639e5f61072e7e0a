// The session records byte for byte, and which side the transport lets send each of them.
#include "frontend/lobby/LobbyMessages.h"

#include "engine/net/NetFrame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copied rather than read through a cast pointer, since a byte buffer need not be aligned for an
// int32_t.
int32_t IntAt(const uint8_t* bytes, int offset)
{
    int32_t value;
    std::memcpy(&value, bytes + offset, 4); // the test machine is little-endian like the wire
    return value;
}
} // namespace

TEST(LobbyMessagesTest, RecordsKeepTheirWireLayout)
{
    // Sized for the player record and used for the shorter connect record as well.
    uint8_t bytes[kxLobbyPlayerRecord::kSize];

    kxLobbyConnectRecord connect{0x01020304, 1, 1};
    // Filled with a value that is not zero, so a byte that Write forgets to set shows up in the
    // checks below.
    std::memset(bytes, 0xEE, sizeof bytes);
    connect.Write(bytes);
    EXPECT_EQ(IntAt(bytes, 0), 0x01020304);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << "the in-memory address never goes on the wire";
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[17], 1);
    // Joining the two bytes with "|" gives 0 only if both are 0, which checks the padding in one
    // line.
    EXPECT_EQ(bytes[18] | bytes[19], 0);

    kxLobbyPlayerRecord player;
    player.key = 7;
    // The name field starts at byte 4 with two bytes per unit. The last unit kept, number 62, is
    // at byte 128, the terminator at 130, and the car follows at 132.
    player.name = kxString(std::u16string(80, u'\u00e9')); // cut to 63 characters and a 0
    player.car = 0xCAFEF00Du;
    player.colour = 3;
    player.ready = 1;
    player.Write(bytes);
    EXPECT_EQ(IntAt(bytes, 0), 7);
    EXPECT_EQ(bytes[4], 0xE9);
    EXPECT_EQ(bytes[4 + 2 * 62], 0xE9);
    EXPECT_EQ(bytes[4 + 2 * 63] | bytes[5 + 2 * 63], 0);
    EXPECT_EQ(static_cast<uint32_t>(IntAt(bytes, 132)), 0xCAFEF00Du);
    EXPECT_EQ(IntAt(bytes, 136), 3);
    EXPECT_EQ(bytes[140], 1);
    kxLobbyPlayerRecord back;
    ASSERT_TRUE(kxLobbyPlayerRecord::Read(bytes, kxLobbyPlayerRecord::kSize, &back));
    EXPECT_EQ(back.name.Length(), 63);
    EXPECT_EQ(back.car, player.car);
    // One byte too few is refused outright; no partly filled record is accepted.
    EXPECT_FALSE(kxLobbyPlayerRecord::Read(bytes, kxLobbyPlayerRecord::kSize - 1, &back));

    // A name without its terminator is read within its 64 units.
    for (int i = 0; i < 64; ++i)
        bytes[4 + 2 * i] = 'x', bytes[5 + 2 * i] = 0;
    // All 64 units are taken here, one more than Write ever stores. Reading on to find a
    // terminator would run into the car field.
    ASSERT_TRUE(kxLobbyPlayerRecord::Read(bytes, kxLobbyPlayerRecord::kSize, &back));
    EXPECT_EQ(back.name.Length(), 64);

    // The numbers run from 1 to 9 in wire order, so two swapped fields cannot go unnoticed: the
    // field at 80 + 4 * i has to hold i + 1. The ninth ends at byte 116, the record's size.
    kxLobbyHostRecord host;
    // Both texts are cut to leave room for a 0: 63 characters in the 64-byte name field, and 15 in
    // the 16-byte field after it, which turns the second text into "A text longer t".
    host.sessionName = std::string(70, 's');
    host.infoText = "A text longer than sixteen";
    host.money = 1;
    host.respect = 2;
    host.homies = 3;
    host.missionsWon = 4;
    host.contact = 5;
    host.carouselState = 6;
    host.mission = 7;
    host.players = 8;
    host.limit = 9;
    uint8_t hostBytes[kxLobbyHostRecord::kSize];
    host.Write(hostBytes);
    EXPECT_EQ(hostBytes[62], 's');
    EXPECT_EQ(hostBytes[63], 0);
    EXPECT_EQ(hostBytes[78], 't');
    EXPECT_EQ(hostBytes[79], 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(IntAt(hostBytes, 80 + 4 * i), i + 1) << i;
    kxLobbyHostRecord hostBack;
    ASSERT_TRUE(kxLobbyHostRecord::Read(hostBytes, kxLobbyHostRecord::kSize, &hostBack));
    EXPECT_EQ(hostBack.sessionName, std::string(63, 's'));
    EXPECT_EQ(hostBack.infoText, "A text longer t");
    EXPECT_EQ(hostBack.limit, 9);

    kxLobbyInfoBlock info;
    info.text = "Rush";
    info.contact = 2;
    info.mission = 3;
    info.players = 4;
    uint8_t block[kxLobbyInfoBlock::kSize];
    // As above, the fill shows what Write leaves out: the unused bytes from 52 to 63 must be
    // cleared, not left with old memory.
    std::memset(block, 0xEE, sizeof block);
    info.Write(block);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block)), "Rush");
    EXPECT_EQ(IntAt(block, 32), 2);
    EXPECT_EQ(IntAt(block, 36), 0);
    EXPECT_EQ(IntAt(block, 40), 3);
    EXPECT_EQ(IntAt(block, 44), 4);
    EXPECT_EQ(IntAt(block, 48), 4);
    for (int i = 52; i < 64; ++i)
        EXPECT_EQ(block[i], 0) << i;

    uint8_t start[kxLobbyStartRecord::kSize];
    kxLobbyStartRecord{1000, 32767}.Write(start);
    EXPECT_EQ(IntAt(start, 0), 1000);
    EXPECT_EQ(IntAt(start, 4), 32767);
}

TEST(LobbyMessagesTest, ChatPayloadsAreUtf16WithoutTerminator)
{
    // Two bytes per character, low byte first. There is no terminator, so the payload size alone
    // gives the length, which is why sizes 3 and 0 are refused below.
    const std::vector<uint8_t> bytes = WriteChatPayload(u"h\u00e9");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'h', 0, 0xE9, 0}));
    kxString text;
    ASSERT_TRUE(ReadChatPayload(bytes.data(), static_cast<int32_t>(bytes.size()), &text));
    EXPECT_EQ(text, kxString(u"h\u00e9"));
    EXPECT_FALSE(ReadChatPayload(bytes.data(), 3, &text)) << "odd size";
    EXPECT_FALSE(ReadChatPayload(bytes.data(), 0, &text)) << "empty";
    // The writer cuts a long line to the limit, so an honest sender stays within the size that the
    // transport check accepts.
    EXPECT_EQ(WriteChatPayload(kxString(std::u16string(400, u'a'))).size(), 2u * kxLobbyChatLimit);
}

TEST(LobbyMessagesTest, TheTransportLetsEachSideSendOnlyItsOwnRecords)
{
    // The check goes by what is registered for each type, its sizes and its permitted sender, so
    // this has to come before the table runs.
    RegisterLobbyNetMessages();
    const auto noIds = [](int32_t) { return false; };
    std::vector<uint8_t> payload(kxLobbyPlayerRecord::kSize, 0);
    // The key is the first field, low byte first, so this one byte makes it 5. The disconnect
    // message is judged by the same bytes.
    payload[0] = 5; // key 5
    // A client's player or disconnect message must carry the sender's own key: key 5 from sender 6
    // is WrongKey. The host is not bound by this, so it may relay key 5 with a senderKey of 0.
    const struct
    {
        const char* name;
        int32_t typeId;
        int32_t size;
        bool fromClient;
        int32_t senderKey;
        kxNetVerdict verdict;
    } cases[] = {
        {"a player speaking for itself", kxPlayerMessage_TypeId, kxLobbyPlayerRecord::kSize, true, 5, kxNetVerdict::Accept},
        {"a player speaking for another", kxPlayerMessage_TypeId, kxLobbyPlayerRecord::kSize, true, 6, kxNetVerdict::WrongKey},
        {"the host relaying a player", kxPlayerMessage_TypeId, kxLobbyPlayerRecord::kSize, false, 0, kxNetVerdict::Accept},
        {"a short player record", kxPlayerMessage_TypeId, 140, true, 5, kxNetVerdict::WrongSize},
        {"a participant leaving", kxDisconnectMessage_TypeId, 4, true, 5, kxNetVerdict::Accept},
        {"a participant removing another", kxDisconnectMessage_TypeId, 4, true, 6, kxNetVerdict::WrongKey},
        {"a participant's kick", kxKickedMessage_TypeId, 1, true, 5, kxNetVerdict::WrongSender},
        {"a participant's start", kxStartLoadMessage_TypeId, 8, true, 5, kxNetVerdict::WrongSender},
        {"a participant's login", kxLogin_TypeId, 4, true, 5, kxNetVerdict::WrongSender},
        {"a participant's host record", kxHostMessage_TypeId, kxLobbyHostRecord::kSize, true, 5, kxNetVerdict::WrongSender},
        {"a participant's connect", kxConnectMessage_TypeId, 20, true, 5, kxNetVerdict::WrongSender},
        {"the host's connect", kxConnectMessage_TypeId, 20, false, 0, kxNetVerdict::Accept},
        {"the host's start", kxStartLoadMessage_TypeId, 8, false, 0, kxNetVerdict::Accept},
        {"a ping", kxLobbyPingMessage_TypeId, 1, true, 5, kxNetVerdict::Accept},
        {"a chat line", kxChatMessage_TypeId, 10, true, 5, kxNetVerdict::Accept},
        {"a chat line over the limit", kxChatMessage_TypeId, 2 * kxLobbyChatLimit + 2, true, 5, kxNetVerdict::WrongSize},
        {"an empty chat line", kxChatMessage_TypeId, 0, true, 5, kxNetVerdict::WrongSize},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = payload;
        // Cut or extended with zeros to the size under test, but never to nothing, so data()
        // points at a real byte for the empty chat line. The size passed to the check is still 0.
        bytes.resize(std::max<size_t>(size_t(c.size), 1));
        EXPECT_EQ(CheckPeerFrame(c.typeId, bytes.data(), c.size, c.fromClient, c.senderKey, noIds), c.verdict) << c.name;
    }
    EXPECT_FALSE(IsNetMessageRegistered(kxServerMessage_TypeId)) << "beacon records never travel as frames";
}
