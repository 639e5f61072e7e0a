/*
 * Builds and tears down the set of network objects that a session runs on. Opening a host starts
 * the server first, then connects this machine's own client to it through JoinLobbyHost and moves
 * that client into the same bundle; joining fills only the client half. Both hand the bundle back
 * by value, and a failed attempt comes back with a null client, which callers test with IsEmpty.
 */
#include "frontend/lobby/LobbyTransport.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/Options.h"
#include "frontend/lobby/NetSettings.h"

kxLobbyTransport::kxLobbyTransport() = default;

kxLobbyTransport::~kxLobbyTransport()
{
    Release();
}

kxLobbyTransport::kxLobbyTransport(kxLobbyTransport&& other) noexcept = default;

// Release must come before the moves: a plain member-wise move would delete the old client without
// closing it, and before the scene linked to it. The self test keeps a bundle assigned to itself
// from closing its own session.
kxLobbyTransport& kxLobbyTransport::operator=(kxLobbyTransport&& other) noexcept
{
    if (this != &other)
    {
        Release();
        client = std::move(other.client);
        clientScene = std::move(other.clientScene);
        server = std::move(other.server);
        serverScene = std::move(other.serverScene);
    }
    return *this;
}

// Works on a half-filled or moved-from bundle and may be called twice, since the pointers are
// tested before use and null afterwards.
void kxLobbyTransport::Release()
{
    if (client != nullptr)
        client->Close();
    if (server != nullptr)
        server->Shutdown();
    // Scenes first: each unlinks itself from its transport.
    clientScene.reset();
    serverScene.reset();
    client.reset();
    server.reset();
}

kxLobbyTransport StartLobbyHost()
{
    const kxNetSettings& settings = GetNetSettings();
    return StartLobbyHost(settings.gamePort, settings.beaconAddress);
}

kxString CannotHostNotice(int port)
{
    const kxString text = FrontEndText(kxLobbyCannotHostTextKey);
    if (text.IsEmpty())
        return FormatWide("Cannot open a session: the game port %d is in use by another program", port);
    return FormatWideW(text, port);
}

kxLobbyTransport StartLobbyHost(int port, const kxString& beaconAddress)
{
    kxLobbyTransport transport;
    transport.server = std::make_unique<kxNetServer>();
    transport.serverScene = std::make_unique<kxServerScene>();
    transport.serverScene->SetTransport(transport.server.get());
    if (!transport.server->Start(kxString(), port, true))
    {
        // The player looks for this line (the screen says it too): the usual cause is another
        // program holding the port, another copy of the game among them.
        kxLog::Print("Multiplayer: cannot open a session on port %d; another program may be using it", port);
        // Drops the server too, so that the returned bundle is not taken for a host by IsHost.
        transport.Release();
        return transport;
    }
    if (!transport.server->SetBroadcastAddress(beaconAddress))
        kxLog::Warning("Multiplayer: beacon address %s refused; beacons go to the whole network", beaconAddress);

    kxLobbyTransport own = JoinLobbyHost(u"localhost", transport.server->Port());
    if (own.IsEmpty())
    {
        transport.Release();
        return transport;
    }
    // Leaves own with nothing, so its destructor closes nothing.
    transport.client = std::move(own.client);
    transport.clientScene = std::move(own.clientScene);
    return transport;
}

kxLobbyTransport JoinLobbyHost(const kxString& address, int port, std::unique_ptr<kxNetClient> client,
                               std::unique_ptr<kxClientScene> clientScene)
{
    kxLobbyTransport transport;
    // Given objects are consumed whatever the outcome: when Connect fails, the Release below
    // destroys them too.
    transport.client = client != nullptr ? std::move(client) : std::make_unique<kxNetClient>();
    transport.clientScene = clientScene != nullptr ? std::move(clientScene) : std::make_unique<kxClientScene>();
    transport.clientScene->SetTransport(transport.client.get());
    if (!transport.client->Connect(address, port))
    {
        kxLog::Warning("Multiplayer: cannot connect to %s:%d", address, port);
        transport.Release();
    }
    return transport;
}
