// kxVolumeTrigger: the mission node that watches a sphere for entities entering and leaving.
//
// Triggered (while enabled), it opens volumes: one kxEntityDetector at its position, or one
// per follow node that reports a subject, anchored to that node's last subject with the
// position as the offset. The detectors watch the subjects of the watch nodes, or the
// sender's subjects when there are none, and report to this node, which forwards each
// kxVolumeEnter to its enter links and each kxVolumeLeave to its leave links (usually enter
// and leave event nodes). Its subjects are its live detectors.
//
// The one thing to know: it is not a kxTrigger. It has no link list of that kind and answers
// none of the enable, disable or enabled messages; nothing in the game switches it off. The
// detectors live on their own in the scene: destroying the node leaves them, and triggering
// again adds more, as far as what one firing may make (FiringMayCreate) and kMaxMissionVolumes
// detectors in the game allow; a refusal is a log line, once per node until it opens one
// again. Every shape makes a sphere. In the node view (test mode) it draws a sphere
// of its radius where its volumes open. Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "script/TriggerMessages.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxPhysicsWorld;
class kxStaticMeshInstance;
class kxSerializeLoad;
class kxSerializeSave;
struct kxRenderPass;
struct kxVolumeEnter;
struct kxVolumeLeave;

class kxVolumeTrigger : public kxEntity
{
    KX_ENTITY_CLASS(kxVolumeTrigger, kxEntity)
public:
    enum Shape : int32_t
    {
        Sphere = 0,
        Box = 1,
        Plane = 2,
    };

    // The detectors the game holds at most for a volume node to open one more.
    static constexpr int32_t kMaxMissionVolumes = 64;

    virtual void OnTriggerDestroy() { Destroy(); }
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnGetTargets(void* list);
    virtual void OnTriggerOrientation(kxTriggerOrientationRecord& record);
    virtual void OnVolumeEnter(const kxVolumeEnter& report);
    virtual void OnVolumeLeave(const kxVolumeLeave& report);
    // The node view: the sphere marker at each place, scaled by the radius.
    virtual void OnNodeView(const kxRenderPass& pass);
    virtual void Save(kxSerializeSave& writer);
    virtual void Load(kxSerializeLoad& reader);

    const std::vector<int32_t>& GetDetectors() const { return m_detectors; }
    // Where the node view draws its sphere: the position, or with follow nodes the position in
    // the pose of each follow node that answers an orientation query.
    std::vector<kxVector3> GetMarkerPlaces() const;

    uint8_t nodeBox[16] = {};
    uint8_t enabled = 1;
    int32_t shape = Sphere;
    kxVector3 position;
    float radius = 10.0f;
    uint8_t autoDestroy = 1;
    std::vector<int32_t> followNodes;
    std::vector<int32_t> watchNodes;
    std::vector<int32_t> enterLinks;
    std::vector<int32_t> leaveLinks;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void OpenVolume(kxPhysicsWorld* physics, int32_t anchorId, const std::vector<int32_t>& watched);
    // The 8-byte report to every link of the list that exists.
    void Forward(const std::vector<int32_t>& links, int32_t messageType, const void* report);

    std::vector<int32_t> m_detectors;
    bool m_refusalReported = false;
    // "UnitSphere.KXM", shared by every volume node of the game: loaded by the first that draws
    // and freed with the last that goes (before the video device does).
    std::shared_ptr<kxStaticMeshInstance> m_marker;
};
