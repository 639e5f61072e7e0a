// The network scenes, the trust rules for received frames, and the beacon codec.
#include "NetTestSupport.h"

#include <arpa/inet.h>

using namespace nettest;

// Runs the same checks on both scene classes through their base type, since each must count alike.
TEST(NetSceneTest, IdsComeFromACounterStartingAtThree)
{
    kxClientScene client;
    kxServerScene server;
    for (kxScene* scene : {static_cast<kxScene*>(&client), static_cast<kxScene*>(&server)})
    {
        EXPECT_EQ(scene->NextId(), 3);
        EXPECT_EQ(scene->NextId(), 4);
        scene->SetNextIdCounter(1000);
        EXPECT_EQ(scene->NextId(), 1000);
        // A plain increment after 0x7FFFFFFF would give 0x80000000, which is negative as an
        // int32_t. The test only asks that the next id is not negative, not which value it takes.
        scene->SetNextIdCounter(0x7FFFFFFF);
        EXPECT_EQ(scene->NextId(), 0x7FFFFFFF);
        EXPECT_GE(scene->NextId(), 0) << "the counter never sets the top bit";
        // The top bit is kept as it was set, so a counter started in the upper half goes on from
        // 0x80000000 to 0x80000001. The ids are compared as unsigned because they are negative
        // when read as signed.
        scene->SetNextIdCounter(static_cast<int32_t>(0x80000000u));
        EXPECT_EQ(static_cast<uint32_t>(scene->NextId()), 0x80000000u);
        EXPECT_EQ(static_cast<uint32_t>(scene->NextId()), 0x80000001u) << "a counter in the top half stays there";
    }
}

TEST(NetSceneTest, OfflineServerSceneIsAPlainScene)
{
    kxServerScene scene;
    scene.SetNextIdCounter(1000);
    Recorder entity;
    // AddEntity draws the entity's id from the counter, hence 1000 below.
    ASSERT_TRUE(scene.AddEntity(&entity));
    EXPECT_EQ(entity.GetId(), 1000);
    const std::vector<uint8_t> payload = Ints({1, 2});
    scene.SendFrame(1000, kPing, payload.data(), 8, 0); // no transport: nothing happens
    scene.SendFrameUnchecked(1000, kPing, payload.data(), 8, 0);
    // The one record comes from adding the entity. The sends above name its own id, so this also
    // shows that they are not delivered locally.
    EXPECT_TRUE(entity.got.size() == 1 && entity.got[0].typeId == kxSceneAdd_TypeId);
    // The entity is destroyed before the scene, because locals go in reverse order, so it has to
    // leave the scene first.
    scene.RemoveEntity(&entity);
}

TEST(NetSceneTest, FramesReachTheAddressedEntityOrTheDefaultHandler)
{
    RegisterTestMessages();
    kxClientScene client;
    kxServerScene server;
    Recorder clientDefault, clientEntity, serverDefault, serverEntity, gameEntity;
    client.SetDefaultHandler(&clientDefault);
    server.SetDefaultHandler(&serverDefault);
    // Both scenes use id 50, so only the side that receives the frame decides which recorder gets
    // it.
    client.AddEntityWithId(&clientEntity, 50);
    server.AddEntityWithId(&serverEntity, 50);
    // A running game's objects are in the game's own scene, which both look into second.
    kxServerScene game;
    game.AddEntityWithId(&gameEntity, 60);
    client.SetEntityScene(&game);
    server.SetEntityScene(&game);
    // Adding an entity already records a message in it, so the recorders are emptied before the
    // cases start.
    clientEntity.got.clear();
    serverEntity.got.clear();
    gameEntity.got.clear();

    struct Case
    {
        const char* name;
        bool atHost;
        int32_t target;
        Recorder* receiver; // null: nobody
    };
    // The default handler has a different target on each side: 1 at the client and 0 at the host.
    // Each side drops the other's number as an id that nobody holds.
    const Case cases[] = {
        {"client, target 1: default handler", false, 1, &clientDefault},
        {"client, target 0: dropped", false, 0, nullptr},
        {"client, entity id", false, 50, &clientEntity},
        {"client, unknown id: dropped", false, 51, nullptr},
        {"client, an id of the game's scene", false, 60, &gameEntity},
        {"host, target 0: default handler", true, 0, &serverDefault},
        {"host, entity id", true, 50, &serverEntity},
        {"host, unknown id: dropped", true, 1, nullptr},
        {"host, an id of the game's scene", true, 60, &gameEntity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Recorder* r : {&clientDefault, &clientEntity, &serverDefault, &serverEntity, &gameEntity})
            r->got.clear();
        std::vector<uint8_t> frame;
        const std::vector<uint8_t> payload = Ints({7, 8});
        AppendFrame(frame, c.target, kPing, payload.data(), 8);
        const NetFrameHeader header = NetFrameHeader::Read(frame.data());
        // Only the host's version takes a sender key, here 42. The payload starts after the 12
        // header bytes.
        const kxNetVerdict verdict = c.atHost ? server.DeliverPeerFrame(header, frame.data() + 12, 42)
                                              : client.DeliverPeerFrame(header, frame.data() + 12);
        // Accept is expected for the dropped frames too: the verdict tells whether the peer was
        // allowed to send the frame, not whether anybody received it.
        EXPECT_EQ(verdict, kxNetVerdict::Accept);
        for (Recorder* r : {&clientDefault, &clientEntity, &serverDefault, &serverEntity, &gameEntity})
        {
            // With a null receiver this branch covers all five recorders, so a dropped frame must
            // reach none of them.
            if (r != c.receiver)
            {
                EXPECT_TRUE(r->got.empty());
                continue;
            }
            ASSERT_EQ(r->got.size(), 1u);
            EXPECT_EQ(r->got[0].typeId, kPing);
            EXPECT_EQ(r->got[0].flag, c.atHost ? 42 : 0) << "the host's handlers learn the sender's key";
            EXPECT_EQ(r->got[0].bytes, payload);
        }
    }
    client.RemoveEntity(&clientEntity);
    server.RemoveEntity(&serverEntity);
    game.RemoveEntity(&gameEntity);
}

