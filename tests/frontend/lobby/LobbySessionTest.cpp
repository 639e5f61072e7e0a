// The lobby session over loopback: a host playing through its own client and participants,
// each a kxLobbySession. Admission, player records and their announcements, chat, kick, pings
// and silence, the start, and what a hostile or surplus participant gets.
#include "frontend/lobby/LobbySession.h"

#include "engine/files/Language.h"
#include "frontend/Options.h"
#include "frontend/lobby/LobbyClient.h"
#include "frontend/lobby/NetSettings.h"
#include "tests/frontend/lobby/LobbyServiceFixture.h"
#include "tests/frontend/lobby/LobbySessionSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

using namespace lobbytest;

namespace
{
// Registers the lobby's message types and lends the front end a language with just the two
// announcement texts. The destructor takes the pointer back, since the language is a member and
// goes with the fixture.
class LobbySessionTest : public ::testing::Test
{
protected:
    LobbySessionTest()
    {
        RegisterLobbyNetMessages();
        texts[kxLobbySession::kJoinTextKey] = u"%s joined";
        texts[kxLobbySession::kRenameTextKey] = u"%s is now %s";
        GetFrontEndDevices().language = &language;
    }
    ~LobbySessionTest() override { GetFrontEndDevices().language = nullptr; }

    kxTextMap texts;
    kxLanguage language{&texts};
};

// Roster order: the host first, then the participants in the order they were admitted.
const std::vector<std::string> kThree = {"Hana", "Ann", "Bob"};
} // namespace

// The players are admitted one at a time, with a Settle in between, so the order of the roster and
// of the announcements is fixed and can be compared exactly.
TEST_F(LobbySessionTest, TheHostAdmitsItsOwnClientFirstAndEveryPeerKeepsTheSameRoster)
{
    SessionGroup group;
    // The host plays through a client of its own, so even its row in the roster needs pumping
    // before it is there.
    ASSERT_TRUE(group.Settle(1));
    EXPECT_EQ(group.host.HostKey(), group.host.OwnKey());
    EXPECT_EQ(group.host.Roster()[0].key, group.host.HostKey());
    EXPECT_EQ(group.host.Roster()[0].ready, 1) << "the host is always ready";

    // The reference stays valid when Bob joins: the group holds its sessions by unique_ptr, so a
    // growing vector moves the pointers and not the sessions.
    TestSession& ann = group.Join(u"Ann");
    ASSERT_TRUE(group.Settle(2));
    TestSession& bob = group.Join(u"Bob");
    ASSERT_TRUE(group.Settle(3));

    EXPECT_EQ(group.host.Names(), kThree);
    for (TestSession* peer : {&ann, &bob})
    {
        EXPECT_EQ(peer->Names(), kThree);
        EXPECT_NE(peer->OwnKey(), 0);
        // 22 is the car SessionGroup::Join gives each participant, so the peer finds its own
        // record, not just its name, under its own key.
        EXPECT_EQ(peer->Roster()[size_t(peer->FindRow(peer->OwnKey()))].car, 22u);
        ASSERT_FALSE(peer->hostInfos.empty()) << "a newcomer is told the host's choices";
        EXPECT_EQ(peer->hostInfos.back().sessionName, "Friday");
        EXPECT_EQ(peer->hostInfos.back().contact, 2);
    }
    EXPECT_TRUE(group.host.hostInfos.empty()) << "the host does not follow itself";
    // Settle looks at names only, so announcements may still be on their way. Ann is there for two
    // joins, her own and Bob's; Bob, admitted last, can count on his own.
    EXPECT_TRUE(group.PumpUntil([&] { return bob.chat.size() >= 1 && ann.chat.size() >= 2; }));
    EXPECT_EQ(ann.chat[0], "Ann joined");
    EXPECT_EQ(ann.chat[1], "Bob joined");
}

