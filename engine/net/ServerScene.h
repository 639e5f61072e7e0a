// kxServerScene: the entity scene of the host, and the offline entity scene of the game
// screen and the mission editor.
//
// Gives out entity ids from a counter (3 after construction; the game screen sets 1000),
// queues frames for the clients through its kxNetServer, and delivers what clients send:
// target 0 reaches the default handler (the host's session section), any other target the
// entity with that id. Handlers get the sending client's key as the flag of HandleMessage, and
// must use it for any "may this client do this?" decision.
//
// The one thing to know: without a transport it is a plain scene (sending does nothing), so
// offline code uses it freely. Frames from clients reach entities only through
// DeliverPeerFrame (the trust rules of engine/net/NetMessages.h); DispatchFrame is the unchecked
// local path the transport uses for its own records. Main thread only.
#pragma once

#include "engine/net/NetMessages.h"
#include "engine/scene/Scene.h"

#include <cstdint>

class kxNetServer;
struct NetFrameHeader;

class kxServerScene : public kxScene
{
public:
    kxServerScene();
    // Unlinks the transport; the transport itself is its owner's to delete.
    ~kxServerScene() override;

    // The counter, then the counter advances (advancing never sets the top bit, nor clears it).
    int32_t NextId() override;

    // Links scene and transport both ways (null unlinks).
    void SetTransport(kxNetServer* server);
    kxNetServer* GetTransport() const { return m_transport; }

    // Queue one frame for the connected client with that key, or for every connected client
    // when the key is 0 (kxNetServer::QueueFrame). Nothing without a transport.
    void SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key);
    // The same for frames that may be dropped when the client's connection is busy
    // (kxNetServer::QueueFrameUnchecked).
    void SendFrameUnchecked(int32_t target, int32_t typeId, const void* payload, int32_t length, int32_t key);

    // Target 0: the default handler; otherwise the entity with that id, nobody when there is
    // none. The receiver gets HandleMessage(type, payload, length, key).
    void DispatchFrame(int32_t target, int32_t typeId, void* payload, int32_t length, int32_t key);

    // A frame received from the client with that key: checked by the trust rules, then
    // dispatched when accepted; a frame for an id no entity holds is dropped with a log line.
    kxNetVerdict DeliverPeerFrame(const NetFrameHeader& header, uint8_t* payload, int32_t key);

    // While a network game runs, its objects live in the game's own scene: frames for an id
    // this scene does not hold go to that scene's entity (null: none; the scene must outlive
    // the link).
    void SetEntityScene(kxScene* scene) { m_entityScene = scene; }

private:
    // The entity with the id here, else in the entity scene; null when neither holds one.
    kxEntity* FindTarget(int32_t id) const;

    kxNetServer* m_transport = nullptr;
    kxScene* m_entityScene = nullptr;
};
