// LAN host discovery: kxMPScreen_Local's host list from beacons, with the 10 s expiry driven by
// the frame time, a real host's beacons on 127.0.0.1, and joining and creating through it.
#include "frontend/lobby/MPScreenLocal.h"

#include "engine/net/NetClient.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/NetSettings.h"
#include "tests/frontend/lobby/LobbySessionSupport.h"

#include <gtest/gtest.h>

using namespace lobbytest;

namespace
{
// Turns each row callback into a short string, so one vector comparison checks kind, index and
// order together: "+4" is a row added at index 4, "~0" row 0 rewritten, "-1" the row at index 1
// removed.
class RecordingOwner : public kxMPFinderOwner
{
public:
    void AddHostRow(int index) override { rows.push_back("+" + std::to_string(index)); }
    void RemoveHostRow(int index) override { rows.push_back("-" + std::to_string(index)); }
    void UpdateHostRow(int index) override { rows.push_back("~" + std::to_string(index)); }
    // The transport is moved in, so after Join or Create the test holds the connection and can
    // pass it on to a TestSession.
    void EnterLobby(kxLobbyTransport transport, bool lobbyFlag) override
    {
        entered.push_back(std::move(transport));
        lobbyFlags.push_back(lobbyFlag);
    }

    std::vector<std::string> rows;
    std::vector<kxLobbyTransport> entered;
    std::vector<bool> lobbyFlags;
};

// The defaults give a record the finder accepts. Changing the session, the address or the port
// makes it another host, while changing the name does not.
kxServerMessage Beacon(int32_t session, const char* address = "192.0.2.7", int32_t port = kxNetGamePort)
{
    kxServerMessage record;
    record.gameId = kxNetGameId;
    record.sessionId = session;
    record.address = address;
    record.port = port;
    record.name = u"Session";
    return record;
}
} // namespace

TEST(LanDiscoveryTest, BeaconsMakeRowsThatExpireTenSecondsAfterTheLast)
{
    RecordingOwner owner;
    kxMPScreen_Local finder(owner, FreePort());
    ASSERT_TRUE(finder.IsListening());

    kxServerMessage foreign = Beacon(1);
    foreign.gameId = 0x1234;
    finder.OnServerMessage(foreign);
    EXPECT_TRUE(finder.Entries().empty()) << "another game's beacon adds nothing";

    finder.OnServerMessage(Beacon(1));
    finder.OnServerMessage(Beacon(2)); // a second host on the same machine
    // Same session number as the first row but another address, then another port below. Both get
    // rows of their own, so a host is told apart by session, address and port together.
    finder.OnServerMessage(Beacon(1, "192.0.2.8"));
    finder.OnServerMessage(Beacon(1, "192.0.2.7", 25000));
    EXPECT_EQ(owner.rows, (std::vector<std::string>{"+0", "+1", "+2", "+3"}));

    // Session 1 restarts as session 3; session 2 and the other two hosts fall silent.
    finder.Update(6.0f);
    // Sent at 6 s, this restarts the 10 s of row 0 only. The rows at indices 1 to 3 still count
    // from 0 s.
    kxServerMessage renamed = Beacon(1);
    renamed.name = u"Renamed";
    finder.OnServerMessage(renamed);
    finder.OnServerMessage(Beacon(3));
    EXPECT_EQ(finder.Entries()[0].record.name, kxString("Renamed")) << "the record is renewed, its row rewritten";
    EXPECT_EQ(owner.rows, (std::vector<std::string>{"+0", "+1", "+2", "+3", "~0", "+4"}));
    finder.OnServerMessage(renamed);
    EXPECT_EQ(owner.rows.size(), 6u) << "an unchanged beacon leaves the row alone";

    finder.Update(4.0f); // exactly 10 s since the silent hosts' last beacon: not past it
    EXPECT_EQ(finder.Entries().size(), 5u);
    // At 10.001 s the hosts at indices 1, 2 and 3 are past their time. They are removed one at a
    // time and the later rows move down after each removal, so the owner hears "-1" three times
    // rather than "-1", "-2", "-3".
    finder.Update(0.001f);
    ASSERT_EQ(finder.Entries().size(), 2u);
    EXPECT_EQ(owner.rows, (std::vector<std::string>{"+0", "+1", "+2", "+3", "~0", "+4", "-1", "-1", "-1"}));
    EXPECT_EQ(finder.Entries()[0].record.sessionId, 1);
    EXPECT_EQ(finder.Entries()[1].record.sessionId, 3);

    // Sessions 1 and 3 were last heard at 6 s and the clock now stands at 16.001 s, which is
    // 10.001 s of silence.
    finder.Update(6.0f);
    EXPECT_TRUE(finder.Entries().empty());
}

TEST(LanDiscoveryTest, TheListIsCapped)
{
    RecordingOwner owner;
    kxMPScreen_Local finder(owner, FreePort());
    LogLines log;
    for (int session = 0; session < kxMPScreen_Local::kMaxEntries + 10; ++session)
        finder.OnServerMessage(Beacon(session));
    EXPECT_EQ(static_cast<int>(finder.Entries().size()), kxMPScreen_Local::kMaxEntries);
    // Ten beacons were refused but only one line is logged, so a crowded network does not fill the
    // log.
    EXPECT_EQ(log.Count("further hosts are ignored"), 1);
}

