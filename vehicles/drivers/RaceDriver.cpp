/*
 * Drives a car along a road graph toward its checkpoints and fires at a target car. Spawn puts the
 * driver and its own player record in the scene, then plans the first route. From there OnUpdate
 * runs the tick: sensor and swerve, replanning, steering, boost, speed, route progress, weapon.
 * Steering comes before speed, because DriveSpeed hands the car back the steering it already has.
 * Contacts and checkpoint messages only change the bias, the list and the replan flags, which the
 * next update takes up. The driver holds a use count on its current route node, so route changes
 * go through ReleaseRouteNode and MoveTo.
 */
#include "vehicles/drivers/RaceDriver.h"

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/CarCheckpoints.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/DriverWeapons.h"
#include "vehicles/weapons/BoostMeter.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/game/Game.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rows of the result are the local axes in world space: row 0 is local X, row 2 is local Z,
// which points backward because forward is -Z. OnContact and PlaceSensor rely on this layout.
kxMatrix4 RotationOf(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}

// The car's forward axis: local -Z.
kxVector3 ForwardOf(const kxCar& car)
{
    return Vec3Negate(RotationOf(car.GetOrientation()).Row(2));
}

kxVector3 DirectionTo(const kxVector3& from, const kxVector3& to)
{
    kxVector3 d = to - from;
    d.Normalize();
    return d;
}
} // namespace

// The starting box matches what PlaceSensor computes at speed 0 with no bias: half of (10, 10,
// 30).
kxRaceDriver::kxRaceDriver() : m_sensor(std::make_unique<kxPhysicsBox>(kxVector3(5.0f, 5.0f, 15.0f)))
{
    RegisterTypeName(kxAddTarget_Type());
    RegisterTypeName(kxDelTarget_Type());
    // The owner ties the sensor's contacts to this driver, and OnContact turns them into a swerve.
    // The non-solid flag keeps the box from pushing what it overlaps.
    m_sensor->SetOwner(this);
    m_sensor->AddFlags(kxPhysicsObject::FlagNonSolid);
    // Owned through this raw pointer until Spawn gets it into a scene and clears the pointer. From
    // then on the record is reached by id only.
    m_pendingPlayer = new kxPlayer();
}

kxRaceDriver::~kxRaceDriver()
{
    // A player that never joined a scene is still ours.
    delete m_pendingPlayer;
    if (m_sensor->GetWorld())
        m_sensor->RemoveFromWorld(m_sensor->GetWorld());
}

void kxRaceDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On(kxRender_Type(), [](ThisClass&) {});
    map.On<&ThisClass::OnAddTarget>(kxAddTarget_Type());
    map.On<&ThisClass::OnDelTarget>(kxDelTarget_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

// Looks the player up by id on each call instead of keeping a pointer, so a record that has left
// the scene gives null. The type must be exactly kxPlayer; a derived type gives null too.
kxPlayer* kxRaceDriver::GetOwnPlayer() const
{
    kxEntity* entity = FindEntityInScene(GetScene(), m_ownPlayerId);
    return entity && entity->GetTypeId() == kxPlayer::TypeId ? static_cast<kxPlayer*>(entity) : nullptr;
}

bool kxRaceDriver::Spawn(kxScene& scene, kxCar* car, std::vector<RoadNode>* roadGraph,
                         std::vector<RoadNode>* trafficGraph, int32_t id)
{
    m_road = roadGraph;
    m_traffic = trafficGraph;
    // The pointer is cleared only when the scene took the player, so a refused one is still
    // deleted by the destructor. A later Spawn finds it null and keeps the player it already has.
    if (m_pendingPlayer && scene.AddEntity(m_pendingPlayer))
    {
        m_ownPlayerId = m_pendingPlayer->GetId();
        m_pendingPlayer = nullptr;
    }
    // A nonzero id asks for that very entity id; 0 leaves the choice to the scene. This has to
    // come before AttachPlayer, because GetOwnPlayer searches the driver's own scene.
    const bool added = id != 0 ? scene.AddEntityWithId(this, id) : scene.AddEntity(this);
    if (!added)
        return false;
    AttachPlayer(GetOwnPlayer());
    AssignCar(car);
    if (kxPlayer* player = GetOwnPlayer())
        player->SetInCar(car != nullptr);
    m_checkpoints = car ? car->GetCheckpoints() : std::vector<int32_t>();

    // The checkpoint most ahead of the car.
    int32_t chosen = 0;
    kxVector3 goal;
    if (car)
    {
        const kxVector3 position = car->GetPosition();
        const kxVector3 forward = ForwardOf(*car);
        // Below any cosine (-1 to 1), so even a checkpoint straight behind the car is chosen when
        // no other answers.
        float best = -2.0f;
        for (int32_t checkpoint : m_checkpoints)
        {
            kxOrientation pose;
            if (!SendOrientation(&scene, checkpoint, pose))
                continue;
            const float cosine = Dot(DirectionTo(position, pose.position), forward);
            if (cosine > best)
            {
                best = cosine;
                chosen = checkpoint;
                goal = pose.position;
            }
        }
    }

    ReleaseRouteNode();
    m_route.clear();
    m_routeIndex = 0;
    // Seeds the route with the node nearest the car, so PlanPath below has a start: with one node
    // at index 0 it picks min(0 + 1, 0) = 0, that same node.
    if (car && HasRoad())
    {
        m_route.push_back(NearestRoadNode(car->GetPosition()));
        MoveTo(0);
    }
    m_stuckTimer = m_reverseTimer = 0.0f;
    m_boostTimer = m_fireCooldown = 0.0f;
    // OnUpdate counts this down before it drives; the random length keeps drivers spawned together
    // from all setting off on the same tick.
    m_startDelay = RandomRange(0.25f, 0.5f);
    m_planningFrozen = false;
    // A spawn with no checkpoint to head for plans nothing.
    if (chosen != 0)
        PlanPath(goal);
    m_avoidanceBias = m_smoothedAvoidance = 0.0f;
    m_replan = m_replanFromCar = false;
    return true;
}

// Gives -1 without a road graph; PlanPath treats a negative node as no route.
int32_t kxRaceDriver::NearestRoadNode(const kxVector3& position) const
{
    return HasRoad() ? NodeGraph::FindNearest(*m_road, position, false) : -1;
}

// Gives back the use count MoveTo took. It finds the node through m_route and m_routeIndex, so
// call it before either changes, or the count comes off the wrong node. The flag makes a second
// call harmless.
void kxRaceDriver::ReleaseRouteNode()
{
    if (m_holdsUse && HasRoad() && m_routeIndex < m_route.size())
    {
        const int32_t node = m_route[m_routeIndex];
        if (node >= 0 && size_t(node) < m_road->size())
            (*m_road)[size_t(node)].useCount -= 1;
    }
    m_holdsUse = false;
}

// Makes the index current and moves the use count from the old node to the new one. An index past
// the end, or a node outside the graph, leaves the driver holding no count.
void kxRaceDriver::MoveTo(size_t index)
{
    ReleaseRouteNode();
    m_routeIndex = index;
    if (!HasRoad() || index >= m_route.size())
        return;
    const int32_t node = m_route[index];
    if (node < 0 || size_t(node) >= m_road->size())
        return;
    (*m_road)[size_t(node)].useCount += 1;
    m_holdsUse = true;
}

// Replaces the route with a path to the node nearest the goal. When either end has no node, or no
// path is found, the route stays empty and OnUpdate holds the car on the brake.
void kxRaceDriver::PlanPath(const kxVector3& goal)
{
    // An empty graph has nothing to plan over.
    if (!HasRoad())
        return;
    const std::vector<RoadNode>& graph = *m_road;
    kxCar* car = GetCar();
    // 1.
    const int32_t goalNode = NearestRoadNode(goal);
    // 2. From the car, or from the route node after the current one; an empty route starts
    // at the node nearest the car as well.
    int32_t startNode = -1;
    // Read before the old route is cleared. Starting one node ahead keeps the car from turning
    // back: at index 2 of five nodes it starts from index 3, and at the last index, 4, min(5, 4)
    // stays at 4.
    if (!m_replanFromCar && !m_route.empty())
        startNode = m_route[std::min(m_routeIndex + 1, m_route.size() - 1)];
    else if (car)
        startNode = NearestRoadNode(car->GetPosition());
    // 4. (first half) The old route goes.
    ReleaseRouteNode();
    m_route.clear();
    m_routeIndex = 0;
    if (goalNode < 0 || startNode < 0)
        return;

    // 3. and 4. (second half) The best-first search; its path, start first, is the route.
    m_route = NodeGraph::FindPath(graph, startNode, goalNode);
    if (m_route.empty())
        return;
    MoveTo(0);
}

void kxRaceDriver::OnSceneAdd() {}

void kxRaceDriver::OnSceneDel()
{
    // The road graph is not the driver's own, so its count has to be given back here, while the
    // route still names the node.
    ReleaseRouteNode();
    if (m_sensor->GetWorld())
        m_sensor->RemoveFromWorld(m_sensor->GetWorld());
    // The driver's own player record goes with it.
    if (kxPlayer* player = GetOwnPlayer())
        player->Destroy();
    m_ownPlayerId = 0;
}

void kxRaceDriver::OnAddTarget(const int32_t& checkpointId)
{
    // Adding does not look for duplicates, while OnDelTarget erases every entry with the id. When
    // planning is frozen both still change the list but ask for no new route.
    m_checkpoints.push_back(checkpointId);
    if (!m_planningFrozen)
        m_replan = true;
}

void kxRaceDriver::OnDelTarget(const int32_t& checkpointId)
{
    std::erase(m_checkpoints, checkpointId);
    if (!m_planningFrozen)
        m_replan = true;
}

void kxRaceDriver::OnContact(kxContact& contact)
{
    // Set on every contact, also those ignored below.
    contact.keep = 0;
    kxCar* car = GetCar();
    if (!car || contact.otherOwner == car)
        return;
    // An owner that is null or not a car leaves this null, so such contacts still count for the
    // swerve; only two-wheelers are passed over.
    const auto* other = dynamic_cast<const kxCar*>(contact.otherOwner);
    if (other && other->IsTwoWheeler())
        return;
    const kxMatrix4 rotation = RotationOf(car->GetOrientation());
    const kxVector3 offset = contact.position - car->GetPosition();
    const float side = Dot(offset, rotation.Row(0));
    // Contacts add up between updates, deeper ones weighing more, with the sign telling the side:
    // depth 0.2 at negative local X and 0.5 at positive leave +0.3. OnUpdate fades and clamps the
    // sum.
    m_avoidanceBias += side < 0.0f ? -contact.depth : contact.depth;
}

void kxRaceDriver::OnUpdate(const float& dt)
{
    if (!IsEnabled())
        return;
    kxCar* car = GetCar();
    // A driver whose car is gone does nothing.
    if (!car)
        return;
    if (m_overtakenTimer > 0.0f)
        m_overtakenTimer -= dt;
    // The sensor gets this uncapped speed; steering, speed control and route steps get the one
    // limited to kSpeedCap.
    const float speedNow = VectorLength(car->GetVelocity());
    // 1.-2. The sensor and the swerve it asks for.
    PlaceSensor(*car, speedNow);
    // The bias fades toward zero unless new contacts feed it, and the steering follows a smoothed
    // copy so it does not jerk. With dt 0.02 a bias of 0.5 drops to 0.4, and a smoothed value of 0
    // rises to 0.16.
    m_avoidanceBias = Clamp(Lerp(m_avoidanceBias, 0.0f, dt * 10.0f), -1.0f, 1.0f);
    m_smoothedAvoidance = Lerp(m_smoothedAvoidance, m_avoidanceBias, dt * 20.0f);
    // 3.
    if ((m_replan || m_replanFromCar) && !m_checkpoints.empty() && car->HasUprightControl())
        ReplanToNearestCheckpoint(*car);
    // 4.
    if (m_startDelay > 0.0f)
    {
        // Only driving waits: the sensor and any replan above have already run this tick.
        m_startDelay -= dt;
        return;
    }
    // 5. Nowhere to go: stand. A route of one node (the road node nearest the car is the one
    // nearest its checkpoint, as when it replans from where it stopped or landed near its gate)
    // would leave it standing short of the gate for good, and so would the last node of a longer
    // route when the gate stands beyond it (a gate a little way into the street after its
    // corner): it drives the last stretch straight at the checkpoint instead, under the speed
    // rules of any other stretch, so that a car stopped on the way backs off and a reverse already
    // begun is finished.
    kxVector3 gate;
    const bool lastStretch = (m_route.size() == 1 || (!m_route.empty() && m_routeIndex + 1 >= m_route.size())) &&
                             car->HasUprightControl() && FindNearestCheckpoint(*car, gate);
    if (!lastStretch && (m_route.size() < 2 || m_routeIndex + 1 >= m_route.size()))
    {
        // Full brake with the steering kept. Returning here also guarantees that FollowRoute has a
        // node after the current one.
        car->SetControls(0.0f, 1.0f, car->GetSteering(), 0.0f);
        return;
    }
    // 6.
    const float speed = std::min(speedNow, kSpeedCap);
    float excess = 0.0f;
    if (lastStretch)
        SteerAt(*car, gate, excess);
    else
        FollowRoute(*car, speed, excess);
    // 7.
    Boost(*car, dt);
    // 8. A tumbling car replans from where it lands.
    if (!car->HasUprightControl())
    {
        m_stuckTimer = m_reverseTimer = 0.0f;
        m_replanFromCar = true;
    }
    // 9.
    DriveSpeed(*car, dt, speed, excess);
    // 10.
    AdvanceRoute(*car, speed);
    // 11.
    Attack(*car, dt);
}

void kxRaceDriver::PlaceSensor(kxCar& car, float speed)
{
    kxPhysicsWorld* world = car.GetChassisBox().GetWorld();
    if (!world)
        return;
    // Entered on the first update and again whenever the car's physics world changes. The category
    // and collide bits are set after each joining.
    if (m_sensor->GetWorld() != world)
    {
        if (m_sensor->GetWorld())
            m_sensor->RemoveFromWorld(m_sensor->GetWorld());
        m_sensor->AddToWorld(world);
        m_sensor->SetCategoryBits(kSensorCategory);
        m_sensor->SetCollideBits(kSensorCollide);
    }
    // The box reaches further ahead the faster the car goes, and its centre lies half that length
    // in front: at speed 100 it is 130 long, centred 65 ahead. A bias of 0.5 widens it from 10 to
    // 15.
    const float length = speed + 30.0f;
    m_sensor->SetBoxSize(0.5f * kxVector3((std::abs(m_avoidanceBias) + 1.0f) * 10.0f, 10.0f, length));
    const kxQuaternion orientation = car.GetOrientation();
    const kxMatrix4 rotation = RotationOf(orientation);
    m_sensor->SetOrientation(orientation);
    m_sensor->SetPosition(car.GetPosition() + (-length * 0.5f) * rotation.Row(2));
}

// Compares squared distances, which order the same without a root. Checkpoints that do not answer
// are skipped; when none answers it returns false and leaves goal untouched.
bool kxRaceDriver::FindNearestCheckpoint(const kxCar& car, kxVector3& goal) const
{
    const kxVector3 position = car.GetPosition();
    float nearest = 1e10f;
    bool any = false;
    for (int32_t checkpoint : m_checkpoints)
    {
        kxOrientation pose;
        if (!SendOrientation(GetScene(), checkpoint, pose))
            continue;
        const float d = VectorLengthSquared(pose.position - position);
        if (d < nearest)
        {
            nearest = d;
            goal = pose.position;
            any = true;
        }
    }
    return any;
}

void kxRaceDriver::ReplanToNearestCheckpoint(kxCar& car)
{
    kxVector3 goal;
    if (FindNearestCheckpoint(car, goal))
        PlanPath(goal);
    // Cleared after planning, since PlanPath reads m_replanFromCar to choose its start. They are
    // cleared even when no checkpoint answered, so the search is not repeated each tick.
    m_replan = m_replanFromCar = false;
}

void kxRaceDriver::FollowRoute(kxCar& car, float speed, float& excess)
{
    (void)speed;
    const std::vector<RoadNode>& graph = *m_road;
    const kxVector3 a = graph[size_t(m_route[m_routeIndex])].position;
    const kxVector3 b = graph[size_t(m_route[m_routeIndex + 1])].position;
    const kxVector3 position = car.GetPosition();
    float t = 0.0f;
    // t is how far along a to b the nearest point lies. A car too far off the segment heads for
    // that point first: with a at z 0, b at z -200 and the car at x 60, z -50, t is 0.25 and it
    // aims at x 0, z -50. Otherwise it aims at b.
    const float offSegment = PointSegmentDistanceSquared(position, a, b, &t);
    SteerAt(car, offSegment > kSegmentFollowDistance * kSegmentFollowDistance ? a + t * (b - a) : b, excess);
}

void kxRaceDriver::SteerAt(kxCar& car, const kxVector3& point, float& excess)
{
    m_steeringPoint = point;
    excess = car.SteerTowards(DirectionTo(point, car.GetPosition()));
    // The swerve goes on top of the steering just set, so it has to follow SteerTowards.
    car.NudgeSteering(m_smoothedAvoidance);
}

void kxRaceDriver::Boost(kxCar& car, float dt)
{
    kxBoostMeter* meter = car.GetBoostMeter();
    m_boostTimer -= dt;
    if (!meter)
        return;
    // A nearly full meter starts a burst of 0.5 to 2 seconds; DriveSpeed keeps the boost on while
    // the timer is not negative.
    if (meter->GetLevel() > 0.95f)
        m_boostTimer = RandomRange(0.5f, 2.0f);
    meter->Add(RandomRange(0.0f, 0.1f) * dt);
}

void kxRaceDriver::DriveSpeed(kxCar& car, float dt, float speed, float excess)
{
    kxBoostMeter* meter = car.GetBoostMeter();
    const auto setBoost = [meter](bool on) {
        if (meter)
            meter->SetActive(on);
    };
    // A reverse runs its full time with the steering held. Returning early skips stuck detection
    // and keeps the automatic gear choice at the end from replacing gear -1.
    if (m_reverseTimer > 0.0f)
    {
        car.SetControls(throttleLevel, 0.0f, car.GetSteering(), 0.0f);
        car.SetGear(-1);
        setBoost(false);
        m_reverseTimer -= dt;
        return;
    }
    if (speed < maxSpeed)
    {
        // The sharper the turn asked for, the less throttle, then brake; the two never overlap.
        // Excess 0.1 gives throttle 0.4 and no brake, 1/6 gives neither, 0.25 gives brake 0.5, and
        // from 1/3 on it is full brake.
        if (speed > kFastSpeed)
            car.SetControls(Clamp(1.0f - 6.0f * excess, 0.0f, 1.0f) * throttleLevel,
                            Clamp(6.0f * excess - 1.0f, 0.0f, 1.0f), car.GetSteering(), 0.0f);
        else
            car.SetControls(throttleLevel, 0.0f, car.GetSteering(), 0.0f);
        setBoost(m_boostTimer >= 0.0f);

        // Stuck: slow for three seconds.
        const bool viewerNear = IsViewerNear(car.GetPosition());
        // Out of the viewer's range a car counts as stuck at a much higher speed, since it can be
        // moved ahead unseen; near the viewer it has to back off visibly.
        if (speed < (viewerNear ? 10.0f : 100.0f))
        {
            m_stuckTimer += dt;
            if (m_stuckTimer > kStuckSeconds)
            {
                m_replanFromCar = true;
                if (!viewerNear)
                {
                    JumpAhead(car);
                    // Starting below zero gives the moved car two seconds more than usual before
                    // it can count as stuck again.
                    m_stuckTimer = -2.0f;
                }
                else
                {
                    m_reverseTimer = kReverseSeconds;
                    m_stuckTimer = 0.0f;
                }
            }
        }
        else
        {
            m_stuckTimer = 0.0f;
        }
    }
    else
    {
        // At or above maxSpeed the car coasts, braking only for turns.
        car.SetControls(0.0f, Clamp(6.0f * excess - 1.0f, 0.0f, 1.0f), car.GetSteering(), 0.0f);
        setBoost(false);
    }
    car.SetGear(car.SelectAutoGear(0.45f));
}

void kxRaceDriver::JumpAhead(kxCar& car)
{
    if (m_routeIndex + 1 >= m_route.size())
        return;
    const std::vector<RoadNode>& graph = *m_road;
    const kxVector3 from = graph[size_t(m_route[m_routeIndex])].position;
    const kxVector3 to = graph[size_t(m_route[m_routeIndex + 1])].position;
    // Facing along the route: local -Z along (to - from).
    const kxVector3 along = to - from;
    // Turning local -Z about Y by this angle points it along the route: for along (-1, 0, 0),
    // atan2(1, 0) is 90 degrees, which takes -Z to -X. Height is left out, so the car is set down
    // level on slopes too.
    const kxQuaternion heading = QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-along.x, -along.z));
    car.PlaceAt(to, heading, kxVector3(0.0f, 0.0f, -100.0f));
}