// An unwanted announcement would take a place in the host's chat, so the exact positions of the
// lines also prove what was not announced.
TEST_F(LobbySessionTest, AnnouncementsComeForAJoinAndARenameOnly)
{
    SessionGroup group;
    TestSession& ann = group.Join(u"Ann");
    ASSERT_TRUE(group.Settle(2));
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.chat.size() == 2; }));
    EXPECT_EQ(group.host.chat[0], "Hana joined");
    EXPECT_EQ(group.host.chat[1], "Ann joined");

    ann.SetOwnPlayer(u"Ann", 33, 2, true); // same name: no announcement
    // The car and the ready mark tell that the record with the unchanged name has been processed
    // by the host.
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.Roster()[1].car == 33u && group.host.Roster()[1].ready == 1; }));
    ann.SetOwnPlayer(u"Annie", 33, 2, true);
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.chat.size() == 3; }));
    // Had the update under the same name been announced, its line would stand at index 2 in place
    // of this one.
    EXPECT_EQ(group.host.chat[2], "Ann is now Annie");
    EXPECT_EQ(group.host.Names(), (std::vector<std::string>{"Hana", "Annie"}));
}

TEST_F(LobbySessionTest, ChatLinesReachEveryoneWithTheSendersNameInFront)
{
    SessionGroup group;
    TestSession& ann = group.Join(u"Ann");
    TestSession& bob = group.Join(u"Bob");
    ASSERT_TRUE(group.Settle(3));
    // The join lines are awaited before the lists are cleared; a late one would otherwise count as
    // one of the two chat lines expected below.
    ASSERT_TRUE(group.PumpUntil([&] { return bob.chat.size() >= 1 && ann.chat.size() >= 2; }));
    for (TestSession* peer : {&group.host, &ann, &bob})
        peer->chat.clear();

    EXPECT_TRUE(ann.SendChat(u"hi all"));
    EXPECT_TRUE(group.host.SendChat(u"welcome"));
    // An empty line is refused at the sender, so the others' count of two stays right.
    EXPECT_FALSE(bob.SendChat(u""));
    ASSERT_TRUE(group.PumpUntil([&] { return bob.chat.size() == 2 && ann.chat.size() == 2 && group.host.chat.size() == 2; }));
    // The host relays in the order it reads; everyone sees that one order.
    std::vector<std::string> lines = group.host.chat;
    EXPECT_EQ(ann.chat, lines);
    EXPECT_EQ(bob.chat, lines);
    // Whether Ann's line or the host's is read first is not fixed. The peers are compared in the
    // order received, and only the check of the contents sorts.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Ann: hi all", "Hana: welcome"}));
}

// Kick takes a row of the roster, not a key: 0 is the host, 1 Ann, 2 Bob.
TEST_F(LobbySessionTest, TheHostKicksAParticipantButNotItself)
{
    SessionGroup group;
    TestSession& ann = group.Join(u"Ann");
    TestSession& bob = group.Join(u"Bob");
    ASSERT_TRUE(group.Settle(3));

    LogLines log;
    EXPECT_FALSE(group.host.Kick(0));
    EXPECT_EQ(log.Count("cannot kick its own player"), 1);
    // With three players there is no row 7; a row outside the roster is refused, not clamped.
    EXPECT_FALSE(group.host.Kick(7));
    EXPECT_FALSE(ann.Kick(2)) << "only the host kicks";

    ASSERT_TRUE(group.host.Kick(2));
    // Two separate effects are awaited: Bob is told why he has to go, and Ann's copy of the roster
    // loses his row.
    ASSERT_TRUE(group.PumpUntil([&] { return !bob.leaves.empty() && ann.Roster().size() == 2; }));
    EXPECT_EQ(bob.leaves[0], kxLobbyLeaveReason::Kicked);
    EXPECT_EQ(group.host.Names(), (std::vector<std::string>{"Hana", "Ann"}));
    EXPECT_EQ(ann.Names(), group.host.Names());
    // The two left are the host's own client and Ann, so Bob's connection is gone along with his
    // row.
    EXPECT_EQ(group.host.Transport().server->ClientCount(), 2);

    ann.chat.clear();
    ASSERT_TRUE(ann.SendChat(u"still here"));
    EXPECT_TRUE(group.PumpUntil([&] { return !ann.chat.empty(); }));
    EXPECT_EQ(ann.chat[0], "Ann: still here");
}

