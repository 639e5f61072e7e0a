#include "actors/AnimatedDriver.h"

#include "engine/core/Format.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/Animation.h"
#include "render/MeshInstance.h"
#include "render/SkinnedMesh.h"
#include "render/Video.h"
#include "vehicles/CameraFile.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;

kxMatrix4 RotationOf(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}

kxQuaternion QuaternionOfMatrix(const kxMatrix4& m)
{
    kxQuaternion q;
    q.FromMatrix(m);
    return q;
}

kxVector3 Direction(const SkeletonBone& bone)
{
    return (bone.tail - bone.head).Normalized();
}

// The game camera while it is an entity camera; none headless.
kxEntityCamera* GameEntityCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    return camera ? dynamic_cast<kxEntityCamera*>(&camera->GetEntity()) : nullptr;
}
} // namespace

void kxAnimatedDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    map.On<&ThisClass::OnCamOrientation>(kxCamOrientation_Type());
    // No override of the camera's mode: the camera keeps the one it asked for.
    map.On<&EmptyHandler>(kxCamModeOverride_Type());
    map.On<&ThisClass::OnCamMode>(kxCamMode_Type());
    map.On<&ThisClass::OnRespawnMessage>(kxRespawnMessage_Type());
}

kxAnimatedDriver::kxAnimatedDriver(const kxString& folder, std::vector<kxBodyJointRecord>& joints, kxCar& car)
    : m_car(&car), m_carId(car.GetId()), m_carScene(car.GetScene()),
      m_seatedInside(car.GetDesc() && car.GetDesc()->SeatsDriverInside())
{
    const kxCarServices& services = car.GetServices();
    // 1. Body mesh and skeleton, as the on-foot character's.
    const kxString meshName = FormatWide("%s\\Body.KXM", folder);
    if (kxVideo* video = services.video)
    {
        if (video->GetFlags() & kxVideo_HardwareVertexProcessing)
            m_mesh = std::make_unique<kxStaticMeshInstance>(video, meshName, kxString());
        else
            m_mesh = std::make_unique<kxSkinnedMeshInstance>(video, meshName);
        if (services.worldParams)
            m_mesh->SetParent(services.worldParams);
    }
    m_skeleton = std::make_unique<kxSkeleton>(FormatWide("%s\\Body.KXSK", folder), m_mesh.get());
    // The steering poses keep the root where the animation puts it.
    m_skeleton->rootMotion = false;

    // 2. The steering animations. A closed car's driver sits in the car's seat pose where the
    // body has one: the slow and normal poses are both that one.
    const kxString carSteer = FormatWide("%s\\CarSteer.KXA", folder);
    const bool carPose = m_seatedInside && FileExists(carSteer);
    m_slowSteer = std::make_unique<kxAnimation>(carPose ? carSteer : FormatWide("%s\\SlowSteer.KXA", folder), true);
    m_steer = std::make_unique<kxAnimation>(carPose ? carSteer : FormatWide("%s\\Steer.KXA", folder), true);
    m_jumpSteer = std::make_unique<kxAnimation>(FormatWide("%s\\JumpSteer.KXA", folder), true);
    for (kxAnimation* animation : {m_slowSteer.get(), m_steer.get(), m_jumpSteer.get()})
        m_skeleton->AttachAnimation(animation);

    // 3. The ragdoll at the rest pose, then one riding pose sync.
    if (services.physics && m_skeleton->GetRoot())
        BuildBoneBodies(*m_skeleton->GetRoot());
    SyncRagdoll(0.0f);
    // 4.
    BuildJoints(joints);

    // 5. Fall sounds.
    FindFiles(m_fallSounds, FormatWide("%s\\Fall*.WAV", folder), true, true);
    if (m_fallSounds.empty())
        m_fallSounds.push_back(FormatWide("%s\\Fall.WAV", folder));
}

kxAnimatedDriver::~kxAnimatedDriver()
{
    // Joints go before the bodies they join, boxes before the bodies they ride on.
    for (kxRiderBoneEntry& entry : m_entries)
        entry.joint.reset();
    for (kxRiderBoneEntry& entry : m_entries)
        entry.box.reset();
    m_entries.clear();
}

