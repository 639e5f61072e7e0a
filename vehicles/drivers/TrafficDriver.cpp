/*
 * Drives a car along the lane graph from node to node and keeps the nodes' use counts in step.
 * Spawn counts the start node and picks the next one; updates then steer for the lane or that next
 * node, set the speed and move on once the car is close enough. The count sits on the node being
 * left, not the one ahead, and every +1 is matched by a later -1. Until Spawn has set both node
 * indices, updates do nothing.
 */
#include "vehicles/drivers/TrafficDriver.h"

#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/AIDriver.h"
#include "world/NodeGraphs.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
// Arrival at the next node: this far plus the distance covered in 0.85 s.
constexpr float kArrivalMargin = 50.0f;
constexpr float kArrivalSeconds = 0.85f;

// A null graph or kNoNode counts as outside, so callers can index straight after this test.
bool InGraph(const std::vector<RoadNode>* graph, int32_t node)
{
    return graph && node >= 0 && node < int32_t(graph->size());
}
} // namespace

kxQuaternion kxTrafficDriver::FacingAlong(const kxVector3& direction)
{
    // Local +Z is the car's back, hence the negated direction; dropping y keeps the car upright.
    // For direction (0, 0, -1), back is (0, 0, 1) and right is (1, 0, 0), which gives the identity
    // rotation.
    kxVector3 back(-direction.x, 0.0f, -direction.z);
    back.Normalize();
    const kxVector3 right = kxVector3::AxisY.Cross(back);
    kxMatrix4 rotation;
    rotation.SetRow(0, right);
    rotation.SetRow(1, kxVector3::AxisY);
    rotation.SetRow(2, right.Cross(kxVector3::AxisY));
    kxQuaternion facing;
    facing.FromMatrix(rotation);
    return facing;
}

kxTrafficDriver::kxTrafficDriver(kxScene& scene)
{
    MakeOwnPlayer(scene);
}

void kxTrafficDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&EmptyHandler>(kxSceneAdd_Type());
    map.On(kxSceneDel_Type(), [](ThisClass& self) { self.OnSceneDel(); });
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&EmptyHandler>(kxRender_Type());
}

bool kxTrafficDriver::Spawn(std::vector<RoadNode>* trafficGraph, std::vector<RoadNode>* roadGraph, int32_t startNode,
                            int32_t seed, int32_t id)
{
    // The node is tested first, so a bad start node never puts the driver into the scene.
    if (!InGraph(trafficGraph, startNode) || !SpawnWithOwnPlayer(id))
        return false;
    m_trafficGraph = trafficGraph;
    m_roadGraph = roadGraph;
    m_seed = seed;
    m_currentNode = startNode;
    Count(m_currentNode, +1);
    const RoadNode& start = (*trafficGraph)[size_t(startNode)];
    m_nextNode = start.PickNextLink(startNode, m_seed, kNoNode, true);
    m_stuckTimer = m_reverseTimer = m_waitTimer = 0.0f;
    m_waitingAtNode = false;
    if (kxCar* car = GetCar())
    {
        const kxVector3 ahead = (*trafficGraph)[size_t(m_nextNode)].position - start.position;
        car->PlaceAt(start.position, FacingAlong(ahead.Normalized()), kxVector3(0.0f, 0.0f, -kStartSpeed));
        car->SetTwoWheelerEffects(false);
    }
    return true;
}

void kxTrafficDriver::Count(int32_t node, int32_t delta)
{
    if (!InGraph(m_trafficGraph, node))
        return;
    RoadNode& traffic = (*m_trafficGraph)[size_t(node)];
    traffic.useCount += delta;
    if (InGraph(m_roadGraph, traffic.related))
        (*m_roadGraph)[size_t(traffic.related)].useCount += delta;
}

void kxTrafficDriver::OnCarContact()
{
    // Knocks add up only to the cap: with 1.8 s left, another gives 2.0 s, not 2.3 s.
    m_waitTimer = std::min(m_waitTimer + kKnockWait, kMaxKnockWait);
    if (kxCar* car = GetCar())
        car->LockSteering();
}

void kxTrafficDriver::OnSceneDel()
{
    if (m_currentNode != kNoNode)
    {
        Count(m_currentNode, -1);
        // Clearing the index keeps the count from being given back twice and makes later updates
        // return early.
        m_currentNode = kNoNode;
    }
    // The spawner takes the car back into its pool: the player lets go of it first (a leaving
    // player takes its car along) and goes with the driver rather than piling up until the
    // game reset.
    if (kxPlayer* player = GetPlayer())
    {
        player->SetCar(0);
        player->Destroy();
    }
}

void kxTrafficDriver::OnUpdate(float dt)
{
    kxCar* car = GetCar();
    if (!car || !InGraph(m_trafficGraph, m_currentNode) || !InGraph(m_trafficGraph, m_nextNode))
        return;
    m_waitingAtNode = false;
    if (m_waitTimer > 0.0f)
    {
        m_waitTimer -= dt;
        car->ResetControls();
        return;
    }

    const kxVector3 position = car->GetPosition();
    const kxVector3& a = (*m_trafficGraph)[size_t(m_currentNode)].position;
    const kxVector3& b = (*m_trafficGraph)[size_t(m_nextNode)].position;
    float along = 0.0f;
    // The tolerance is squared, so 2500 means 50 units. Farther off, the car heads for the closest
    // point of the lane segment; nearer, straight for the next node.
    if (PointSegmentDistanceSquared(position, a, b, &along) > kLaneTolerance)
        m_steeringPoint = a + (b - a) * along;
    else
        m_steeringPoint = b;
    const float excess = car->SteerTowards((position - m_steeringPoint).Normalized());

    DriveAtSpeed(*car, excess, maxSpeed, throttleLevel, m_stuckTimer, m_reverseTimer, dt);
    // Runs after DriveAtSpeed so that the controls set at a blocked node replace the driving ones.
    AdvanceOrWait(*car, VectorLength(car->GetVelocity()));
}

void kxTrafficDriver::AdvanceOrWait(kxCar& car, float speed)
{
    const RoadNode& next = (*m_trafficGraph)[size_t(m_nextNode)];
    // Faster cars arrive earlier: at speed 100 the reach is 100 * 0.85 + 50 = 135 units.
    if (!(VectorLength(car.GetPosition() - next.position) < speed * kArrivalSeconds + kArrivalMargin))
        return;
    const int32_t candidate = next.PickNextLink(m_nextNode, m_seed, m_currentNode, false);
    if (candidate == kNoNode)
    {
        // Blocked (a red light): hold at the node until it clears.
        car.SetControls(0.0f, 1.0f, car.GetSteering(), 0.0f);
        // Standing at a blocked node must not count as being stuck, or the car would back out
        // while it waits.
        m_stuckTimer = m_reverseTimer = 0.0f;
        m_waitingAtNode = true;
        return;
    }
    Count(m_currentNode, -1);
    m_currentNode = m_nextNode;
    Count(m_currentNode, +1);
    m_nextNode = candidate;
}
