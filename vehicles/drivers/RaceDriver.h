// kxRaceDriver: the driver of a computer racer. It plans a route over the road graph to its
// car's next checkpoint, follows it at speed, swerves from what its sensor box in front of the
// car touches, boosts in bursts, recovers when stuck and attacks the local player's car. After a
// fall the car's rider puts it back on the road; the driver then plans its route anew from there.
//
// A race start (the quick start's demo race, or the racing modes) makes one per computer car
// and spawns it with the car and the world's road graph. Like the computer driver it writes
// the car's controls directly, once per tick (kxUpdate), while enabled. The car hands it each
// checkpoint it gains or drops (kxAddTarget, kxDelTarget); a change replans the route unless
// planning is frozen.
//
// The one thing to know: the route is a list of road-node indices. The driver holds one use
// count on the route node it is at (other code sees occupied nodes by it) and gives it back
// whenever it moves on, replans or leaves the scene. An empty route means "brake"; a driver
// without a car, or with an empty road graph, does nothing. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "vehicles/drivers/Driver.h"
#include "world/NodeGraphs.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxCar;
class kxPlayer;
class kxScene;
struct kxContact;

class kxRaceDriver : public kxDriver
{
    KX_ENTITY_CLASS(kxRaceDriver, kxDriver)
public:
    static constexpr float kMaxSpeed = 694.4444f;   // 250 km/h
    static constexpr float kFastSpeed = 166.66666f; // 60 km/h: steering eases the throttle above it
    static constexpr float kSpeedCap = 1601.25f;    // the speed the look-ahead uses at most
    static constexpr float kViewerRange = 2000.0f;  // a viewer this near sees the car
    static constexpr float kStuckSeconds = 3.0f;
    static constexpr float kReverseSeconds = 3.0f;
    static constexpr float kSegmentFollowDistance = 80.0f; // farther off the segment: back onto it
    static constexpr float kLastNodeReach = 50.0f;
    static constexpr uint32_t kSensorCategory = 0x10;
    static constexpr uint32_t kSensorCollide = 0x200;

    kxRaceDriver();
    ~kxRaceDriver() override;

    // Adds the driver and its own player record to the scene (under the id, or a new one for 0),
    // binds the player to the car, copies the car's checkpoints, starts the route at the road
    // node nearest the car and plans to the checkpoint most ahead of the car. False when the
    // scene refused the driver.
    bool Spawn(kxScene& scene, kxCar* car, std::vector<RoadNode>* roadGraph, std::vector<RoadNode>* trafficGraph,
               int32_t id);

    // Best-first search from the route node after the current one (or the node nearest the car)
    // to the road node nearest the goal; the route becomes the path found, or empty.
    void PlanPath(const kxVector3& goal);

    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt);
    virtual void OnAddTarget(const int32_t& checkpointId);
    virtual void OnDelTarget(const int32_t& checkpointId);
    virtual void OnContact(kxContact& contact);

    // --- What the race finish sets ---
    int32_t GetRacePlace() const { return m_racePlace; }
    void SetRacePlace(int32_t place) { m_racePlace = place; }
    // The start delay ends at once.
    void EndStartDelay() { m_startDelay = 0.0f; }
    // A human racer just overtook this one.
    void SignalOvertaken() { m_overtakenTimer = 1.0f; }

    // --- State ---
    const std::vector<int32_t>& GetRoute() const { return m_route; }
    size_t GetRouteIndex() const { return m_routeIndex; }
    const std::vector<int32_t>& GetCheckpoints() const { return m_checkpoints; }
    bool NeedsReplan() const { return m_replan; }
    bool NeedsReplanFromCar() const { return m_replanFromCar; }
    void SetPlanningFrozen(bool frozen) { m_planningFrozen = frozen; }
    float GetStartDelay() const { return m_startDelay; }
    float GetStuckTimer() const { return m_stuckTimer; }
    float GetReverseTimer() const { return m_reverseTimer; }
    float GetAvoidanceBias() const { return m_avoidanceBias; }
    float GetOvertakenTimer() const { return m_overtakenTimer; }
    kxPlayer* GetOwnPlayer() const;

    float maxSpeed = kMaxSpeed;
    float throttleLevel = 1.0f;
    // When not 0, the car attacked in place of the local player's (runs without a game screen).
    int32_t attackedCarId = 0;

protected:
    // Whether a viewer of the game (the local player's car) is within kViewerRange.
    virtual bool IsViewerNear(const kxVector3& position) const;
    // The car the driver attacks: the attacked car when set, else the local player's car; 0 for
    // none.
    virtual int32_t FindTargetCarId() const;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The steps of the update, in order.
    void PlaceSensor(kxCar& car, float speed);
    void ReplanToNearestCheckpoint(kxCar& car);
    // The position of the nearest checkpoint the car still heads for; false with none.
    bool FindNearestCheckpoint(const kxCar& car, kxVector3& goal) const;
    void FollowRoute(kxCar& car, float speed, float& excess);
    // Steers at the point, swerving by the smoothed avoidance; the excess is how far the demand
    // lies beyond full lock.
    void SteerAt(kxCar& car, const kxVector3& point, float& excess);
    void Boost(kxCar& car, float dt);
    void DriveSpeed(kxCar& car, float dt, float speed, float excess);
    void AdvanceRoute(kxCar& car, float speed);
    void Attack(kxCar& car, float dt);

    // Puts the car on the next route node, facing along the route, moving forward.
    void JumpAhead(kxCar& car);
    // Moves the use count from the current route node to the one at the index.
    void MoveTo(size_t index);
    void ReleaseRouteNode();
    bool HasRoad() const { return m_road != nullptr && !m_road->empty(); }
    int32_t NearestRoadNode(const kxVector3& position) const;

    std::unique_ptr<kxPhysicsBox> m_sensor;
    float m_avoidanceBias = 0.0f;
    float m_smoothedAvoidance = 0.0f;
    std::vector<RoadNode>* m_road = nullptr;
    std::vector<RoadNode>* m_traffic = nullptr; // kept for the racing modes; never read
    float m_stuckTimer = 0.0f;
    float m_reverseTimer = 0.0f;
    std::vector<int32_t> m_checkpoints;
    bool m_replan = false;
    bool m_replanFromCar = false;
    float m_startDelay = 0.0f;
    kxVector3 m_steeringPoint;
    std::vector<int32_t> m_route; // road-node indices
    size_t m_routeIndex = 0;
    bool m_holdsUse = false; // the current route node carries this driver's use count
    bool m_planningFrozen = false;
    float m_boostTimer = 0.0f;
    float m_fireCooldown = 0.0f;
    int32_t m_ownPlayerId = 0;
    kxPlayer* m_pendingPlayer = nullptr; // made by the constructor, owned until it joins a scene
    int32_t m_racePlace = -1;
    float m_overtakenTimer = 0.0f;
};