kxCar* kxAnimatedDriver::GetCar() const
{
    if (!m_carScene || m_carScene->Find(m_carId) != m_car)
        return nullptr;
    return m_car;
}

// --- Construction --------------------------------------------------------------------------

void kxAnimatedDriver::BuildBoneBodies(SkeletonBone& bone)
{
    const size_t index = m_entries.size();
    m_entries.emplace_back();
    kxRiderBoneEntry& entry = m_entries.back();
    entry.bone = &bone;
    kxPhysicsWorld* physics = m_car->GetServices().physics;

    if (bone.boxSize != kxVector3::Zero)
    {
        entry.box = std::make_unique<kxPhysicsBox>(kxVector3(1.0f, 1.0f, 1.0f));
        entry.box->SetBoxSize(bone.boxSize);
        entry.box->AddFlags(kxPhysicsObject::FlagTestsNonSolid);
        entry.box->SetOwner(this);
        entry.box->SetCategoryBits(kBoneCategory);
        entry.box->SetCollideBits(kRidingCollide);
    }
    entry.body = std::make_unique<kxRigidBody>(physics);
    if (entry.box)
        entry.body->SetListener(entry.box.get());

    // The rest placement: the box offset (or the bone's midpoint) in the bone's upright basis.
    kxVector3 position;
    kxQuaternion rotation;
    m_skeleton->BoneToBox(bone, kxMatrix4::Identity, position, rotation);
    entry.body->SetPosition(position);
    entry.body->SetOrientation(rotation);

    for (SkeletonBone& child : bone.children)
    {
        m_entries[index].children.push_back(static_cast<int32_t>(m_entries.size()));
        BuildBoneBodies(child);
    }
}

void kxAnimatedDriver::BuildJoints(std::vector<kxBodyJointRecord>& joints)
{
    kxPhysicsWorld* physics = m_car->GetServices().physics;
    for (kxRiderBoneEntry& parent : m_entries)
    {
        for (int32_t k : parent.children)
        {
            kxRiderBoneEntry& child = m_entries[static_cast<size_t>(k)];
            auto found = std::find_if(joints.begin(), joints.end(), [&](const kxBodyJointRecord& record) {
                return record.parent == parent.bone->name && record.child == child.bone->name;
            });
            kxBodyJointRecord record;
            if (found != joints.end())
            {
                record = *found;
            }
            else
            {
                record.parent = parent.bone->name;
                record.child = child.bone->name;
                joints.push_back(record); // a free hinge of mass 10, added to the definition
            }

            child.joint = std::make_unique<kxHingeJoint>(physics);
            child.joint->SetBodies(parent.body.get(), child.body.get());
            child.joint->Attach();
            child.joint->SetAnchor(child.bone->head);
            const kxVector3 axis = Direction(*parent.bone).Cross(Direction(*child.bone)).Normalized();
            child.joint->SetAxis(axis.x, axis.y, axis.z);
            child.body->SetMass(record.mass);
            child.body->SetSphereInertia(std::max(1.0f, VectorLength(child.bone->boxSize)));
            const kxBodyJointLimits& limits = record.limits1;
            child.joint->SetLimits(
                {uint8_t(limits.enabled != 0 ? 1 : 0), limits.low * kDegrees, limits.high * kDegrees});
        }
    }
}

// --- The per-tick update -------------------------------------------------------------------

void kxAnimatedDriver::SteeringWeights(float steeringBlend, float& slowWeight, float& steerWeight)
{
    auto weight = [](float source) {
        const float h = Clamp(source, 0.0f, 1.0f);
        return (std::sin(h * kPi + 4.712389f) + 1.0f) * 0.5f;
    };
    slowWeight = weight(1.0f - steeringBlend);
    // Steer joins only while the slow pose does not cover everything.
    steerWeight = slowWeight >= 1.0f ? 0.0f : weight(steeringBlend);
}