// Bob sends frames that are either the host's to send, about another player, or malformed. The
// host must refuse each with one log line, and nothing may change for anyone.
TEST_F(LobbySessionTest, RecordsOnlyTheHostMaySendAreRefusedFromAParticipant)
{
    SessionGroup group;
    TestSession& ann = group.Join(u"Ann");
    TestSession& bob = group.Join(u"Bob");
    ASSERT_TRUE(group.Settle(3));
    ann.chat.clear();

    uint8_t zero = 0;
    uint8_t start[kxLobbyStartRecord::kSize] = {};
    kxLobbyPlayerRecord asHost;
    // With the host's key in it, an accepted record would rename Hana to Mallory, which the
    // comparison with kThree would catch.
    asHost.key = group.host.HostKey();
    asHost.name = u"Mallory";
    uint8_t player[kxLobbyPlayerRecord::kSize];
    asHost.Write(player);
    uint8_t leave[kxLobbyKeyRecord::kSize];
    // Carries Ann's key although Bob sends it; accepted, it would take Ann out of the roster.
    kxLobbyKeyRecord{ann.OwnKey()}.Write(leave);
    uint8_t login[kxLobbyKeyRecord::kSize];
    kxLobbyKeyRecord{99}.Write(login);
    // 'h' and 0 make one two-byte character and 'i' only half of another, so these 3 bytes are not
    // whole text.
    const uint8_t oddChat[3] = {'h', 0, 'i'};
    const struct
    {
        const char* name;
        int32_t typeId;
        const void* payload;
        int32_t size;
    } cases[] = {
        {"a kick", kxKickedMessage_TypeId, &zero, 1},
        {"a start", kxStartLoadMessage_TypeId, start, sizeof start},
        {"a login", kxLogin_TypeId, login, sizeof login},
        {"the host's player record", kxPlayerMessage_TypeId, player, sizeof player},
        {"another player's leave", kxDisconnectMessage_TypeId, leave, sizeof leave},
        {"a chat line of odd length", kxChatMessage_TypeId, oddChat, sizeof oddChat},
    };
    // The transport lets a few of its lines through per second; each case gets a second of its own.
    double now = 0.0;
    group.host.Transport().server->SetClock([&now] { return now; });
    for (const auto& c : cases)
    {
        // A step of 2 s on the substitute clock leaves the previous case's second behind, so this
        // case's refusal is not held back from the log.
        now += 2.0;
        LogLines log;
        // Goes straight to the client scene, past the session's own methods and whatever they
        // check before sending.
        bob.Transport().clientScene->SendFrame(0, c.typeId, c.payload, c.size);
        // The result is not tested here: if no refusal comes, the count below fails and names the
        // case.
        group.PumpUntil([&] { return log.Count("refused") > 0; });
        for (int i = 0; i < 20; ++i)
            group.Step(); // anything the frame set off has happened
        EXPECT_EQ(log.Count("refused"), 1) << c.name;
        EXPECT_EQ(group.host.Names(), kThree) << c.name;
        EXPECT_TRUE(ann.leaves.empty() && group.host.starts.empty() && ann.starts.empty()) << c.name;
    }

    // The session goes on.
    ASSERT_TRUE(bob.SendChat(u"sorry"));
    // A refused frame does not cost the sender its place: Bob is still connected and his chat is
    // still relayed.
    ASSERT_TRUE(group.PumpUntil([&] { return !ann.chat.empty(); }));
    EXPECT_EQ(ann.chat[0], "Bob: sorry");
}