// Calls CheckPeerFrame on its own, without delivering anything, so each refusal can be matched to
// its exact verdict.
TEST(NetSceneTest, TrustRulesRefuseWhatAPeerMayNotSend)
{
    RegisterTestMessages();
    kxServerScene scene;
    Recorder existing;
    scene.AddEntityWithId(&existing, 70);
    // The check learns about taken ids only through this callback. Id 70 is held by the entity
    // above, and 71 is free.
    const auto inUse = [&](int32_t id) { return scene.Find(id) != nullptr; };

    struct Case
    {
        const char* name;
        int32_t typeId;
        std::vector<uint8_t> payload;
        bool fromClient;
        kxNetVerdict verdict;
    };
    // The sender's key is 5 in each case, so a kKeyed payload that starts with 5 passes and one
    // that starts with 6 is refused. In kCreate the new id is the second integer. Zero and
    // negative ids get IdInUse although no entity holds them, and the negative case shows that
    // this binds the host as well.
    const Case cases[] = {
        {"listed type, exact size", kPing, Ints({1, 2}), true, kxNetVerdict::Accept},
        {"unlisted type", kUnlisted, Ints({1, 2}), true, kxNetVerdict::UnknownType},
        {"a local record type", kxConnectMessage_TypeId, std::vector<uint8_t>(sizeof(kxConnectMessage)), true,
         kxNetVerdict::UnknownType},
        {"payload too short", kPing, Ints({1}), true, kxNetVerdict::WrongSize},
        {"payload too long", kPing, Ints({1, 2, 3}), true, kxNetVerdict::WrongSize},
        {"empty payload", kPing, {}, false, kxNetVerdict::WrongSize},
        {"host-only type from a client", kHostOnly, Ints({1}), true, kxNetVerdict::WrongSender},
        {"host-only type from the host", kHostOnly, Ints({1}), false, kxNetVerdict::Accept},
        {"client type from the host", kKeyed, Ints({5, 0}), false, kxNetVerdict::WrongSender},
        {"sender key matches", kKeyed, Ints({5, 0}), true, kxNetVerdict::Accept},
        {"sender key of another client", kKeyed, Ints({6, 0}), true, kxNetVerdict::WrongKey},
        {"id to create is free", kCreate, Ints({0, 71}), true, kxNetVerdict::Accept},
        {"id to create is taken", kCreate, Ints({0, 70}), true, kxNetVerdict::IdInUse},
        {"id to create is zero", kCreate, Ints({0, 0}), true, kxNetVerdict::IdInUse},
        {"id to create is negative", kCreate, Ints({0, -5}), false, kxNetVerdict::IdInUse},
        {"variable size within range", kBlob, std::vector<uint8_t>(1000), true, kxNetVerdict::Accept},
        {"variable size below range", kBlob, std::vector<uint8_t>(3), true, kxNetVerdict::WrongSize},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CheckPeerFrame(c.typeId, c.payload.data(), static_cast<int32_t>(c.payload.size()), c.fromClient, 5, inUse),
            c.verdict);
    }
    scene.RemoveEntity(&existing);
}

TEST(NetSceneTest, RulesThatDoNotFitAFrameAreNotRegistered)
{
    const int32_t type = HashTypeName("NetTestBadRule");
    // Registration reports nothing to the caller here; a rule that cannot be met is left out, and
    // the lookup shows it.
    RegisterNetMessage(type, kxNetMaxPayloadSize + 1, KX_NET_FROM_ANY);
    EXPECT_FALSE(IsNetMessageRegistered(type));
    // The key is a four-byte integer, so at offset 2 it would end at byte 6 of a 4-byte payload.
    // At offset 0, below, it ends exactly at 4 and the rule is taken.
    RegisterNetMessage(type, 4, KX_NET_FROM_ANY, 2); // key would run past the payload
    EXPECT_FALSE(IsNetMessageRegistered(type));
    RegisterNetMessage(type, 4, KX_NET_FROM_ANY, 0);
    EXPECT_TRUE(IsNetMessageRegistered(type));
    // The rules are reached through free functions and belong to no object in this test, so the
    // entry is removed by hand to keep it from later tests.
    UnregisterNetMessage(type);
    EXPECT_FALSE(IsNetMessageRegistered(type));
}

