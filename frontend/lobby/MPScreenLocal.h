// kxMPScreen_Local: the connect screen's LAN host finder.
//
// Hosts on the local network broadcast a beacon once a second (kxNetServer, on the game port);
// this finder listens on that port, turns every beacon of this game (game id 0x22b00b2) into a
// host entry with a table row, renews the entry (record and 10 s to live; the row is rewritten
// when the name or the session block changed: players, mission) on every later beacon of the
// same host (same game id, session id, address and port) and
// drops it, row and all, once no beacon has been heard for 10 s. It also joins a chosen host
// over TCP and opens a host on this machine, handing the network objects to the owner.
//
// The one thing to know: time is the frame time given to Update, never a clock, so tests
// drive it. The listening client reads at most kxNetClient::kBeaconsPerUpdate datagrams per
// update; entries are capped at kMaxEntries (beacons of further hosts are dropped with a log
// line), so a flood of invented sessions cannot grow the list. After a failed join the finder
// hears no beacons until Refresh. Main thread only.
#pragma once

#include "engine/scene/Entity.h"
#include "frontend/lobby/MPHostFinder.h"

#include <memory>

class kxClientScene;
class kxNetClient;

class kxMPScreen_Local : public kxMPHostFinder, public kxEntity
{
    KX_ENTITY_CLASS(kxMPScreen_Local, kxEntity)
public:
    static constexpr int kMaxEntries = 64;

    // Listens on the game port setting; the given port instead when not 0 (tests).
    explicit kxMPScreen_Local(kxMPFinderOwner& owner, int port = 0);
    ~kxMPScreen_Local() override;

    // Reads the beacons waiting (each through OnServerMessage), then lowers every entry's time
    // to live by dt and removes those below 0 with their rows.
    void Update(float dt) override;
    // Empties the entries and listens again.
    void Refresh() override;
    // Connects the finder's own client; on success the owner enters the lobby as a client.
    void ConnectTo(const kxString& address, int port) override;
    void Join(int row) override;
    // Starts a host here (StartLobbyHost); on success the owner enters the lobby as host.
    void Create() override;

    // One beacon heard (also called directly by tests).
    virtual void OnServerMessage(const kxServerMessage& record);

    bool IsListening() const;
    int Port() const { return m_port; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void Listen();

    int m_port;
    std::unique_ptr<kxNetClient> m_client;
    std::unique_ptr<kxClientScene> m_clientScene;
    bool m_fullLogged = false;
};
