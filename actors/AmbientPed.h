// kxAmbientPed: the pedestrian that walks the city's path graph without any mission: from node
// to node, fleeing from hits and from the fright spheres of dying and shooting pedestrians, and
// praying when fleeing gets too much or no way out is left.
//
// The pedestrian spawner keeps a pool of them around the cameras (Spawn places one on a node
// with a link); the standing pedestrian (actors/HookerPed.h) builds on it.
//
// The one thing to know: a reaction to a fright sphere waits for a random delay (the fright
// timer starts between -1 and 0 s and rises by one tick per tick of contact), and flights pick
// a node 100 to 1000 units away on the world's graph. Main thread only.
#pragma once

#include "actors/SmartPed.h"

class kxAmbientPed : public kxSmartPed
{
    KX_ENTITY_CLASS(kxAmbientPed, kxSmartPed)
public:
    static constexpr int32_t kMaxFlights = 25;

    kxAmbientPed(const kxPedServices& services, const kxPedestrianKindPtr& kind);

    void SetUp(const kxPedestrianKindPtr& kind) override;
    void OnSceneAdd() override;
    void SetState(int32_t state) override;
    void OnWallContact(const kxVector3& normal, float distance) override;
    void OnUpdate(const float& tick) override;
    void OnDamageMessage(const kxDamageMessage& damage) override;
    virtual void OnCollision(kxCollision& collision);

    // On the node's segment towards its first link (the node must have one), walking.
    void Spawn(const kxPedNode& node, float lateralOffset);
    // The collision box's bounding box: the spawner's test of whether it is still near a camera.
    kxBox GetCentre() const;

    float GetFrightTimer() const { return m_frightTimer; }
    int32_t GetFleeCount() const { return m_fleeCount; }
    void SetFleeCount(int32_t count) { m_fleeCount = count; }
    const kxVector3& GetWatchPoint() const { return m_watchPoint; }

protected:
    // Used before the ambient set-up runs (the standing pedestrian's constructor).
    struct NoSetUp
    {
    };
    kxAmbientPed(const kxPedServices& services, NoSetUp);

    // A node 100 to 1000 units away on the world's graph: it becomes the next node and the
    // pedestrian runs there. False when there is none (or it is where it came from).
    bool Flee();
    // No flight: a standing pedestrian prays towards the danger, an ambient one turns back.
    void FallBack(const kxVector3& danger);
    bool Reacts() const;

    float m_frightTimer = 0.0f;
    int32_t m_fleeCount = 0;
    kxVector3 m_watchPoint;
    bool m_stands = false;
    bool m_watcher = false;
    float m_lastTick = 0.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
