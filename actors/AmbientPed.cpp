/*
 * Keeps a pedestrian on the segment from m_previous to m_next and chooses whether it runs on,
 * turns back or prays when danger comes near or it is hit. Spawn sets both nodes, and OnSceneAdd
 * places the pedestrian between them. OnCollision and OnDamageMessage share two reactions: Flee
 * picks a new m_next, and FallBack takes over when no flight is tried or none is found. OnUpdate
 * stores the tick that OnCollision adds to the fright timer, and turns a praying pedestrian
 * towards m_watchPoint.
 */
#include "actors/AmbientPed.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/Skeleton.h"
#include "world/WorldMessages.h"

namespace
{

// A cosine of 0.2 is about 78 degrees: danger within that angle of the way to the next node counts
// as ahead.
constexpr float kAheadCosine = 0.2f;

} // namespace

void kxAmbientPed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
}

kxAmbientPed::kxAmbientPed(const kxPedServices& services, NoSetUp) : kxSmartPed(services)
{
}

kxAmbientPed::kxAmbientPed(const kxPedServices& services, const kxPedestrianKindPtr& kind) : kxSmartPed(services)
{
    kxAmbientPed::SetUp(kind);
}

void kxAmbientPed::SetUp(const kxPedestrianKindPtr& kind)
{
    kxSmartPed::SetUp(kind);
    m_skeleton->AttachAnimation(kind->pray.get());
    m_arrivalScale = 5.0f;
    m_stands = false;
    m_watcher = kxRand() % 2 == 0;
}

void kxAmbientPed::Spawn(const kxPedNode& node, float lateralOffset)
{
    // Both nodes and the offset must be set before AddEntity, since OnSceneAdd works out the
    // position from them.
    m_previous = node;
    m_next = {node.graph, node.Get()->links.front()};
    m_lateralOffset = lateralOffset;
    if (m_services.scene)
        m_services.scene->AddEntity(this);
    SetState(PedState_Walk);
}

kxBox kxAmbientPed::GetCentre() const
{
    const kxPhysicsObject::BoundingBox box = m_box.GetBoundingBox();
    return {box.centre, box.halfExtents};
}

void kxAmbientPed::OnSceneAdd()
{
    kxSmartPed::OnSceneAdd();
    m_frightTimer = RandomRange(-1.0f, 0.0f);
    m_fleeCount = 0;
    const PathNode* previous = m_previous.Get();
    const PathNode* next = m_next.Get();
    if (previous && next)
    {
        const kxVector3 segment = next->position - previous->position;
        // Turned first, because the lateral offset below is laid along the pedestrian's own axis.
        SetRotation(FacingRotation(segment));
        SetPosition(previous->position + segment * RandomRange(0.0f, 1.0f) + GetAxis(0) * m_lateralOffset);
    }
}

void kxAmbientPed::SetState(int32_t state)
{
    if (state != PedState_Pray)
    {
        kxSmartPed::SetState(state);
        return;
    }
    StartPraying();
}

void kxAmbientPed::OnUpdate(const float& tick)
{
    m_lastTick = tick;
    kxSmartPed::OnUpdate(tick);
    if (m_state != PedState_Pray)
        return;
    kxVector3 direction = m_watchPoint - GetPosition();
    // Flattened so the pedestrian turns without tilting; standing right at the point leaves no
    // direction, and the rotation stays.
    direction.y = 0.0f;
    if (direction.LengthSquared() > 0.0f)
        SetRotation(InterpolateQuaternion(m_rotation, FacingRotation(direction), 3.0f * tick));
}

bool kxAmbientPed::Flee()
{
    kxPedNode found;
    if (!PickFleeNode(found))
        return false;
    m_next = found;
    StartFalling();
    SetState(PedState_Run);
    ++m_fleeCount;
    return true;
}

void kxAmbientPed::FallBack(const kxVector3& danger)
{
    if (m_stands)
    {
        m_watchPoint = danger;
        SetState(PedState_Pray);
        return;
    }
    std::swap(m_previous, m_next);
    StartFalling();
    SetState(PedState_Run);
}

void kxAmbientPed::OnWallContact(const kxVector3& normal, float)
{
    kxPedNode found;
    // Only steep surfaces count: a floor's normal has a y near 1. The state and the flight count
    // stay as they are.
    if (std::fabs(normal.y) < 0.1f && PickFleeNode(found))
        m_next = found;
}

bool kxAmbientPed::Reacts() const
{
    return m_state == PedState_Idle || m_state == PedState_Walk || m_state == PedState_Run ||
           m_state == PedState_Pray || m_state == PedState_Show;
}

void kxAmbientPed::OnCollision(kxCollision& collision)
{
    // 1. Only fright spheres frighten, and only a pedestrian on its way.
    if (!m_next || !Reacts() || !collision.otherObject ||
        !(collision.otherObject->GetCategoryBits() & kFrightCategory))
        return;
    const kxVector3 danger = collision.otherObject->GetPosition();
    // 2.
    m_frightTimer += m_lastTick;
    // Comes before the timer test, so a watcher already praying follows the danger even during its
    // delay.
    if (m_watcher && m_state == PedState_Pray)
        m_watchPoint = danger;
    // 3.
    if (m_frightTimer <= 0.0f)
        return;
    // 4.
    if (m_fleeCount > kMaxFlights)
    {
        m_watchPoint = danger;
        SetState(PedState_Pray);
        return;
    }
    // 5.
    const kxVector3 own = collision.thisObject->GetPosition();
    const kxVector3 towardsDanger = (danger - own).Normalized();
    const kxVector3 towardsNext = (m_next.Get()->position - own).Normalized();
    // A pedestrian already running with the danger behind it skips this and keeps its node.
    if (towardsDanger.Dot(towardsNext) > kAheadCosine || m_state != PedState_Run)
    {
        // A standing pedestrian always tries to flee, any other four times in five.
        const bool tries = m_stands || kxRand() % 5 != 0;
        if (!tries || !Flee())
            FallBack(danger);
        return;
    }
    StartFalling();
    SetState(PedState_Run);
}

void kxAmbientPed::OnDamageMessage(const kxDamageMessage& damage)
{
    kxSmartPed::OnDamageMessage(damage);
    if (!Reacts())
        return;
    PlayVoice(m_kind->hitSounds, 0.1f, 0.2f);
    // A hit waits for no fright timer and ignores kMaxFlights, though its flights still count.
    if (kxRand() % 5 != 0 && Flee())
        return;
    // A hit has no place of its own: a standing pedestrian prays towards where it stands.
    FallBack(m_watchPoint);
}