std::vector<PoseEntry> kxAnimatedDriver::BuildPose(float steeringFraction) const
{
    std::vector<PoseEntry> pose;
    float slowWeight = 0.0f, steerWeight = 0.0f;
    SteeringWeights(m_steeringBlend, slowWeight, steerWeight);
    if (slowWeight > 0.0f)
        pose.push_back({m_slowSteer.get(), m_slowSteer->GetLength(false) * steeringFraction, slowWeight});
    if (steerWeight > 0.0f)
        pose.push_back({m_steer.get(), m_steer->GetLength(false) * steeringFraction, steerWeight});
    if (m_jumpBlend > 0.001f)
    {
        if (m_jumpBlend > 0.999f)
            pose.clear();
        pose.push_back({m_jumpSteer.get(), m_jumpSteer->GetLength(false) * steeringFraction, m_jumpBlend});
    }
    return pose;
}

void kxAnimatedDriver::OnUpdate(float dt)
{
    kxCar* car = GetCar();
    if (!car)
        return;
    // 1.-5.
    PoseSkeleton(*car, dt);
    // 6.-8.
    FollowWithCamera();
    CheckFall(*car, dt);
    m_fallen = car->HasUprightControl() ? 0 : 1;
    // 9.-10.
    TakeSeat(*car);
    if (m_fallen)
    {
        if (!m_entries.empty())
        {
            const kxVector3 root = m_entries.front().body->GetPosition();
            m_trackedPosition += (root - m_trackedPosition) * Clamp(3.0f * dt, 0.0f, 1.0f);
        }
    }
    else
    {
        m_trackedPosition = m_seatPosition;
        m_trackedRotation = m_seatRotation;
        if (car->IsOnGround())
            car->SetRespawnReference(m_seatPosition, SeatTransform(*car).Row(2));
    }
    // 11.
    SyncRagdoll(dt);
}

void kxAnimatedDriver::PoseSkeleton(const kxCar& car, float dt)
{
    // 1. The normal pose while the throttle is open, the slow one otherwise.
    const float blendStep = 2.0f * dt;
    m_steeringBlend = Clamp(m_steeringBlend + (car.GetThrottle() > 0.5f ? blendStep : -blendStep), 0.0f, 1.0f);
    // 2. Where the steering stands: 0 full one way, 0.5 straight, 1 full the other way.
    const float maxSteering = car.GetDesc()->numbers.steeringAngle;
    const float steeringFraction = maxSteering != 0.0f ? (car.GetWheelSteerAngle() / maxSteering + 1.0f) * 0.5f : 0.5f;
    // 4. The jump pose while the car is in the air or boosting; a driver inside a car stays
    // seated, the jump pose would lift its head through the roof.
    const float jumpTarget = m_seatedInside || (car.IsOnGround() && !car.IsBoosting()) ? 0.0f : 1.0f;
    m_jumpBlend += (jumpTarget - m_jumpBlend) * Clamp(4.0f * dt, 0.0f, 1.0f);
    // 3.-5.
    m_skeleton->SetPose(BuildPose(steeringFraction));
    m_skeleton->Update(dt);
}

void kxAnimatedDriver::FollowWithCamera()
{
    kxEntityCamera* camera = GameEntityCamera();
    const kxCar* car = GetCar();
    if (!camera || !car)
        return;
    const int32_t playerId = car->GetOwnerPlayerId();
    if (m_fallen && playerId != 0 && camera->GetTargetId() == playerId)
        camera->SetTargetId(GetId());
    else if (!m_fallen && camera->GetTargetId() == GetId() && playerId != 0)
        camera->SetTargetId(playerId);
}

