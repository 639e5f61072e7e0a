// kxTriggerTarget: a placed point of the mission graph that stands in for an entity.
//
// It is its own subject, answers kxOrientation and kxTargetMessage as an entity would, so that
// cameras, homing weapons and other nodes can aim at it, and passes a trigger on unchanged while
// enabled. Attached to another node (or entity), its position is taken in that one's frame:
// the attach pose {P, Q} puts it at P + its own position turned by Q, and its rotation is its
// own rotation followed by Q.
//
// The one thing to know: as a target it always answers health 1 and priority 1, so it is a
// valid candidate whatever it is attached to. Main thread only.
#pragma once

#include "script/Trigger.h"
#include "world/WorldMessages.h"

struct kxOrientation;
struct kxTargetMessage;

class kxTriggerTarget : public kxTrigger
{
    KX_ENTITY_CLASS(kxTriggerTarget, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnGetTriggerTarget(void* list);
    virtual void OnTriggerOrientation(kxTriggerOrientationRecord& record);
    virtual void OnTriggerRender(const kxTriggerRenderPass& pass);
    virtual void OnOrientation(kxOrientation& record);
    virtual void OnTargetMessage(kxTargetMessage& record);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The own position in the attach pose's frame.
    kxVector3 PlaceIn(const kxVector3& attachPosition, const kxQuaternion& attachRotation) const;

    kxVector3 position;
    kxQuaternion rotation;
    int32_t attachNode = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
