// Lobby sessions for the tests: a session that records what it is told, and a host with
// participants on 127.0.0.1 (a free port), all pumped in bounded loops.
#pragma once

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/lobby/LobbySession.h"
#include "tests/frontend/lobby/LobbyTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace lobbytest
{
// A port nobody uses on 127.0.0.1 at the moment of asking (TCP and, as a rule, UDP alike).
inline int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

class TestSession : public kxLobbySession
{
public:
    explicit TestSession(std::string sessionName = "Friday") : name(std::move(sessionName)) {}

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const kxLobbyPlayer& player : Roster())
            names.push_back(player.name.ToUtf8());
        return names;
    }

    std::string name;
    int32_t money = 500;
    int32_t respect = 0;
    int32_t homies = 0;
    int32_t missionsWon = 0;
    int32_t contact = 2;
    int32_t mission = 1;
    int rosterChanges = 0;
    std::vector<std::string> chat;
    std::vector<kxLobbyHostRecord> hostInfos;
    std::vector<kxLobbyLeaveReason> leaves;
    std::vector<kxLobbyStartRecord> starts;

protected:
    void FillHostRecord(kxLobbyHostRecord& record) override
    {
        record.sessionName = name;
        record.infoText = "Rush";
        record.money = money;
        record.respect = respect;
        record.homies = homies;
        record.missionsWon = missionsWon;
        record.contact = contact;
        record.mission = mission;
    }
    void OnRosterChanged() override { ++rosterChanges; }
    void OnChatLine(const kxString& line) override { chat.push_back(line.ToUtf8()); }
    void OnHostInfo(const kxLobbyHostRecord& record) override { hostInfos.push_back(record); }
    void OnLeave(kxLobbyLeaveReason reason) override { leaves.push_back(reason); }
    void OnStartLoad(const kxLobbyStartRecord& record) override { starts.push_back(record); }
};

// A host and its participants, each a TestSession over loopback.
class SessionGroup
{
public:
    explicit SessionGroup(bool lobbyFlag = false) : port(FreePort())
    {
        host.SetOwnPlayer(u"Hana", 11, 0, false);
        host.Attach(StartLobbyHost(port, u"127.0.0.1"), lobbyFlag);
    }

    // A new participant, connected (not yet admitted: pump for that).
    TestSession& Join(const char16_t* playerName)
    {
        participants.push_back(std::make_unique<TestSession>());
        TestSession& session = *participants.back();
        session.SetOwnPlayer(playerName, 22, 1, false);
        session.Attach(JoinLobbyHost(u"127.0.0.1", port), false);
        return session;
    }

    // One frame of every session.
    void Step(float dt = 0.001f)
    {
        host.Update(dt);
        for (auto& participant : participants)
            participant->Update(dt);
    }

    bool PumpUntil(const std::function<bool()>& done) { return PollUntil([&] { Step(); }, done); }

    // Until every peer lists every player by name.
    bool Settle(size_t players)
    {
        return PumpUntil([&] {
            if (host.Roster().size() != players)
                return false;
            for (const kxLobbyPlayer& player : host.Roster())
            {
                if (player.name.IsEmpty())
                    return false;
            }
            for (auto& participant : participants)
            {
                if (participant->IsAttached() && participant->Names() != host.Names())
                    return false;
            }
            return true;
        });
    }

    int port;
    TestSession host;
    std::vector<std::unique_ptr<TestSession>> participants;
};
} // namespace lobbytest
