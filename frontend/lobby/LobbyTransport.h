// kxLobbyTransport: the four network objects of a session, handed from the connect screen's
// host finder to the lobby (and from the lobby to the game).
//
// A host has all four: its kxNetServer with the kxServerScene linked to it, and the kxNetClient
// (with its kxClientScene) through which the host's own player takes part, connected to
// "localhost". A participant has only the client and its scene.
//
// The one thing to know: whoever holds the bundle owns the objects; the scenes stay linked to
// their transports while they move. Destroying a bundle unlinks and closes everything.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <memory>

class kxClientScene;
class kxNetClient;
class kxNetServer;
class kxServerScene;

struct kxLobbyTransport
{
    kxLobbyTransport();
    ~kxLobbyTransport();
    kxLobbyTransport(kxLobbyTransport&&) noexcept;
    kxLobbyTransport& operator=(kxLobbyTransport&&) noexcept;

    bool IsHost() const { return server != nullptr; }
    bool IsEmpty() const { return client == nullptr; }
    // Closes the client, shuts the server down and releases all four.
    void Release();

    std::unique_ptr<kxNetClient> client;
    std::unique_ptr<kxClientScene> clientScene;
    std::unique_ptr<kxNetServer> server;         // host only
    std::unique_ptr<kxServerScene> serverScene;  // host only
};

// Starts a host on this machine: a server on the game port setting with the beacon on, sending
// to the beacon address setting, and the host's own client connected to "localhost" on that
// port. An empty bundle (with a log line) when the server cannot start or the client cannot
// connect; nothing made for the attempt is kept then.
kxLobbyTransport StartLobbyHost();
// Language key of what the connect screen says when a session cannot be opened ("%d": the port).
constexpr int32_t kxLobbyCannotHostTextKey = 1100402;
// That line with the port filled in (in English when the language table lacks it).
kxString CannotHostNotice(int port);
// The same with the given port and beacon address (tests).
kxLobbyTransport StartLobbyHost(int port, const kxString& beaconAddress);

// A client connected to address:port, with its scene linked. Empty (with a log line) when the
// connection fails. An existing client (a LAN finder's listener) may be given to be reused.
kxLobbyTransport JoinLobbyHost(const kxString& address, int port, std::unique_ptr<kxNetClient> client = nullptr,
                               std::unique_ptr<kxClientScene> clientScene = nullptr);
