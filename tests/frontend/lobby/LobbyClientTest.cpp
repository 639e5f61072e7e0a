// kxLobbyClient against the test lobby web service on 127.0.0.1: the requests byte for byte,
// the replies of chunked (and plain) answers however they are split, and hostile answers.
#include "frontend/lobby/LobbyClient.h"

#include "engine/net/NetMessages.h"
#include "frontend/lobby/LobbyEscape.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/NetSettings.h"
#include "tests/frontend/lobby/LobbyServiceFixture.h"
#include "tests/frontend/lobby/LobbyTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lobbytest;

namespace
{
// One answer from the service: the word after "<" and the decoded data behind it, kept as text for
// easy comparison.
struct Reply
{
    std::string word;
    std::string data;
};

// Copies every reply in the order OnReply delivers it. Tests that send several requests clear the
// list between them.
class RecordingClient : public kxLobbyClient
{
public:
    void OnReply(const kxString& word, const std::vector<uint8_t>& data) override
    {
        replies.push_back({word.ToUtf8(), std::string(data.begin(), data.end())});
    }
    std::vector<Reply> replies;
};

class LobbyClientTest : public ::testing::Test
{
protected:
    // Connect only stores the address and port. It succeeds even when nobody listens there, and a
    // failure shows up with the first request.
    LobbyClientTest()
    {
        client.SetGameId(kxNetGameId);
        EXPECT_TRUE(client.Connect(u"127.0.0.1", service.Port()));
    }

    // Polls until the request is answered (or failed) and the answer read.
    void Finish()
    {
        // The client stops being busy after a failure as well as after an answer, so passing here
        // says nothing about success; callers check the replies or the log.
        EXPECT_TRUE(PollUntil([&] { client.Poll(0.016f); }, [&] { return !client.IsBusy(); }));
    }

    // The service's handler reads this through the captured pointer, so it is declared before the
    // service and outlives it. A test sets it before sending.
    Answer next; // what the service answers to the next requests
    LobbyService service{[this](const Request&) { return next; }};
    RecordingClient client;
};

// Builds the exact header text, in the order the client must send it. The length is that of the
// body as sent, after any escaping.
std::string Head(const std::string& path, int port, size_t length)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
}
} // namespace

