#include "world/TrafficLight.h"

#include "world/LightDecal.h"

kxTrafficSignal::kxTrafficSignal(kxDynamicObject* owner, std::vector<RoadNode>* graph, int32_t nodeIndex)
    : kxObjectAttachment(false), object(owner), trafficGraph(graph), node(nodeIndex)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, owner->GetOrientation());
    rotation.SetRow(3, kxVector3());
    const kxVector3 base = owner->GetPosition() + kxVector3(0.0f, 1.3f, -8.0f).Transform(rotation);
    lampPositions[0] = base + kxVector3(0.0f, 5.5f, 0.0f);
    lampPositions[1] = base;
    lampPositions[2] = base - kxVector3(0.0f, 5.5f, 0.0f);
    owner->Attach(this);
}

void kxTrafficSignal::ResetState()
{
    state = 1;
    if (trafficGraph && node >= 0 && node < static_cast<int32_t>(trafficGraph->size()))
        (*trafficGraph)[static_cast<size_t>(node)].blocked = 1;
}

void kxTrafficSignal::SetState(int32_t bits)
{
    state = bits | (state & 0x100);
    if (!trafficGraph || node < 0 || node >= static_cast<int32_t>(trafficGraph->size()))
        return;
    RoadNode& road = (*trafficGraph)[static_cast<size_t>(node)];
    if (bits & 4)
        road.blocked = 0;
    else if (state == 1 || state == 2)
        road.blocked = 1;
}

void kxTrafficSignal::PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface)
{
    hasGroundLight = true;
    LayOutGroundLightSquare(hitPoint, surface, groundCorners);
}

void kxTLGroup::AddSignal(int32_t phase, kxTrafficSignal* signal)
{
    if (phase < 0 || phase >= static_cast<int32_t>(phases.size()))
        return;
    phases[static_cast<size_t>(phase)].push_back(signal);
    signal->ResetState();
}