void kxAnimatedDriver::CheckFall(kxCar& car, float dt)
{
    if (!m_fallen && !car.HasUprightControl())
    {
        const kxCarServices& services = car.GetServices();
        if (services.audio && !m_fallSounds.empty())
        {
            const kxString& sound = m_fallSounds[static_cast<size_t>(kxRand()) % m_fallSounds.size()];
            const float volume = services.effectsGroup ? services.effectsGroup->GetVolume() : 1.0f;
            services.audio->PlaySound3D(sound, m_seatPosition, 100.0f, 1000.0f, volume, nullptr);
        }
        m_respawnWait = kRespawnWait;
        return;
    }
    // A wrecked car keeps its rider lying.
    if (!m_fallen || car.GetHealth() == 0.0f)
        return;
    if (RootSpeed(car) >= kRestSpeed)
    {
        m_respawnWait = kRespawnWait;
        return;
    }
    m_respawnWait -= dt;
    if (m_respawnWait < 0.0f)
        HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
}

float kxAnimatedDriver::RootSpeed(const kxCar& car) const
{
    // A rider without a skeleton has no body to watch: the car's own rest stands for it.
    if (m_entries.empty())
        return VectorLength(car.GetVelocity());
    return VectorLength(m_entries.front().body->GetLinearVelocity());
}

kxMatrix4 kxAnimatedDriver::SeatTransform(const kxCar& car) const
{
    kxMatrix4 offset;
    offset.SetRow(3, car.GetDesc()->driverSeat);
    return offset.Multiplied(car.GetSeatTransform(true, true, false));
}

void kxAnimatedDriver::TakeSeat(const kxCar& car)
{
    const kxMatrix4 seat = SeatTransform(car);
    m_seatPosition = seat.GetTranslation();
    m_seatRotation = QuaternionOfMatrix(seat);
}

// --- The ragdoll ---------------------------------------------------------------------------

void kxAnimatedDriver::GetBonePose(const kxRiderBoneEntry& entry, kxVector3& position, kxQuaternion& rotation) const
{
    m_skeleton->BoneToBox(*entry.bone, m_skeleton->GetBoneMatrix(entry.bone->index), position, rotation);
}

void kxAnimatedDriver::SetBonePose(kxRiderBoneEntry& entry, const kxVector3& position, const kxQuaternion& rotation)
{
    m_skeleton->SetBoneMatrix(entry.bone->index, m_skeleton->BoxToBone(*entry.bone, position, rotation));
}

void kxAnimatedDriver::SyncRagdoll(float dt)
{
    const kxMatrix4 seatRotation = RotationOf(m_seatRotation);
    const kxMatrix4 intoSeat = RotationOf(m_seatRotation.Conjugate());
    const float follow = Clamp(15.0f * dt, 0.0f, 1.0f);
    for (kxRiderBoneEntry& entry : m_entries)
    {
        kxRigidBody& body = *entry.body;
        if (!IsLoose())
        {
            kxVector3 position;
            kxQuaternion rotation;
            GetBonePose(entry, position, rotation);
            position = m_seatPosition + position.Rotated(seatRotation);
            rotation = MultiplyQuaternions(rotation, m_seatRotation);
            const kxVector3 previous = body.GetPosition();
            body.SetPosition(position);
            body.SetOrientation(rotation);
            entry.trackedPosition = position;
            entry.trackedRotation = rotation;
            body.SetLinearVelocity(dt > 0.0f ? (position - previous) * (1.0f / dt) : kxVector3::Zero);
            body.SetAngularVelocity(kxVector3::Zero);
            body.Disable();
            if (entry.box)
            {
                entry.box->SetCategoryBits(kBoneCategory);
                entry.box->SetCollideBits(kRidingCollide);
            }
            continue;
        }
        entry.trackedPosition += (body.GetPosition() - entry.trackedPosition) * follow;
        entry.trackedRotation = InterpolateQuaternion(entry.trackedRotation, body.GetOrientation(), follow);
        SetBonePose(entry, (entry.trackedPosition - m_seatPosition).Rotated(intoSeat),
                    MultiplyQuaternions(entry.trackedRotation, m_seatRotation.Conjugate()));
        body.Enable();
        if (entry.box)
        {
            entry.box->SetCategoryBits(kBoneCategory);
            entry.box->SetCollideBits(kFallenCollide);
        }
    }
}

// --- Messages ------------------------------------------------------------------------------