TEST(LanDiscoveryTest, AHostIsFoundByItsBeaconJoinedAndDroppedOnceSilent)
{
    RegisterLobbyNetMessages();
    const int port = FreePort();
    TestSession host;
    host.SetOwnPlayer(u"Hana", 1, 0, true);
    host.Attach(StartLobbyHost(port, u"127.0.0.1"), false);
    ASSERT_TRUE(host.IsHost());

    RecordingOwner owner;
    // The finder listens on the very port the host was started with; on any other it would not
    // hear the beacons.
    kxMPScreen_Local finder(owner, port);
    // The host's own player has to be in the roster first, because the beacon's player count is
    // checked below.
    ASSERT_TRUE(PollUntil([&] { host.Update(0.001f); }, [&] { return host.Roster().size() == 1; }));
    // The beacon goes once a second of the host's frame time (the first one may come before
    // the host's own player is in).
    ASSERT_TRUE(PollUntil(
        [&] {
            // A quarter second per round brings a beacon about every fourth round. The finder gets
            // zero time, so its entries cannot age however long the polling takes.
            host.Update(0.25f);
            finder.Update(0.0f);
        },
        [&] { return !finder.Entries().empty() && kxLobbyInfoBlock::Read(finder.Entries()[0].record.block).players == 1; }));
    ASSERT_FALSE(owner.rows.empty());
    EXPECT_EQ(owner.rows[0], "+0");
    // Only rewrites of row 0 may follow. A "+1" would mean that one host was listed twice, a "-0"
    // that it was dropped while still sending.
    for (size_t i = 1; i < owner.rows.size(); ++i)
        EXPECT_EQ(owner.rows[i], "~0") << "the first beacon may have come before the host's player";
    // This refers into the finder's own list, so it may be used only while the entry stands;
    // Refresh below empties the list.
    const kxServerMessage& heard = finder.Entries()[0].record;
    EXPECT_EQ(heard.name, kxString("Friday"));
    EXPECT_EQ(heard.address, kxString("127.0.0.1"));
    EXPECT_EQ(heard.port, port);
    const kxLobbyInfoBlock info = kxLobbyInfoBlock::Read(heard.block);
    EXPECT_EQ(info.text, "Rush");
    EXPECT_EQ(info.players, 1);
    EXPECT_EQ(info.limit, 4);
    EXPECT_EQ(info.contact, 2);

    // Joined from the list: the finder hands the connected client over.
    finder.Join(0);
    ASSERT_EQ(owner.entered.size(), 1u);
    EXPECT_FALSE(owner.lobbyFlags[0]);
    EXPECT_FALSE(owner.entered[0].IsHost());
    TestSession ann;
    ann.SetOwnPlayer(u"Ann", 2, 0, false);
    ann.Attach(std::move(owner.entered[0]), false);
    ASSERT_TRUE(PollUntil(
        [&] {
            // Both ends run in this one thread, so each has to be updated in every round for the
            // join messages to pass between them.
            host.Update(0.001f);
            ann.Update(0.001f);
        },
        [&] { return ann.Names() == std::vector<std::string>{"Hana", "Ann"}; }));

    // The finder no longer listens; after Refresh it does, and a host it stops hearing goes
    // 10 s after its last beacon.
    EXPECT_FALSE(finder.IsListening());
    finder.Refresh();
    EXPECT_TRUE(finder.IsListening());
    ASSERT_TRUE(PollUntil(
        [&] {
            // The count of 2 shows that the beacon follows the roster: it is built from the
            // current players, not fixed when the host starts.
            host.Update(0.25f);
            ann.Update(0.001f);
            finder.Update(0.0f);
        },
        [&] { return !finder.Entries().empty() && kxLobbyInfoBlock::Read(finder.Entries()[0].record.block).players == 2; }));
    // Only the finder is updated from here on, so the host sends nothing more. Ten steps of 1.0
    // add up to exactly 10 s, which still keeps the entry; the extra 0.01 s removes it.
    for (int i = 0; i < 10; ++i)
        finder.Update(1.0f);
    EXPECT_EQ(finder.Entries().size(), 1u);
    finder.Update(0.01f);
    EXPECT_TRUE(finder.Entries().empty());
}

TEST(LanDiscoveryTest, AFailedConnectStopsListeningUntilRefreshAndCreateOpensAHost)
{
    RecordingOwner owner;
    const int port = FreePort();
    kxMPScreen_Local finder(owner, port);
    LogLines log;
    finder.ConnectTo(u"127.0.0.1", FreePort()); // nobody there
    EXPECT_TRUE(owner.entered.empty());
    // Connecting gives up listening even when it fails, so the list stays deaf until Refresh is
    // called.
    EXPECT_FALSE(finder.IsListening());
    EXPECT_EQ(log.Count("cannot connect"), 1);
    // Gives Refresh an entry to clear; without it the empty list below would prove nothing.
    finder.OnServerMessage(Beacon(5)); // the list itself still takes what it is given
    finder.Refresh();
    EXPECT_TRUE(finder.Entries().empty());
    EXPECT_TRUE(finder.IsListening());

    // The settings are shared by the whole test program. The saved value is put back straight
    // after Create, before an ASSERT can leave the test early.
    const kxString savedBeacon = GetNetSettings().beaconAddress;
    GetNetSettings().beaconAddress = u"127.0.0.1";
    finder.Create();
    GetNetSettings().beaconAddress = savedBeacon;
    ASSERT_EQ(owner.entered.size(), 1u);
    EXPECT_TRUE(owner.entered[0].IsHost());
    // The new host takes the port the finder was built with, and its creator is also connected as
    // a client of its own server.
    EXPECT_EQ(owner.entered[0].server->Port(), port);
    EXPECT_TRUE(owner.entered[0].client->IsConnected());
}
