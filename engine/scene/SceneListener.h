// kxSceneListener: something attached to one scene that keeps its own selection of entities.
//
// Once attached with kxScene::AddListener, the scene offers it every entity added (Offer),
// tells it about every entity removed (WithdrawIfAccepted) or destroyed while in the scene
// (Withdraw), and re-offers everything after Clear when asked (kxScene::OfferAll). The channel
// (engine/scene/Channel.h) is the general-purpose listener; the world's render lists derive their own.
//
// A listener must not outlive its attachment silently: destroying one detaches it from its
// scene, and kxScene::RemoveListener detaches one explicitly. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class kxEntity;
class kxScene;

class kxSceneListener
{
public:
    kxSceneListener() = default;
    kxSceneListener(const kxSceneListener&) = delete;
    kxSceneListener& operator=(const kxSceneListener&) = delete;
    // Detaches from the scene it is attached to.
    virtual ~kxSceneListener();

    // An entity entered the scene, or is offered again after Clear.
    virtual void Offer(kxEntity* entity) = 0;
    // The entity is being removed from the scene.
    virtual void WithdrawIfAccepted(kxEntity* entity) = 0;
    // The entity is being destroyed while in the scene; true when the listener held it.
    virtual bool Withdraw(kxEntity* entity) = 0;
    // Forget every entity.
    virtual void Clear() {}
    virtual int32_t Broadcast(int32_t typeId, void* payload, int32_t size, int32_t flag);

    kxScene* GetScene() const { return m_scene; }
    // The message type ids the listener selects by.
    const std::vector<int32_t>& GetTypeIds() const { return m_typeIds; }

protected:
    std::vector<int32_t> m_typeIds;

private:
    friend class kxScene;

    kxScene* m_scene = nullptr;
};
