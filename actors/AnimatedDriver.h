// kxAnimatedDriver: the figure that rides a vehicle (a scooter rider). A skinned skeleton is
// posed at the car's seat by blending the SlowSteer, Steer and JumpSteer animations, and every
// bone carries a rigid body of the game's physics world, hinged to its parent's.
//
// While the car keeps its upright control the bodies are kinematic: they follow the animated
// bones and are disabled. When the car loses it (a crash, or a hit on the rider's head) the
// rider falls off: the bodies are simulated, the skeleton follows them, the game camera follows
// the rider, and once the rider has lain still for three seconds it asks the car to respawn.
// A wrecked car keeps its rider lying.
//
// A closed car's driver (its seat inside the car's body, kxVehicleDesc::SeatsDriverInside)
// sits in the body's car pose, "CarSteer", in place of both SlowSteer and Steer when the body
// has one (the saddle's poses hang the legs through a car's floor). It stays in the seat: it
// never takes the jump pose, which lifts a rider off the saddle, and when the car loses its
// upright control its bodies stay held to the seat instead of being simulated; the wait for
// rest (the seat, and so the car, below the rest speed), the camera and the respawn go as for
// a rider who fell.
//
// The create-car node makes one rider per car that carries one, adds it to the game scene and
// files its id with the car, which takes it out of the scene with itself.
//
// The one thing to know: the rider keeps its car by pointer and checks before every use that
// the car is still in the scene under its id, so a rider that outlives its car does nothing.
// Its bodies, boxes and joints live in the car's physics world and go before the rider.
// Main thread only.
#pragma once

#include "actors/PlayerBody.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"
#include "render/Skeleton.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxAnimation;
class kxCar;
class kxMeshInstance;
class kxScene;
struct kxCamMode;
struct kxCamOrientation;
struct kxContact;
struct kxRenderPass;
struct kxVisTestData;

// One bone of the ragdoll: the bone, its box (none for a bone without a box size), its body,
// the hinge to its parent's body (none for the root), its children and the pose that was
// last handed to the body (riding) or taken from it (fallen).
struct kxRiderBoneEntry
{
    SkeletonBone* bone = nullptr;
    std::unique_ptr<kxPhysicsBox> box;
    std::unique_ptr<kxRigidBody> body;
    std::unique_ptr<kxHingeJoint> joint;
    std::vector<int32_t> children;
    kxVector3 trackedPosition;
    kxQuaternion trackedRotation;
};

class kxAnimatedDriver : public kxEntity
{
    KX_ENTITY_CLASS(kxAnimatedDriver, kxEntity)
public:
    // Collision bits of the bone boxes: riding they touch only the world; fallen also other
    // riders' bones and the vehicles' hit meshes.
    static constexpr uint32_t kBoneCategory = 0x400;
    static constexpr uint32_t kRidingCollide = 0x1;
    static constexpr uint32_t kFallenCollide = 0xC01;
    // The rider lies still once its root body is slower than this (units per second) ...
    static constexpr float kRestSpeed = 70.0f;
    // ... for this long (seconds), and then the car respawns.
    static constexpr float kRespawnWait = 3.0f;

    // The rider of the car with the body folder ("Players\<name>") and the body's joint
    // records; a pair of bones without a record gets a default one appended to joints.
    kxAnimatedDriver(const kxString& folder, std::vector<kxBodyJointRecord>& joints, kxCar& car);
    ~kxAnimatedDriver() override;
    kxAnimatedDriver(const kxAnimatedDriver&) = delete;
    kxAnimatedDriver& operator=(const kxAnimatedDriver&) = delete;

    // The per-tick update (kxUpdate): pose, fall, respawn wait, seat and ragdoll.
    void OnUpdate(float dt);
    // The weights of SlowSteer and Steer for a steering blend (0 slow pose .. 1 normal pose),
    // in that order; an animation whose weight is 0 does not take part.
    static void SteeringWeights(float steeringBlend, float& slowWeight, float& steerWeight);