void kxRaceDriver::AdvanceRoute(kxCar& car, float speed)
{
    if (m_routeIndex + 1 >= m_route.size())
        return;
    const std::vector<RoadNode>& graph = *m_road;
    const kxVector3 position = car.GetPosition();
    const bool nextIsLast = m_routeIndex + 2 == m_route.size();
    const float toNext = VectorLength(graph[size_t(m_route[m_routeIndex + 1])].position - position);
    // A faster car moves on to the next node earlier: at speed 200 the reach is 85 + 50 = 135. The
    // last node has its own fixed reach.
    const float reach = nextIsLast ? kLastNodeReach : speed * 0.425f + 50.0f;
    if (toNext < reach)
    {
        MoveTo(m_routeIndex + 1);
        return;
    }
    if (m_routeIndex > 0)
    {
        const float toPrevious = VectorLength(graph[size_t(m_route[m_routeIndex - 1])].position - position);
        // Steps back when the car has ended up nearer the previous node. The speed margin prevents
        // this at small differences: at speed 200 it is 255, so with the previous node 300 away
        // the next must be more than 555 away.
        if (toNext - speed * 1.2750001f > toPrevious)
            MoveTo(m_routeIndex - 1);
    }
}

void kxRaceDriver::Attack(kxCar& car, float dt)
{
    const int32_t targetCar = FindTargetCarId();
    kxTargetMessage target;
    // The message is sent only for a real target other than the driver's own car; target holds
    // usable data only when something answered.
    const bool answered =
        targetCar != 0 && targetCar != car.GetId() && SendTargetMessage(GetScene(), targetCar, target) != 0;
    const kxVector3 position = car.GetPosition();
    if (answered && car.GetHealth() != 0.0f)
    {
        aimOrigin = position;
        targetId = secondTargetId = targetCar;
        aimDirection = DirectionTo(position, target.position);
        if (kxCarWeapon* weapon = car.GetWeapon())
            UseWeaponOn(car, *weapon, target, m_fireCooldown, dt);
        return;
    }
    // With no target, or with its own car at zero health, the driver aims straight ahead and stops
    // the weapon, so it does not go on firing at an old target.
    aimOrigin = position;
    targetId = 0;
    aimDirection = ForwardOf(car);
    if (kxCarWeapon* weapon = car.GetWeapon())
        StopWeapon(*weapon);
}

// False when any link to the player's car is missing, so with no viewer the cars are treated as
// out of sight.
bool kxRaceDriver::IsViewerNear(const kxVector3& position) const
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game ? game->GetPlayer() : nullptr;
    kxGameCar* viewer = player ? player->GetCar() : nullptr;
    return viewer && VectorLengthSquared(viewer->GetPosition() - position) <= kViewerRange * kViewerRange;
}

int32_t kxRaceDriver::FindTargetCarId() const
{
    // A set attackedCarId wins over the local player's car. A result of 0 means no target, which
    // Attack checks.
    if (attackedCarId != 0)
        return attackedCarId;
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game ? game->GetPlayer() : nullptr;
    kxGameCar* target = player ? player->GetCar() : nullptr;
    return target ? target->GetCarId() : 0;
}