TEST_F(LobbyClientTest, EachRequestIsOnePostWithTheServicesPathAndBody)
{
    kxLobbyHostRecord host;
    host.sessionName = "Friday $ race";
    host.players = 2;
    // The body decides Content-Length, so line ends count: CreateHost's body is 17 bytes with its
    // CRLF, while GetHosts sends the same 15 without it. DestroyHost still sends a length, 0.
    const struct
    {
        std::function<void()> send;
        std::string path;
        std::string body;
    } cases[] = {
        {[&] { client.GetHosts(); }, "/Game_GetHosts.php", "GameID=36372658"},
        {[&] { client.CreateHost(); }, "/Game_CreateHost.php", "GameID=36372658\r\n"},
        {[&] { client.DestroyHost(); }, "/Game_DestroyHost.php", ""},
        {[&] { client.ValidateClient(u"127.0.0.5"); }, "/Game_ValidateClient.php", "IP=127.0.0.5"},
        {[&] { client.ClientConnect(77); }, "/Game_ClientConnect.php", "HostID=77&GameID=0xb00b"},
    };
    for (const auto& c : cases)
    {
        // Each request must finish before the next is sent, since a new request abandons the one
        // in progress.
        c.send();
        Finish();
    }
    // Sent apart from the table because its body holds an escaped binary record, which is checked
    // by decoding it rather than against a literal.
    client.UpdateHost(host);
    Finish();

    const std::vector<Request> requests = service.Requests();
    ASSERT_EQ(requests.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(requests[i].raw, Head(cases[i].path, service.Port(), cases[i].body.size()) + cases[i].body) << i;

    // The host update: "Data=" and the 116-byte record, escaped together.
    const Request& update = requests.back();
    EXPECT_EQ(update.path, "/Game_UpdateHost.php");
    ASSERT_EQ(update.body.substr(0, 5), "Data=");
    // "Data=" needs no escapes and comes through unchanged, so the record starts at byte 5. The
    // "$" in the session name travels as "$24" and has to come back as a single character.
    const kxLobbyUnescaped decoded = LobbyUnescape(update.body);
    ASSERT_EQ(decoded.bytes.size(), 5u + kxLobbyHostRecord::kSize);
    kxLobbyHostRecord back;
    ASSERT_TRUE(kxLobbyHostRecord::Read(decoded.bytes.data() + 5, kxLobbyHostRecord::kSize, &back));
    EXPECT_EQ(back.sessionName, "Friday $ race");
    EXPECT_EQ(back.players, 2);
    // What precedes the body must be the plain header with the escaped length, which is more than
    // 5 + 116 as soon as one byte needs an escape.
    EXPECT_EQ(update.raw.substr(0, update.raw.size() - update.body.size()),
              Head("/Game_UpdateHost.php", service.Port(), update.body.size()));
}

TEST_F(LobbyClientTest, RepliesComeOutInOrderHoweverTheAnswerIsShapedOrSplit)
{
    const std::string record = HostRecord(12, "Ann's game", 2);
    // The same four pieces are sent in every shape, so the parser may depend neither on chunk
    // borders, nor on header order, nor on how many bytes one read brings. A splitEvery of 0
    // leaves the answer whole.
    const struct
    {
        const char* name;
        bool chunked;
        bool contentTypeLast;
        size_t splitEvery;
    } shapes[] = {
        {"chunked, text/html last", true, true, 0},
        {"chunked, text/html first", true, false, 0},
        {"chunked, one byte per read", true, true, 1},
        {"chunked, seven bytes per read", true, false, 7},
        {"plain body", false, true, 0},
        {"plain body, split", false, false, 5},
    };
    for (const auto& shape : shapes)
    {
        next = Answer{};
        // Four pieces but three replies: text outside "<" and ">" is skipped. The record after it
        // shows that the parser finds its place again.
        next.replies = {"<GH_OK " + record + ">", "no reply in this chunk", "<GH_OK " + record + ">", "<CH_OK>"};
        next.chunked = shape.chunked;
        next.contentTypeLast = shape.contentTypeLast;
        next.splitEvery = shape.splitEvery;
        client.replies.clear();
        client.GetHosts();
        Finish();
        ASSERT_EQ(client.replies.size(), 3u) << shape.name;
        EXPECT_EQ(client.replies[0].word, "GH_OK") << shape.name;
        EXPECT_EQ(client.replies[2].word, "CH_OK") << shape.name;
        EXPECT_TRUE(client.replies[2].data.empty()) << shape.name;

        // The second record is the one taken apart, as it follows the skipped text and would show
        // any stray bytes.
        kxServerMessage host;
        const std::vector<uint8_t> data(client.replies[1].data.begin(), client.replies[1].data.end());
        ASSERT_TRUE(ParseLobbyHostRecord(data, &host)) << shape.name;
        EXPECT_EQ(host.sessionId, 12) << shape.name;
        EXPECT_EQ(host.name, kxString("Ann's game")) << shape.name;
        EXPECT_EQ(kxLobbyInfoBlock::Read(host.block).players, 2) << shape.name;
        EXPECT_EQ(kxLobbyInfoBlock::Read(host.block).text, "Rush") << shape.name;
    }
}

TEST_F(LobbyClientTest, HostileAnswersAreDroppedWithALogLineAndTheNextRequestWorks)
{
    // Two limits are covered separately. 20000 characters overrun the 16384-byte reply buffer,
    // while 2000 fit into it and fail only when decoding passes 1024 bytes.
    const struct
    {
        const char* name;
        Answer answer;
        const char* logged;
    } cases[] = {
        {"a reply longer than the buffer", Answer{{"<GH_OK " + std::string(20000, 'a') + ">"}}, "longer than 16384"},
        {"a reply word with no data", Answer{{"<GH_OK>"}}, "carries no data"},
        {"an address reply with no data", Answer{{"<CC_OK >"}}, "carries no data"},
        {"an escape cut short", Answer{{"<VC_OK 127.0.0.1$4>"}}, "ends inside an escape"},
        {"decoded data over the block limit", Answer{{"<GH_OK " + std::string(2000, 'b') + ">"}}, "more than 1024"},
        {"a status other than 200", Answer{{"<CH_OK>"}, 500}, "status 500"},
        {"a reply never closed", Answer{{"<CH_OK"}}, "ended inside a reply"},
        {"an answer that is not HTTP", Answer{{}, 200, true, true, 0, "garbage\r\n\r\n<CH_OK>"}, "failed"},
        {"a chunk size past the data", Answer{{}, 200, true, true, 0,
                                              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                              "7fffffff\r\n<CH_O"},
         "failed"},
    };
    // Each case in a rate-limit window of its own.
    double now = 0.0;
    client.SetClock([&] { return now; });
    for (const auto& c : cases)
    {
        now += 2.0;
        // Made anew for each case, since two cases log the same words and the count has to be
        // exactly 1 for each of them.
        LogLines log;
        next = c.answer;
        client.replies.clear();
        client.GetHosts();
        Finish();
        EXPECT_TRUE(client.replies.empty()) << c.name;
        EXPECT_EQ(log.Count(c.logged), 1) << c.name;
        // A rest left in the buffer would be read as the start of the next answer and spoil its
        // first reply.
        EXPECT_EQ(client.BufferedBytes(), 0) << c.name;

        // The same client is used again without a new Connect, so a bad answer must leave it ready
        // for the next request.
        next = Answer{{"<CH_OK>"}};
        client.CreateHost();
        Finish();
        ASSERT_EQ(client.replies.size(), 1u) << c.name;
        EXPECT_EQ(client.replies[0].word, "CH_OK") << c.name;
    }
}

TEST_F(LobbyClientTest, ANewRequestAbandonsTheAnswerBeforeIt)
{
    next = Answer{{"<GH_OK " + HostRecord(1, "Slow", 1) + ">"}};
    next.splitEvery = 1; // still arriving when the next request goes out
    client.GetHosts();
    // Three polls at one byte per piece cannot bring in the whole record, so the first request is
    // still open when CreateHost goes out.
    for (int i = 0; i < 3; ++i)
        client.Poll(0.016f);
    next = Answer{{"<CH_OK>"}};
    client.CreateHost();
    Finish();
    // Exactly one reply: the part already received is neither delivered nor joined to the front of
    // the new answer.
    ASSERT_EQ(client.replies.size(), 1u);
    EXPECT_EQ(client.replies[0].word, "CH_OK");
}

TEST(LobbyClientConnectTest, AnUnreachableServiceGivesNoReplyAndALogLine)
{
    // A port that was free a moment ago: nobody listens there now.
    const int closed = [] {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the system for a free one. getsockname then tells which it chose,
        // and closing the socket leaves that port without a listener.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        // The port is stored in network byte order, so it is swapped back before use as a plain
        // number.
        return static_cast<int>(ntohs(address.sin_port));
    }();
    LogLines log;
    RecordingClient client;
    // Still true, as nothing is contacted yet; the failure belongs to the request below and names
    // its path in the log.
    ASSERT_TRUE(client.Connect(u"127.0.0.1", closed));
    client.CreateHost();
    EXPECT_TRUE(PollUntil([&] { client.Poll(0.016f); }, [&] { return !client.IsBusy(); }));
    EXPECT_TRUE(client.replies.empty());
    EXPECT_EQ(log.Count("/Game_CreateHost.php failed"), 1);

    RecordingClient unset; // no host stored: nothing is sent
    unset.CreateHost();
    EXPECT_FALSE(unset.IsBusy());
}

TEST(LobbyClientSettingTest, TheLobbyHostSettingGivesNameAndPort)
{
    // Shared by the whole test program, so it is put back at the end. The checks in the loop are
    // EXPECTs, which do not leave the test before that.
    const kxString saved = GetNetSettings().lobbyHost;
    // Without a port the setting means 80. A port given must be a whole number from 1 to 65535: 0
    // and 99999 are out of range, and "12ab" is refused rather than read as 12. An empty name is
    // refused too.
    const struct
    {
        const char16_t* setting;
        bool accepted;
        const char16_t* host;
        int port;
    } cases[] = {
        {u"127.0.0.1", true, u"127.0.0.1", 80},
        {u"127.0.0.1:8080", true, u"127.0.0.1", 8080},
        {u"127.0.0.1:0", false, u"", 0},
        {u"127.0.0.1:99999", false, u"", 0},
        {u"127.0.0.1:12ab", false, u"", 0},
        {u":80", false, u"", 0},
    };
    for (const auto& c : cases)
    {
        GetNetSettings().lobbyHost = c.setting;
        kxLobbyClient client;
        EXPECT_EQ(client.ConnectToSetting(), c.accepted) << kxString(c.setting).ToUtf8();
        // A refused setting is not checked further, so the empty host and port 0 in those rows are
        // only fillers.
        if (c.accepted)
        {
            EXPECT_EQ(client.GetHost(), kxString(c.host));
            EXPECT_EQ(client.GetPort(), c.port);
        }
    }
    GetNetSettings().lobbyHost = saved;
}

TEST(LobbyReplyDataTest, HostRecordsAndAddressesAreCheckedBeforeUse)
{
    const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // HostRecord gives the escaped text as the service sends it. The parser wants decoded bytes,
    // which is what OnReply receives, so it is unescaped first.
    const kxLobbyUnescaped good = LobbyUnescape(HostRecord(5, "Bob", 4));
    kxServerMessage record;
    ASSERT_TRUE(ParseLobbyHostRecord(good.bytes, &record));
    EXPECT_EQ(record.sessionId, 5);
    EXPECT_EQ(kxLobbyInfoBlock::Read(record.block).players, 4);

    LogLines log;
    std::vector<uint8_t> shortRecord = good.bytes;
    shortRecord.pop_back();
    // Each input breaks the form in its own way: nothing at all, an id with nothing behind it, an
    // id that is not a number, and a block one byte short. Each logs one line, hence the 4 below.
    for (const std::vector<uint8_t>& bad : {bytes(""), bytes("12"), bytes("x1 " + std::string(128, 'a')), shortRecord})
        EXPECT_FALSE(ParseLobbyHostRecord(bad, &record));
    EXPECT_EQ(log.Count("is not \"id name block\""), 4);

    kxString address;
    EXPECT_TRUE(ParseLobbyAddress(bytes("10.1.2.3"), &address));
    EXPECT_EQ(address, kxString("10.1.2.3"));
    // Only a numeric address passes. A host name is refused, as is anything after the address, and
    // so is a run of numbers longer than four parts.
    for (const char* bad : {"", "localhost", "1.2.3.4; rm", "1.2.3.4.5.6.7.8.9"})
        EXPECT_FALSE(ParseLobbyAddress(bytes(bad), &address)) << bad;
}
