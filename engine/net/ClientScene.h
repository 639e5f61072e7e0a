// kxClientScene: the entity scene of a network client.
//
// Gives out entity ids from a counter (3, 4, 5, ... after construction), sends frames to the
// host through its kxNetClient and delivers the frames the host sends: target 1 reaches the
// default handler (the lobby screens' and the game's receiver of session messages), target 0
// nothing, any other target the entity with that id in this scene.
//
// The one thing to know: frames from the host reach entities only through DeliverPeerFrame,
// which applies the trust rules of engine/net/NetMessages.h; DispatchFrame is the unchecked local
// path the transport uses for its own records (beacons). Main thread only.
#pragma once

#include "engine/net/NetMessages.h"
#include "engine/scene/Scene.h"

#include <cstdint>

class kxNetClient;
struct NetFrameHeader;

class kxClientScene : public kxScene
{
public:
    kxClientScene();
    // Unlinks the transport; the transport itself is its owner's to delete.
    ~kxClientScene() override;

    // The counter, then the counter advances (advancing never sets the top bit, nor clears it).
    int32_t NextId() override;

    // Links scene and transport both ways (null unlinks).
    void SetTransport(kxNetClient* client);
    kxNetClient* GetTransport() const { return m_transport; }

    // One frame to the host at once (see kxNetClient::SendFrame); -1 without a connection.
    int SendFrame(int32_t target, int32_t typeId, const void* payload, int32_t length);

    // Target 1: the default handler; target 0: nobody; otherwise the entity with that id,
    // nobody when there is none. The receiver gets HandleMessage(type, payload, length, 0).
    void DispatchFrame(int32_t target, int32_t typeId, void* payload, int32_t length);

    // A frame received from the host: checked by the trust rules, then dispatched when accepted.
    kxNetVerdict DeliverPeerFrame(const NetFrameHeader& header, uint8_t* payload);

    // While a participant's network game runs, its objects live in the game's own scene: frames
    // for an id this scene does not hold go to that scene's entity (null: none; the scene must
    // outlive the link). The host's own client has none: the host acted already.
    void SetEntityScene(kxScene* scene) { m_entityScene = scene; }

private:
    // The entity with the id here, else in the entity scene; null when neither holds one.
    kxEntity* FindTarget(int32_t id) const;

    kxNetClient* m_transport = nullptr;
    kxScene* m_entityScene = nullptr;
};
