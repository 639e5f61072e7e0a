// kxMPScreen_Live: the connect screen's host finder of the lobby web service ("Live" mode).
//
// It asks the service for the open hosts (one "GH_OK" reply each, listed in arrival order and
// never expired: Refresh replaces them), joins a host through the service ("CC_OK" with the
// host's address) and registers this machine as a host ("CH_OK"), then starts the session's
// server and the host's own client as the LAN finder does, entering the lobby registered.
//
// The one thing to know: the lobby client is polled from Update; replies arrive inside it, and
// a reply that enters the lobby is the last thing the finder does in that Update (the screen
// may retire it there). "CH_NOTOK", "CC_NOTOK" and unknown words change nothing; answers that
// never come leave the list empty. Main thread only.
#pragma once

#include "frontend/lobby/MPHostFinder.h"

#include <memory>

class kxLobbyClient;

class kxMPScreen_Live : public kxMPHostFinder
{
public:
    // Hosts listed at most; the service's further replies are dropped with one log line per
    // answer.
    static constexpr int kMaxEntries = 64;

    explicit kxMPScreen_Live(kxMPFinderOwner& owner);
    ~kxMPScreen_Live() override;

    void Update(float dt) override;
    // Forgets the entries and asks the service for the open hosts.
    void Refresh() override;
    // Hosts are joined through the service only: nothing.
    void ConnectTo(const kxString& address, int port) override;
    // Asks the service to join the host of that row (its host id is the entry's session id).
    void Join(int row) override;
    // Asks the service to register this machine as a host.
    void Create() override;

    // One reply of the service (the lobby client's OnReply).
    void OnReply(const kxString& word, const std::vector<uint8_t>& data);

    kxLobbyClient& GetLobbyClient();

private:
    class Client;

    std::unique_ptr<Client> m_client;
    bool m_overflowLogged = false; // the hosts beyond kMaxEntries were noted for this answer
};
