/*
 * Steps each crossing through its phases and turns a signal's state bits into lamp brightness,
 * ground-light brightness and the blocked flag of its traffic node. kxTLGroup owns the clock:
 * OnUpdate moves the timer on, hands new bits to the signals of the current phase, then lets the
 * signals of all phases fade their lamps. The blocked flag changes at once with the bits, while
 * the lamps follow over several frames. A signal has to be added to a group before any of this
 * reaches it.
 */
#include "world/TrafficLight.h"

#include "engine/Engine.h"
#include "engine/scene/FrameMessages.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
constexpr float kLampSpacing = 5.5f;
// The phase's yellow: the timer jumps from the end of green past this mark and the next phase
// takes over once it has run one second beyond it.
constexpr float kYellowMark = 100.0f;

const kxColour kLampColours[3] = {
    {0.8117647f, 0.16470589f, 0.24313726f, 1.0f},
    {0.95686275f, 0.9647059f, 0.49019608f, 0.5019608f},
    {0.44705883f, 0.7882353f, 0.1882353f, 0.2509804f},
};
} // namespace

// --- kxTrafficSignal ---

kxTrafficSignal::kxTrafficSignal(kxDynamicObject* owner, std::vector<RoadNode>* graph, int32_t nodeIndex)
    : kxObjectAttachment(false), object(owner), trafficGraph(graph), node(nodeIndex)
{
    // The lamp positions are worked out once, here, from the owner's pose at this moment.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, owner->GetOrientation());
    const kxVector3 base = owner->GetPosition() + kxVector3(0.0f, 1.3f, -8.0f).Rotated(rotation);
    for (int i = 0; i < 3; ++i)
    {
        // 1 - i puts the lamps at +5.5, 0 and -5.5 around the base, so index 0 is the top one.
        lamps[i].position = base + kxVector3(0.0f, kLampSpacing * static_cast<float>(1 - i), 0.0f);
        lamps[i].colour = kLampColours[i];
    }
    owner->Attach(this);
}

void kxTrafficSignal::ResetState()
{
    state = Red;
    if (trafficGraph && node >= 0 && node < static_cast<int32_t>(trafficGraph->size()))
        (*trafficGraph)[static_cast<size_t>(node)].blocked = 1;
}

void kxTrafficSignal::SetState(int32_t bits)
{
    // A signal that is off and gets Yellow holds 0x102, which equals neither Red nor Yellow below,
    // so its node keeps its flag; Green opens the node either way.
    state = bits | (state & Off);
    if (!trafficGraph || node < 0 || node >= static_cast<int32_t>(trafficGraph->size()))
        return;
    RoadNode& road = (*trafficGraph)[static_cast<size_t>(node)];
    if (bits & Green)
        road.blocked = 0;
    else if (state == Red || state == Yellow)
        road.blocked = 1;
}

void kxTrafficSignal::PlaceGroundLight(const kxVector3& hitPoint, const kxMatrix4& surface)
{
    hasGroundLight = true;
    LayOutGroundLight(hitPoint, surface, groundLights[0]);
    groundLights[1] = groundLights[0];
}

void kxTrafficSignal::UpdateLamps(float t)
{
    for (int i = 0; i < 3; ++i)
    {
        float& alpha = lamps[i].colour.a;
        // With t = 0.05 a lit lamp gains 0.2 and an unlit one loses 0.05; the clamps keep alpha
        // within 0 to 1.
        alpha = (state & (1 << i)) ? std::min(alpha + 4.0f * t, 1.0f) : std::max(alpha - t, 0.0f);
    }
    const float yellow = lamps[1].colour.a;
    groundLights[0].colour.a = std::min(lamps[0].colour.a + yellow, 1.0f);
    groundLights[1].colour.a = std::min(lamps[2].colour.a + yellow, 1.0f);
}

void kxTrafficSignal::OnShown()
{
    if ((state & Off) || !effects)
        return;
    for (const kxHalo& lamp : lamps)
        effects->ShowHalo(kTrafficLampHalo, lamp);
    if (!hasGroundLight)
        return;
    if (groundLights[0].colour.a != 0.0f)
        effects->QueueGroundLight(kRedLightMap, groundLights[0]);
    if (groundLights[1].colour.a != 0.0f)
        effects->QueueGroundLight(kGreenLightMap, groundLights[1]);
}

// --- kxTLGroup ---

void kxTLGroup::AddSignal(int32_t phase, kxTrafficSignal* signal)
{
    if (phase < 0 || phase >= static_cast<int32_t>(phases.size()))
        return;
    phases[static_cast<size_t>(phase)].push_back(signal);
    signal->ResetState();
}

void kxTLGroup::SetPhaseState(int32_t phase, int32_t bits)
{
    // Indexes without a check: the phase must be valid, which OnUpdate ensures by returning early
    // on an empty list and wrapping currentPhase.
    for (kxTrafficSignal* signal : phases[static_cast<size_t>(phase)])
        signal->SetState(bits);
}

void kxTLGroup::OnGameReset()
{
    timer = 0.0f;
    currentPhase = 0;
    for (auto& phase : phases)
        for (kxTrafficSignal* signal : phase)
            signal->ResetState();
}

void kxTLGroup::OnUpdate(float dt)
{
    // A group without phases has no cycle to run (and no next phase to count to).
    if (phases.empty())
        return;
    timer += dt;
    if (timer >= kGreenSeconds)
    {
        if (timer < kYellowMark)
        {
            SetPhaseState(currentPhase, kxTrafficSignal::Yellow);
            // Keeps the overshoot: a timer of 5.02 becomes 100.02, so yellow lasts until it passes
            // 101, about 0.98 seconds later.
            timer += kYellowMark - kGreenSeconds;
        }
        else if (timer > kYellowMark + 1.0f)
        {
            SetPhaseState(currentPhase, kxTrafficSignal::Red);
            // Red is set before the step and green after it, so a group with a single phase wraps
            // to itself and ends the tick green with open nodes.
            currentPhase = (currentPhase + 1) % static_cast<int32_t>(phases.size());
            SetPhaseState(currentPhase, kxTrafficSignal::Green);
            timer = 0.0f;
        }
    }
    const float t = frameTime ? frameTime() : kxEngine::Get().GetFrameTime();
    for (auto& phase : phases)
        for (kxTrafficSignal* signal : phase)
            signal->UpdateLamps(t);
}

void kxTLGroup::OnTLData()
{
    // Cut a running green short: the next tick finds the green's time over.
    if (timer < kGreenSeconds)
        timer = kGreenSeconds;
}

void kxTLGroup::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTLData>(kxTLData_TypeId);
}
