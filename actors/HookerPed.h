// kxHookerPed: a standing pedestrian, placed by the world file at each "HOOKER" helper, of a
// random kind with the hooker flag. It plays its show animations on the spot, reacts to danger
// like an ambient pedestrian (though it prays rather than turning back), takes part in the
// visibility compile, and is put back, not destroyed, when the game is reset.
//
// The world loader makes them through the program's world services while the world loads and
// owns them with the world.
//
// The one thing to know: its home and facing points are two path nodes of its own; a fright
// sends it onto the world's path graph, and a reset brings it home again. Main thread only.
#pragma once

#include "actors/AmbientPed.h"

struct kxOcclusionDataRecord;
struct kxOcclusionRenderPass;

class kxHookerPed : public kxAmbientPed
{
    KX_ENTITY_CLASS(kxHookerPed, kxAmbientPed)
public:
    static constexpr float kHealth = 5.0f;

    kxHookerPed(const kxPedServices& services, const kxPedestrianKindPtr& kind);

    void OnGameReset() override;
    void OnSceneAdd() override;
    virtual void OnOcclusionData(kxOcclusionDataRecord& data);
    virtual void OnOcclusionRender(const kxOcclusionRenderPass& pass);

    // Home at the point, facing the other; Spawn also joins the game scene (the world loader
    // adds the ones it owns itself).
    void Place(const kxVector3& point, const kxVector3& facingPoint);
    void Spawn(const kxVector3& point, const kxVector3& facingPoint);

    const kxVector3& GetHomePosition() const { return m_homePosition; }

private:
    void StartShow();
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVector3 m_homePosition;
    kxQuaternion m_homeRotation;
    std::vector<PathNode> m_ownNodes; // home, facing
};