// Four players means the host and three participants, so Dee is the fifth.
TEST_F(LobbySessionTest, AClientBeyondFourPlayersIsToldAndDropped)
{
    SessionGroup group;
    group.Join(u"Ann");
    group.Join(u"Bob");
    group.Join(u"Cy");
    ASSERT_TRUE(group.Settle(4));

    LogLines log;
    TestSession& fifth = group.Join(u"Dee");
    // The surplus client has to hear the reason; a bare loss of the connection would leave this
    // list without a Kicked entry.
    ASSERT_TRUE(group.PumpUntil([&] { return !fifth.leaves.empty(); }));
    EXPECT_EQ(fifth.leaves[0], kxLobbyLeaveReason::Kicked);
    EXPECT_EQ(log.Count("already has 4 players"), 1);
    EXPECT_EQ(group.host.Roster().size(), 4u);
    EXPECT_TRUE(fifth.Roster().empty());
    // Pumped instead of checked at once, since the connection may outlast the message that
    // announces its end.
    EXPECT_TRUE(group.PumpUntil([&] { return group.host.Transport().server->ClientCount() == 4; }));

    // One leaves; now there is room again.
    group.participants[0]->Close();
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.Roster().size() == 3; }));
    TestSession& late = group.Join(u"Eve");
    // The four are now Hana, Bob, Cy and Eve: the place Ann gave up is usable again, for the host
    // and in the newcomer's own list.
    ASSERT_TRUE(group.PumpUntil([&] { return late.Roster().size() == 4 && group.host.Roster().size() == 4; }));
}

// Time is passed in through Update, so whole seconds of silence cost the test no real waiting.
TEST_F(LobbySessionTest, SilenceEndsASessionOnEitherSide)
{
    // A client that never pings is dropped 5 s after it joined.
    {
        SessionGroup group;
        ASSERT_TRUE(group.Settle(1));
        // A bare client with a scene but no lobby session: it connects and is admitted, yet
        // nothing in it sends pings.
        kxNetClient silent;
        kxClientScene scene;
        scene.SetTransport(&silent);
        ASSERT_TRUE(silent.Connect(u"127.0.0.1", group.port));
        ASSERT_TRUE(group.PumpUntil([&] {
            // The group does not know this client, so it has to be updated by hand to get its
            // connection through.
            silent.Update(0.0f, true);
            return group.host.Roster().size() == 2;
        }));
        for (int second = 0; second < 4; ++second)
        {
            // After four of these steps the client has been silent for a little over 4 s, still
            // under the limit, so it must remain listed.
            group.Step(1.0f);
            silent.Update(0.0f, true);
            EXPECT_EQ(group.host.Roster().size(), 2u) << second;
        }
        group.Step(1.0f);
        // Together with the loop this makes 6 s, clearly past the 5 s limit, so the result does
        // not hang on rounding at the boundary.
        group.Step(1.0f);
        EXPECT_EQ(group.host.Roster().size(), 1u);
        // Unhooks the scene from the client before both locals are destroyed.
        scene.SetTransport(nullptr);
    }
    // A participant whose host stops answering leaves once its ping is 5 s overdue.
    {
        SessionGroup group;
        TestSession& ann = group.Join(u"Ann");
        ASSERT_TRUE(group.Settle(2));
        // Its last ping was answered within the settling; the next goes about 5 s later, and the
        // host, no longer updated, never answers it.
        for (int second = 0; second < 9; ++second)
        {
            // Only Ann is updated. Roughly 5 s pass until her next ping and 5 s more until it is
            // overdue, so 9 s must still be too early.
            ann.Update(1.0f);
            EXPECT_TRUE(ann.leaves.empty()) << second;
        }
        ann.Update(1.0f);
        ann.Update(1.0f);
        // This brings the time to 12 s, past the roughly 10 s needed. The list must then hold
        // exactly one entry: the updates after the leave may not report it again.
        ann.Update(1.0f);
        ASSERT_EQ(ann.leaves.size(), 1u);
        EXPECT_EQ(ann.leaves[0], kxLobbyLeaveReason::HostLost);
    }
}

