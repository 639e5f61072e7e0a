// kxMPHostFinder: a source of open multiplayer sessions ("hosts") for the connect screen.
//
// Two kinds: kxMPScreen_Local hears the hosts' LAN beacons (frontend/lobby/MPScreenLocal.h), the
// Live finder asks the lobby web service (frontend/lobby/LobbyClient.h). A finder keeps its host
// entries in the connect screen's table-row order and tells its owner, through
// kxMPFinderOwner, when a row is to be added, rewritten or removed and when a join or a create has made
// the network objects of a session, which the owner takes into the lobby.
//
// The one thing to know: the owner outlives its finder, and a finder may be deleted by the
// owner from inside EnterLobby (the screen leaves); a finder touches nothing of itself after
// calling EnterLobby. Main thread only.
#pragma once

#include "engine/net/NetMessages.h"
#include "frontend/lobby/LobbyTransport.h"

#include <cstdint>
#include <vector>

// One open session: its beacon (or "GH_OK") record and the seconds it stays listed.
struct kxMPHostEntry
{
    static constexpr float kTimeToLive = 10.0f;

    kxServerMessage record;
    float timeToLive = kTimeToLive;
};

// What a finder needs of the connect screen.
class kxMPFinderOwner
{
public:
    // A table row for the entry with that index (appended: the index is the new last entry).
    virtual void AddHostRow(int index) = 0;
    // Removes the table row with that index (the entry is being removed).
    virtual void RemoveHostRow(int index) = 0;
    // The entry with that index changed what its row shows (its name, players, mission).
    virtual void UpdateHostRow(int index) = 0;
    // A join or a create succeeded: the owner enters the lobby with these objects, as host when
    // the bundle has a server; lobbyFlag is on for a host registered with the lobby service.
    virtual void EnterLobby(kxLobbyTransport transport, bool lobbyFlag) = 0;
    // A line for the player about what the finder could not do (a session that cannot be opened).
    virtual void ShowNotice(const kxString&) {}

protected:
    ~kxMPFinderOwner() = default;
};

class kxMPHostFinder
{
public:
    explicit kxMPHostFinder(kxMPFinderOwner& owner) : m_owner(owner) {}
    virtual ~kxMPHostFinder() = default;
    kxMPHostFinder(const kxMPHostFinder&) = delete;
    kxMPHostFinder& operator=(const kxMPHostFinder&) = delete;

    // Once per frame, from the screen's update.
    virtual void Update(float dt) = 0;
    // Forgets the entries and asks again (the screen has emptied its table).
    virtual void Refresh() = 0;
    // Joins the host at address:port (the CONNECT command).
    virtual void ConnectTo(const kxString& address, int port) = 0;
    // Joins the host of that row.
    virtual void Join(int row) = 0;
    // Opens a session on this machine.
    virtual void Create() = 0;

    const std::vector<kxMPHostEntry>& Entries() const { return m_entries; }
    kxMPFinderOwner& Owner() const { return m_owner; }

protected:
    std::vector<kxMPHostEntry> m_entries;
    kxMPFinderOwner& m_owner;
};
