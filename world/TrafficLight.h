// Traffic lights as the world loading builds them: kxTLGroup (the signals of one crossing, by
// phase) and kxTrafficSignal (the attachment of one "TRAFFICLITE" object, controlling one
// traffic-graph node).
//
// The loading creates a group per three-character crossing name, adds each signal under the
// phase its object's name gives, and places the signal's ground light under its lamps. The
// phase cycle and the lamps' drawing run on the group's messages.
//
// The one thing to know: a signal's node index was checked against the traffic graph; a
// signal blocks its node by writing RoadNode::blocked.
#pragma once

#include "world/NodeGraphs.h"
#include "world/WorldObject.h"

#include <vector>

class kxTrafficSignal : public kxObjectAttachment
{
public:
    // Builds the lamps and attaches itself to the object.
    kxTrafficSignal(kxDynamicObject* object, std::vector<RoadNode>* trafficGraph, int32_t node);

    // All red, the node blocked.
    void ResetState();
    void SetState(int32_t bits);
    void PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface);

    void SwitchOff() override { state |= 0x100; }
    void SwitchOn() override { state &= ~0x100; }

    kxDynamicObject* object;
    std::vector<RoadNode>* trafficGraph;
    int32_t node;
    int32_t state = 0;
    // Red, yellow, green, top to bottom.
    kxVector3 lampPositions[3];
    bool hasGroundLight = false;
    kxVector3 groundCorners[4];
};

class kxTLGroup : public kxEntity
{
    KX_ENTITY_CLASS(kxTLGroup, kxEntity)
public:
    void AddSignal(int32_t phase, kxTrafficSignal* signal);

    kxString name;
    std::vector<std::vector<kxTrafficSignal*>> phases;
    float timer = 0.0f;
    int32_t currentPhase = 0;
};