// Also covers who holds up a start: PlayersNotReady goes by the ready mark alone, and having
// chosen a car does not count.
TEST_F(LobbySessionTest, TheStartReachesEveryPeerTheHostIncluded)
{
    SessionGroup group;
    TestSession& ann = group.Join(u"Ann");
    ASSERT_TRUE(group.Settle(2));
    // The host's own player is always ready; a participant that has chosen its car is not yet.
    const auto waitingNames = [&] {
        std::vector<std::string> names;
        for (const kxString& name : group.host.PlayersNotReady())
            names.push_back(name.ToUtf8());
        return names;
    };
    EXPECT_EQ(waitingNames(), std::vector<std::string>{"Ann"});
    ann.SetOwnPlayer(u"Ann", 33, 2, false);
    // The new car shows that the host has read this record, so the check that follows sees its
    // ready mark and not that of the record before.
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.Roster()[1].car == 33u; }));
    EXPECT_EQ(waitingNames(), std::vector<std::string>{"Ann"});
    ann.SetOwnPlayer(u"Ann", 33, 2, true);
    ASSERT_TRUE(group.PumpUntil([&] { return group.host.PlayersNotReady().empty(); }));
    // A participant may not start the game. Its values 1, 1 differ from the host's, so the checks
    // on starts[0] would notice if they had gone out.
    EXPECT_FALSE(ann.StartGame(1, 1));
    ASSERT_TRUE(group.host.StartGame(1234, 777));
    // The host gets its start back through its own client like any peer, so both lists are
    // awaited.
    ASSERT_TRUE(group.PumpUntil([&] { return !ann.starts.empty() && !group.host.starts.empty(); }));
    for (TestSession* peer : {&group.host, &ann})
    {
        EXPECT_EQ(peer->starts[0].sessionValue, 1234);
        EXPECT_EQ(peer->starts[0].seed, 777);
    }
    // The game takes the transport over.
    kxLobbyTransport taken = ann.Detach();
    EXPECT_FALSE(taken.IsEmpty());
    // With the handler cleared, frames that arrive from now on no longer go to the session that
    // gave the transport away.
    EXPECT_EQ(taken.clientScene->GetDefaultHandler(), nullptr);
    EXPECT_FALSE(ann.IsAttached());
}

TEST_F(LobbySessionTest, ARegisteredHostAdmitsClientsTheLobbyServiceValidates)
{
    // Atomic because the handler reads it on the service's thread while the test sets it.
    std::atomic<bool> refuse{false};
    LobbyService service([&](const Request& request) {
        Answer answer = LobbyService::Standard(request, {}, "");
        // Replaces only the validation reply, so the host stays registered and its other requests
        // are answered as usual.
        if (refuse && request.path == "/Game_ValidateClient.php")
            answer.replies = {"<VC_NOTOK " + request.body.substr(3) + ">"};
        return answer;
    });
    const kxString saved = GetNetSettings().lobbyHost;
    // Set before the group is built: the group's constructor already attaches the host with the
    // lobby flag. The setting is shared, so the old value is put back at the end.
    GetNetSettings().lobbyHost = kxString::FromUtf8(service.HostSetting());

    SessionGroup group(true);
    ASSERT_TRUE(group.Settle(1)) << "the host's own client is admitted without asking";
    TestSession& ann = group.Join(u"Ann");
    ASSERT_TRUE(group.Settle(2));
    // Two requests are the least to expect, one validation and one update; waiting until the
    // client is idle keeps a request under way from slipping in between the checks.
    EXPECT_TRUE(group.PumpUntil([&] { return service.RequestCount() >= 2 && !group.host.LobbyClient().IsBusy(); }));
    std::vector<std::string> paths;
    for (const Request& request : service.Requests())
        paths.push_back(request.path);
    ASSERT_GE(paths.size(), 2u);
    // Exactly one, for Ann: the host's own client must not have caused a second.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/Game_ValidateClient.php"), 1);
    EXPECT_GE(std::count(paths.begin(), paths.end(), "/Game_UpdateHost.php"), 1);
    // The index found in `paths` also fits this later copy, because the service only appends to
    // its list.
    EXPECT_EQ(service.Requests()[size_t(std::find(paths.begin(), paths.end(), "/Game_ValidateClient.php") - paths.begin())].body,
              "IP=127.0.0.1");

    refuse = true;
    TestSession& bob = group.Join(u"Bob");
    // A refusal gives nothing to wait for, so a fixed 300 frames give a wrong admission the chance
    // to show.
    for (int i = 0; i < 300; ++i)
        group.Step();
    EXPECT_EQ(group.host.Roster().size(), 2u);
    EXPECT_TRUE(bob.Roster().empty()) << "refused: connected, never admitted";
    EXPECT_EQ(ann.Names(), (std::vector<std::string>{"Hana", "Ann"}));

    group.host.Close();
    // Read without further pumping, so the unregistering must have reached the service by the time
    // Close returns.
    const std::vector<Request> requests = service.Requests();
    EXPECT_EQ(requests.back().path, "/Game_DestroyHost.php");
    GetNetSettings().lobbyHost = saved;
}

