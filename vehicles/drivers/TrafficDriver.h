// kxTrafficDriver: the driver of a traffic car. It follows the traffic lane graph from node to
// node at up to 50 km/h, picks the next lane at each node with its own seeded generator, waits
// at blocked nodes (red traffic lights) and after knocks, and backs out when stuck.
//
// The traffic spawner makes it with its car, spawns it on a traffic node and removes it again;
// a kxGameReset destroys it. The car calls OnCarContact on each of its contacts.
//
// The one thing to know: a traffic driver counts itself on the traffic node it drives from and
// on that node's related node of the road graph (the use counters race drivers and spawners
// read), and takes both counts back when it moves on or leaves the scene, so the counters stay
// balanced. Its own player record goes with it, the car stays (the spawner pools it). Nodes
// are kept as indices into the graphs, which must outlive the driver.
// Main thread only.
#pragma once

#include "vehicles/drivers/Driver.h"

#include <cstdint>
#include <vector>

class kxScene;
struct RoadNode;

class kxTrafficDriver : public kxDriver
{
    KX_ENTITY_CLASS(kxTrafficDriver, kxDriver)
public:
    static constexpr float kMaxSpeed = 138.88889f; // 50 km/h
    static constexpr float kStartSpeed = 50.0f;    // forward, when placed
    static constexpr float kKnockWait = 0.5f;      // seconds added by each knock
    static constexpr float kMaxKnockWait = 2.0f;
    static constexpr float kLaneTolerance = 2500.0f; // squared distance from the lane that is "on it"
    static constexpr int32_t kNoNode = -1;

    // Makes the driver's own player record and adds it to the scene.
    explicit kxTrafficDriver(kxScene& scene);
    ~kxTrafficDriver() override = default;

    // Into the scene under the id (a new id for 0), bound to its player and car, on the start
    // node of the traffic graph: the node is counted, the next one picked (even when the start
    // is blocked) and the car placed on the node facing it, rolling forward. False when the
    // start node is outside the graph or the scene refused the driver.
    bool Spawn(std::vector<RoadNode>* trafficGraph, std::vector<RoadNode>* roadGraph, int32_t startNode, int32_t seed,
               int32_t id);

    // Yaw only: a car's forward (local -Z) along the direction (not vertical).
    static kxQuaternion FacingAlong(const kxVector3& direction);

    // A knock: wait a little longer, wheels at full lock.
    void OnCarContact() override;
    virtual void OnSceneDel();
    virtual void OnUpdate(float dt);

    float maxSpeed = kMaxSpeed;
    float throttleLevel = 1.0f;

    int32_t GetCurrentNode() const { return m_currentNode; }
    int32_t GetNextNode() const { return m_nextNode; }
    int32_t GetSeed() const { return m_seed; }
    float GetWaitTimer() const { return m_waitTimer; }
    float GetStuckTimer() const { return m_stuckTimer; }
    float GetReverseTimer() const { return m_reverseTimer; }
    // Whether the last update held the car at a blocked node.
    bool IsWaitingAtNode() const { return m_waitingAtNode; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The use counters of the traffic node and its related road node, by delta.
    void Count(int32_t node, int32_t delta);
    void AdvanceOrWait(kxCar& car, float speed);

    std::vector<RoadNode>* m_trafficGraph = nullptr;
    std::vector<RoadNode>* m_roadGraph = nullptr;
    int32_t m_seed = 0;
    int32_t m_currentNode = kNoNode;
    int32_t m_nextNode = kNoNode;
    float m_stuckTimer = 0.0f;
    float m_reverseTimer = 0.0f;
    float m_waitTimer = 0.0f;
    bool m_waitingAtNode = false;
    kxVector3 m_steeringPoint;
};