    bool IsFallen() const { return m_fallen != 0; }
    // A closed car's driver, held in its seat whatever the car does.
    bool IsSeatedInside() const { return m_seatedInside; }
    float GetSteeringBlend() const { return m_steeringBlend; }
    float GetJumpBlend() const { return m_jumpBlend; }
    float GetRespawnWait() const { return m_respawnWait; }
    const std::vector<kxRiderBoneEntry>& GetBoneEntries() const { return m_entries; }
    kxSkeleton* GetSkeleton() const { return m_skeleton.get(); }
    // The body definition the rider was made from, kept for as long as the rider lives.
    void AdoptBody(std::unique_ptr<kxPlayerBody> body) { m_body = std::move(body); }
    const kxPlayerBody* GetBody() const { return m_body.get(); }
    const std::vector<kxString>& GetFallSounds() const { return m_fallSounds; }
    const kxVector3& GetTrackedPosition() const { return m_trackedPosition; }
    // The car while it is still in its scene under its id; none after that.
    kxCar* GetCar() const;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void OnSceneAdd();
    void OnVisTest(kxVisTestData& test);
    void OnRender(const kxRenderPass& pass);
    void OnContact(kxContact& contact);
    void OnCamOrientation(kxCamOrientation& pose);
    void OnCamMode(kxCamMode& setup);
    void OnRespawnMessage();

    void BuildBoneBodies(SkeletonBone& bone);
    void BuildJoints(std::vector<kxBodyJointRecord>& joints);
    // The pose list of the steering and jump blends at the steering time fraction.
    std::vector<PoseEntry> BuildPose(float steeringFraction) const;
    // Update steps 1 to 5: the steering and jump blends moved on by dt, and the skeleton posed
    // by them (a dt of 0 poses it without moving them).
    void PoseSkeleton(const kxCar& car, float dt);
    void FollowWithCamera();
    void CheckFall(kxCar& car, float dt);
    // The seat transform: the car's seat with the description's rider offset.
    kxMatrix4 SeatTransform(const kxCar& car) const;
    void TakeSeat(const kxCar& car);
    void SyncRagdoll(float dt);
    // Fallen off: the bodies are simulated and the skeleton follows them.
    bool IsLoose() const { return m_fallen != 0 && !m_seatedInside; }
    // A body's pose in the seat frame from its bone's matrix, and back.
    void GetBonePose(const kxRiderBoneEntry& entry, kxVector3& position, kxQuaternion& rotation) const;
    void SetBonePose(kxRiderBoneEntry& entry, const kxVector3& position, const kxQuaternion& rotation);
    float RootSpeed(const kxCar& car) const;

    float m_steeringBlend = 0.0f;
    float m_jumpBlend = 0.0f;
    std::vector<kxString> m_fallSounds;
    float m_respawnWait = kRespawnWait;
    std::unique_ptr<kxMeshInstance> m_mesh;
    std::unique_ptr<kxPlayerBody> m_body;
    std::unique_ptr<kxSkeleton> m_skeleton;
    std::unique_ptr<kxAnimation> m_slowSteer, m_steer, m_jumpSteer;
    kxCar* m_car;
    int32_t m_carId;
    kxScene* m_carScene;
    kxVector3 m_seatPosition;
    kxQuaternion m_seatRotation;
    kxVector3 m_trackedPosition;
    kxQuaternion m_trackedRotation;
    std::vector<kxRiderBoneEntry> m_entries;
    uint8_t m_fallen = 0;
    bool m_seatedInside = false;
};

// The rider of the car from the player body of that name, whose files are in "Players\<name>".
// A body whose files are missing gives a rider that draws nothing and lies where its car
// falls.
std::unique_ptr<kxAnimatedDriver> MakeRider(kxCar& car, const kxString& bodyName);