// Follows one registered session through start, game and return to the lobby. The order of the
// requests the service recorded shows when the host was listed and when not.
TEST_F(LobbySessionTest, ARegisteredHostLeavesTheListWhileItsGameRunsAndTheSessionResumesAfter)
{
    LobbyService service([&](const Request& request) { return LobbyService::Standard(request, {}, ""); });
    const kxString saved = GetNetSettings().lobbyHost;
    GetNetSettings().lobbyHost = kxString::FromUtf8(service.HostSetting());
    const auto paths = [&] {
        std::vector<std::string> list;
        for (const Request& request : service.Requests())
            list.push_back(request.path);
        return list;
    };

    SessionGroup group(true);
    ASSERT_TRUE(group.Settle(1));
    TestSession& ann = group.Join(u"Ann");
    ASSERT_TRUE(group.Settle(2));
    // The keys are noted before the game, to show later that the resumed sessions keep them and do
    // not hand out new ones.
    const int32_t hostKey = group.host.HostKey();
    const int32_t annKey = ann.OwnKey();

    // The start: the host leaves the service's list before its game loads.
    ASSERT_TRUE(group.host.StartGame(5, 6));
    ASSERT_TRUE(group.PumpUntil([&] { return !ann.starts.empty() && !group.host.starts.empty(); }));
    // Checked as soon as the start has arrived, with no extra wait: the host must have left the
    // list by then.
    EXPECT_EQ(paths().back(), "/Game_DestroyHost.php");
    EXPECT_TRUE(group.host.IsRegistered()) << "the game still knows the session is listed there";
    // Used below as the index of the first request made after the start.
    const size_t requestsAtStart = paths().size();

    // The game ends: every peer's new lobby takes the same transport again.
    kxLobbyTransport hostTransport = group.host.Detach();
    kxLobbyTransport annTransport = ann.Detach();
    // Switched off by hand, so that finding it on after Resume proves that Resume itself enables
    // it.
    hostTransport.server->SetBeaconEnabled(false);
    // New session objects, as a new lobby would have; what survives the game is in the transports
    // alone, and the players are set again.
    TestSession host, annAgain;
    host.SetOwnPlayer(u"Hana", 11, 0, false);
    annAgain.SetOwnPlayer(u"Ann", 22, 1, false);
    host.Resume(std::move(hostTransport), true);
    annAgain.Resume(std::move(annTransport), false);
    EXPECT_TRUE(host.Transport().server->IsBeaconEnabled());
    const std::vector<std::string> both = {"Hana", "Ann"};
    // The resumed sessions do not belong to the group, so the loop steps them directly; the
    // group's own two have given their transports away.
    ASSERT_TRUE(PollUntil(
        [&] {
            host.Update(0.001f);
            annAgain.Update(0.001f);
        },
        [&] { return host.Names() == both && annAgain.Names() == both && !host.LobbyClient().IsBusy(); }));
    EXPECT_EQ(host.HostKey(), hostKey);
    EXPECT_EQ(annAgain.OwnKey(), annKey);
    const std::vector<std::string> after = paths();
    ASSERT_GT(after.size(), requestsAtStart);
    EXPECT_EQ(after[requestsAtStart], "/Game_CreateHost.php") << "registered again before anything else";
    // The one request is Ann's from before the game. A second would mean that Resume treated her
    // as a newcomer.
    EXPECT_EQ(std::count(after.begin(), after.end(), "/Game_ValidateClient.php"), 1)
        << "the players who stayed are not validated again";

    // Chat still reaches everyone; closing unregisters once more.
    annAgain.SendChat(u"again");
    ASSERT_TRUE(PollUntil(
        [&] {
            host.Update(0.001f);
            annAgain.Update(0.001f);
        },
        [&] { return !annAgain.chat.empty() && annAgain.chat.back() == "Ann: again"; }));
    host.Close();
    const std::vector<std::string> closed = paths();
    EXPECT_EQ(closed.back(), "/Game_DestroyHost.php");
    // One from the start of the game and one from this Close, each ending a registration of its
    // own.
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "/Game_DestroyHost.php"), 2);
    GetNetSettings().lobbyHost = saved;
}