TEST(NetBeaconTest, BeaconLayoutAndRoundTrip)
{
    kxServerMessage filled;
    filled.gameId = kxNetGameId;
    filled.name = kxString("Kerbside host");
    // The values 1 to 64 are all different and none is zero, so a shifted, cut or unwritten block
    // would be noticed.
    for (int i = 0; i < 64; ++i)
        filled.block[i] = static_cast<uint8_t>(i + 1);

    uint8_t datagram[ServerBeacon::kSize];
    ServerBeacon::FromRecord(filled, 0x11223344, kxNetGamePort).Write(datagram);
    const std::vector<uint8_t> head(datagram, datagram + 12);
    // The numbers are written out instead of using the named constants, so a change to the game id
    // or port that would alter the wire format fails here.
    EXPECT_EQ(head, Ints({0x22b00b2, 0x11223344, 24958}));
    EXPECT_STREQ(reinterpret_cast<const char*>(datagram + 12), "Kerbside host");
    // Three integers take 12 bytes and the name 64, so the block runs from byte 76 to byte 139 and
    // the datagram is 140 bytes long.
    EXPECT_EQ(datagram[76], 1);
    EXPECT_EQ(datagram[139], 64);

    ServerBeacon beacon;
    ASSERT_TRUE(ServerBeacon::Read(datagram, ServerBeacon::kSize, &beacon));
    kxServerMessage heard;
    // The address is not part of the datagram. The caller passes it in, in network byte order, as
    // inet_addr returns it.
    beacon.ToRecord(inet_addr("192.168.1.20"), &heard);
    EXPECT_EQ(heard.gameId, kxNetGameId);
    EXPECT_EQ(heard.sessionId, 0x11223344);
    EXPECT_EQ(heard.port, kxNetGamePort);
    EXPECT_EQ(heard.address, kxString("192.168.1.20"));
    EXPECT_EQ(heard.name, kxString("Kerbside host"));
    EXPECT_EQ(std::memcmp(heard.block, filled.block, 64), 0);
}

TEST(NetBeaconTest, NamesAreCutToTheirField)
{
    kxServerMessage longName;
    longName.name = kxString(std::string(100, 'N').c_str());
    uint8_t datagram[ServerBeacon::kSize];
    ServerBeacon::FromRecord(longName, 1, 2).Write(datagram);
    // Byte 75 is the last of the name field; a longer name must not reach the block that starts at
    // byte 76.
    EXPECT_EQ(datagram[12 + 63], 0) << "63 characters and a terminating zero";
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(datagram + 12)), 63u);

    // A received name that fills all 64 bytes without a zero stops at the field's end.
    std::memset(datagram + 12, 'M', 64);
    ServerBeacon beacon;
    ASSERT_TRUE(ServerBeacon::Read(datagram, ServerBeacon::kSize, &beacon));
    kxServerMessage heard;
    beacon.ToRecord(inet_addr("127.0.0.1"), &heard);
    // A received name may have 64 characters, one more than Write would produce, because the
    // reader must not count on a terminating zero.
    EXPECT_EQ(heard.name, kxString(std::string(64, 'M').c_str()));
}

TEST(NetBeaconTest, OnlyDatagramsOfBeaconSizeAreBeacons)
{
    // One byte larger than a beacon, so the oversized case describes memory that is really there.
    uint8_t datagram[ServerBeacon::kSize + 1] = {};
    ServerBeacon beacon;
    for (int32_t size : {0, 12, ServerBeacon::kSize - 1, ServerBeacon::kSize + 1})
        EXPECT_FALSE(ServerBeacon::Read(datagram, size, &beacon)) << size;
    // The content is all zeros and still passes: Read judges the size, so a caller has to check
    // the game id itself.
    EXPECT_TRUE(ServerBeacon::Read(datagram, ServerBeacon::kSize, &beacon));
}

TEST(NetSocketTest, DottedAddressesParseWithoutNameResolution)
{
    // Addresses are held in network byte order, hence htonl around each expected value.
    EXPECT_EQ(ResolveHostAddress(kxString("127.0.0.1")), htonl(0x7F000001));
    EXPECT_EQ(ParseIPv4Address("10.1.2.3"), htonl(0x0A010203));
    // In the short form the last number fills the remaining three bytes, so 127.1 means 127.0.0.1.
    EXPECT_EQ(ParseIPv4Address("127.1"), htonl(0x7F000001)) << "the short forms inet_addr accepts";
    // A host name is not looked up by this parser; it gives kxNoAddress, as empty text does.
    EXPECT_EQ(ParseIPv4Address("localhost"), kxNoAddress);
    EXPECT_EQ(ParseIPv4Address(""), kxNoAddress);
    EXPECT_EQ(ResolveHostAddress(kxString("")), kxNoAddress);
    // The bytes C0, A8, 01 and 14 are 192, 168, 1 and 20.
    EXPECT_EQ(FormatIPv4Address(htonl(0xC0A80114)), "192.168.1.20");
}