void kxAnimatedDriver::OnSceneAdd()
{
    kxCar* car = GetCar();
    if (!car)
        return;
    TakeSeat(*car);
    m_trackedPosition = m_seatPosition;
    m_trackedRotation = m_seatRotation;
    // Seated from the first frame that draws it: a frame may draw the game before any tick of
    // it has run (a mission started from the console or the editor), and the skeleton's rest
    // pose stands upright, through a car's roof.
    PoseSkeleton(*car, 0.0f);
    SyncRagdoll(0.0f);
    for (kxRiderBoneEntry& entry : m_entries)
        if (entry.box)
            entry.box->AddToWorld(car->GetServices().physics, 1);
}

void kxAnimatedDriver::OnVisTest(kxVisTestData& test)
{
    kxCar* car = GetCar();
    if (IsLoose() || !car)
    {
        test.inView = IsLoose();
        return;
    }
    // Riding, the rider is seen when its car is.
    kxVisTestData carTest = test;
    car->HandleMessage(kxVisTest_TypeId, &carTest, sizeof carTest, 0);
    test.inView = carTest.inView;
}

void kxAnimatedDriver::OnRender(const kxRenderPass& pass)
{
    if (const kxCar* car = GetCar())
        m_skeleton->Draw(SeatTransform(*car), pass.pass, pass.style);
}

void kxAnimatedDriver::OnContact(kxContact& contact)
{
    kxCar* car = GetCar();
    if (!car)
        return;
    // 1. A blow to the head knocks the rider off (decided offline or on the host). Inside a
    // closed car the cabin takes the blows: what reaches the driver's head there is another car
    // pushed into the cabin in a shunt, which must not throw the car out of control.
    if (car->HasUprightControl() && car->GetContactGraceTime() <= 0.0f && car->IsNearViewpoint(contact.position) &&
        !car->GetDesc()->SeatsDriverInside())
    {
        const bool onHead = std::any_of(m_entries.begin(), m_entries.end(), [&](const kxRiderBoneEntry& entry) {
            return entry.box && entry.box.get() == contact.thisObject && entry.bone->name.Upper() == kxString("HEAD");
        });
        if (onHead && car->IsHostOrOffline())
            car->SetUprightControl(false);
    }
    // 2. Fallen: the limbs of one hinge do not push each other apart, and the rider slides
    // with a grip of its own on everything else.
    if (!IsLoose())
        return;
    if ((contact.thisBody && contact.otherBody && contact.thisBody->IsConnectedTo(contact.otherBody)))
    {
        contact.keep = 0;
        return;
    }
    if (contact.otherOwner != this)
    {
        contact.friction = 10.0f;
        contact.secondFriction = 10.0f;
    }
}

void kxAnimatedDriver::OnCamOrientation(kxCamOrientation& pose)
{
    pose.position = m_trackedPosition;
    // Level: the heading of the tracked rotation without its pitch or roll.
    kxVector3 forward = RotationOf(m_trackedRotation).Row(2);
    forward.y = 0.0f;
    kxMatrix4 basis;
    BasisFromDirectionWorldUp(forward.Normalized(), basis);
    pose.orientation = pose.cameraFrame = QuaternionOfMatrix(basis);
    pose.velocity = kxVector3::Zero;
}

void kxAnimatedDriver::OnCamMode(kxCamMode& setup)
{
    if (kxCar* car = GetCar())
        car->HandleMessage(kxCamMode_TypeId, &setup, sizeof setup, 0);
}

void kxAnimatedDriver::OnRespawnMessage()
{
    if (kxCar* car = GetCar())
        car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    m_fallen = 0;
}

std::unique_ptr<kxAnimatedDriver> MakeRider(kxCar& car, const kxString& bodyName)
{
    auto body = std::make_unique<kxPlayerBody>();
    body->Load(bodyName + kxString(".KXC"));
    auto rider = std::make_unique<kxAnimatedDriver>(body->GetFolder(), body->GetJoints(), car);
    rider->AdoptBody(std::move(body));
    return rider;
}