// A host's lobby that closes (its screen closes it, or the session goes with the screen) while a
// player's connection has just failed: the last flush finds the failure and the transport reports
// the player gone. The closing session hears nothing of it, and a session being destroyed reaches
// none of the hooks its owner no longer has.
TEST_F(LobbySessionTest, ALobbyClosesUnderAPlayerWhoseConnectionFails)
{
    for (const bool destroyed : {false, true})
    {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        const int port = FreePort();
        // The host is held by pointer, outside a SessionGroup, so that one of the two runs can
        // destroy it alone and at a chosen moment.
        auto host = std::make_unique<TestSession>();
        host->SetOwnPlayer(u"Hana", 11, 0, false);
        host->Attach(StartLobbyHost(port, u"127.0.0.1"), false);
        TestSession ann;
        ann.SetOwnPlayer(u"Ann", 22, 1, false);
        ann.Attach(JoinLobbyHost(u"127.0.0.1", port), false);
        const auto step = [&] {
            host->Update(0.001f);
            ann.Update(0.001f);
        };
        const std::vector<std::string> both = {"Hana", "Ann"};
        ASSERT_TRUE(PollUntil(step, [&] { return host->Names() == both && ann.Names() == both; }));

        // Ann's program goes without a word: its connection is reset.
        const linger reset{1, 0};
        // Lingering switched on with a time of 0 makes the close reset the connection at once,
        // where an ordinary close would end it in good order.
        ASSERT_EQ(setsockopt(ann.Transport().client->Socket(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        ann.Transport().client->Close();
        // Slot 0 is taken by the host's own client, which connects first; Ann is in slot 1.
        const NetClientSlot* slot = host->Transport().server->GetClient(1);
        ASSERT_NE(slot, nullptr);
        pollfd failed{slot->socket, POLLIN, 0};
        // Waits on the socket itself, up to 5 s, without updating the host: the failure has
        // reached the system, but the session has had no chance to notice it before it closes.
        ASSERT_EQ(poll(&failed, 1, 5000), 1);
        ASSERT_NE(failed.revents & (POLLERR | POLLHUP), 0);

        LogLines log;
        if (destroyed)
        {
            host.reset(); // aborts with a pure virtual call should the close reach a hook
        }
        else
        {
            const int changes = host->rosterChanges;
            host->Close();
            EXPECT_FALSE(host->IsAttached());
            // The hook counter must stand still: a rise would mean that the transport's report of
            // the lost player still reached the closing session.
            EXPECT_EQ(host->rosterChanges, changes);
        }
        // Guards the test itself: without this line in the log, the close would not have met the
        // failed connection and the checks above would prove nothing.
        EXPECT_EQ(log.Count("send failed"), 1) << "the close found the failed connection";
    }
}
