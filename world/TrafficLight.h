// Traffic lights: kxTLGroup (the signals of one crossing, by phase, running the phase cycle)
// and kxTrafficSignal (the attachment of one "TRAFFICLITE" object: three lamps, two ground
// lights and the traffic-graph node it holds).
//
// The world loading creates a group per three-character crossing name, adds each signal under
// the phase its object's name gives, and places the signal's ground lights under its lamps.
// Each tick the group moves the cycle on: the signals of one phase show green for 5 seconds,
// then yellow for about one, then red while the next phase gets green; every signal fades its
// lamps with the engine's frame time. A signal blocks its node while it shows red or yellow, so
// computer traffic stops there; a knocked-over signal stops showing and leaves its node open
// from its next green on, until the next kxGameReset.
//
// The one thing to know: a signal's node index was checked against the traffic graph by the
// loading; the signal writes RoadNode::blocked of that node. kxTLData (sent by nothing in the
// game itself) cuts the current green short: the next tick turns it yellow.
#pragma once

#include "world/LightEffects.h"
#include "world/NodeGraphs.h"
#include "world/WorldObject.h"

#include <functional>
#include <vector>

class kxTrafficSignal : public kxObjectAttachment
{
public:
    enum StateBits : int32_t
    {
        Red = 1,
        Yellow = 2,
        Green = 4,
        Off = 0x100,
    };

    // Builds the lamps (dark) and attaches itself to the object.
    kxTrafficSignal(kxDynamicObject* object, std::vector<RoadNode>* trafficGraph, int32_t node);

    // All red, switched on, the node blocked.
    void ResetState();
    // The lamp bits, keeping the off bit: green opens the node, red or yellow alone (and not
    // switched off) blocks it.
    void SetState(int32_t bits);
    // Both ground lights around the hit point in the surface's plane.
    void PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface);
    // Lamps on fade in over a quarter second, lamps off fade out over a second; yellow lights
    // both ground lights.
    void UpdateLamps(float frameTime);

    void OnShown() override;
    void SwitchOff() override { state |= Off; }
    void SwitchOn() override { state &= ~Off; }

    kxDynamicObject* object;
    std::vector<RoadNode>* trafficGraph;
    int32_t node;
    kxLightEffects* effects = nullptr; // none: nothing is drawn
    int32_t state = 0;
    // Red, yellow, green, top to bottom.
    kxHalo lamps[3];
    // Red and green light maps.
    kxGroundLight groundLights[2];
    bool hasGroundLight = false;
};

class kxTLGroup : public kxEntity
{
    KX_ENTITY_CLASS(kxTLGroup, kxEntity)
public:
    static constexpr float kGreenSeconds = 5.0f;

    // Appends the signal to the phase's list (the phases were sized by the loading) and resets
    // it.
    void AddSignal(int32_t phase, kxTrafficSignal* signal);

    virtual void OnGameReset();
    virtual void OnUpdate(float dt);
    virtual void OnTLData();

    kxString name;
    std::vector<std::vector<kxTrafficSignal*>> phases;
    float timer = 0.0f;
    int32_t currentPhase = 0;
    // The lamps' clock; none: the engine's smoothed frame time.
    std::function<float()> frameTime;

private:
    void SetPhaseState(int32_t phase, int32_t bits);

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
