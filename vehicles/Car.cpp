/*
 * Builds a car from its vehicle description, drives it tick by tick and draws it with its effects.
 * The constructor makes models, collision shapes and sounds; Spawn enters a scene, whose add
 * message mounts the horn, lamps and shapes, and whose remove message takes them out again.
 * OnUpdate reads the stored controls, works on copies of the body's velocity and pose, writes them
 * back and then derives wheels, sounds and damage parts from the result. The wheels' contact
 * timers decide whether the car is on the ground, and the smoothed steering, slide, pitch and lean
 * values are what the drawing code later reads.
 */
#include "vehicles/Car.h"

#include "effects/CarShadow.h"
#include "effects/SharedEffects.h"
#include "effects/SkidMarks.h"
#include "effects/SpeedTrail.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundChannel.h"
#include "render/MeshInstance.h"
#include "vehicles/CarCheckpoints.h"
#include "vehicles/CarDamageObject.h"
#include "vehicles/CarLights.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265f;
// A wheel's contact whose normal points up less than this (about 45 degrees) is not the road.
constexpr float kSkidGroundNormal = 0.7f;

kxQuaternion RotationAboutUp(float angle)
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, angle);
}

kxMatrix4 RotationMatrix(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}

// v in the coordinates of the frame whose rows are m's first three rows.
kxVector3 IntoFrame(const kxVector3& v, const kxMatrix4& m)
{
    // Undoes Rotated for a frame of unit, perpendicular rows, turning a world vector into car
    // axes. The car's forward is -z, so a car driving ahead at 100 has a local velocity of (0, 0,
    // -100); the minus signs on z throughout come from this.
    return {v.Dot(m.Row(0)), v.Dot(m.Row(1)), v.Dot(m.Row(2))};
}

} // namespace

// --- Construction ---

kxCar::kxCar(const kxVehicleDesc* desc, int32_t skinIndex, const kxCarServices& services)
    : m_desc(desc), m_services(services), m_box({1.0f, 1.0f, 1.0f}), m_body(services.physics)
{
    // With three skins an index of 7 becomes 2. Without skins the upper bound is held at 0,
    // because std::clamp needs a range that is not reversed, and MakeModels then tests for the
    // empty list before it uses the index.
    const int32_t skinCount = int32_t(desc->skins.size());
    m_skinIndex = std::clamp(skinIndex, 0, std::max(0, skinCount - 1));
    MakeModels();
    MakeCollision();
    MakeSounds();
    // One slot for each trail point, filled when the car gets fast enough; UpdateSpeedTrails uses
    // the same index for both lists.
    m_speedTrails.assign(desc->trailPoints.size(), nullptr);
}

bool kxCar::IsTwoWheeler() const
{
    return m_twoWheelerEffects && m_desc->StandsOnTwoWheels();
}

kxCar::~kxCar()
{
    // A car deleted outside the scene's removal still lets go of what it mounted.
    if (m_weapon)
        m_weapon->Attach(nullptr, false);
    if (m_special)
        m_special->Attach(nullptr, false);
    // The car owns the horn and the projector, but the scene lists them as entities too. They are
    // taken out here so that the scene does not keep pointers to objects that go away with the
    // car.
    if (m_horn && m_horn->GetScene())
        m_horn->GetScene()->RemoveEntity(m_horn.get());
    if (m_projector && m_projector->GetScene())
        m_projector->GetScene()->RemoveEntity(m_projector.get());
    ReleaseSkidMarks();
    ReleaseSpeedTrails();
    // The collision objects leave the world before the body they ride on.
    m_box.SetOwner(nullptr);
    m_hitMesh.SetOwner(nullptr);
    for (Wheel& wheel : m_wheels)
        wheel.probe.SetOwner(nullptr);
}

void kxCar::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    // A game reset goes to the base class's OnDestroy; there is no handler that restores the car's
    // fields in place.
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnGetGeometry>(kxGetGeometry_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnDamageMessage>(kxDamageMessage_Type());
    // The extended record starts with the plain one.
    map.On<&ThisClass::OnDamageMessage>(kxExtDamageMessage_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    // The message is accepted and has no effect on the car.
    map.On<&EmptyHandler>(kxPhysicsForce_Type());
    map.On<&ThisClass::OnRespawnMessage>(kxRespawnMessage_Type());
    map.On<&ThisClass::OnCamOrientation>(kxCamOrientation_Type());
    map.On<&ThisClass::OnCamModeOverride>(kxCamModeOverride_Type());
    map.On<&ThisClass::OnCamMode>(kxCamMode_Type());
    map.On<&ThisClass::OnAddListener>(kxAddEntityListener_Type());
    map.On<&ThisClass::OnDelListener>(kxDelEntityListener_Type());
    FillReplicationMessages(map);
    map.On<&ThisClass::OnGetCheckpoint>(kxGetCheckpoint_Type());
    map.On<&ThisClass::OnDelCheckpoint>(kxDelCheckpoint_Type());
    map.On<&ThisClass::OnAddCheckpoint>(kxAddCheckpoint_Type());
}

void kxCar::MakeModels()
{
    // The conditional yields a temporary, whose life the reference extends to the end of the
    // method. An empty skin name stands in when the description has no skins.
    const kxString& skin = m_desc->skins.empty() ? kxString() : m_desc->skins[size_t(m_skinIndex)].text;
    for (const kxString& mesh : m_desc->chassisMeshes)
    {
        auto instance = std::make_unique<kxStaticMeshInstance>(m_services.video, mesh, skin);
        instance->GetShaderVariable(kxString("BoostFader"), 0, false);
        m_chassis.push_back(std::move(instance));
    }
    // One tag list for each chassis model, left empty until TagChassisParts fills it at the
    // model's first drawing.
    m_chassisTags.resize(m_chassis.size());
    for (const kxString& mesh : m_desc->lodMeshes)
        m_lods.push_back(std::make_unique<kxStaticMeshInstance>(m_services.video, mesh, skin));
    m_wreck = std::make_unique<kxStaticMeshInstance>(m_services.video, m_desc->wreckMesh, skin);
    // The debris pieces take the car's textures: "\<vehicle>\<skin from its 8th character>".
    const kxString debrisSkin = FormatWide("\\%s\\%s", m_desc->name, skin.Length() > 7 ? skin.MidToEnd(7) : kxString());
    m_debris = std::make_unique<kxStaticMeshInstance>(m_services.video, kxString("Models\\Damage.KXM"), debrisSkin);
    // OnRender compares the model it chooses with this one and rebuilds the damage parts when they
    // differ.
    m_currentChassis = m_chassis.empty() ? nullptr : m_chassis[0].get();
    if (!m_services.worldParams)
        return;
    for (const auto* models : {&m_chassis, &m_lods})
        for (const std::unique_ptr<kxStaticMeshInstance>& instance : *models)
            instance->SetParent(m_services.worldParams);
    m_wreck->SetParent(m_services.worldParams);
    m_debris->SetParent(m_services.worldParams);
}

void kxCar::MakeCollision()
{
    // A description without a chassis box (no CAR parts) gives no room: keep a small box.
    kxVector3 half = m_desc->boxHalfExtents;
    half = {std::max(half.x, 0.5f), std::max(half.y, 0.5f), std::max(half.z, 0.5f)};
    m_box.SetBoxSize(half);
    // Shapes sit relative to the centre of mass, where the physics body is.
    m_box.SetGeomOffset(m_desc->boxCentre - kCentreOfMass);
    m_box.SetCategoryBits(kBoxCategory);
    m_box.SetCollideBits(kBoxCollideEnabled);
    m_box.SetOwner(this);

    // The hit mesh is copied once from the first chassis model, so its shape stays the same when a
    // damaged model or the wreck is drawn.
    if (!m_chassis.empty())
    {
        std::vector<kxVector3> positions;
        std::vector<int32_t> indices;
        m_chassis[0]->CollectGeometry(positions, indices);
        for (const kxVector3& p : positions)
            m_hitMesh.Vertices().push_back({p.x, p.y, p.z});
        // The bound on i + 2 leaves out an incomplete last triangle: seven indices give two
        // triangles.
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            m_hitMesh.Triangles().push_back({indices[i], indices[i + 1], indices[i + 2], 0});
        m_hitMesh.BuildData();
    }
    m_hitMesh.SetCategoryBits(kHitMeshCategory);
    m_hitMesh.SetCollideBits(0);
    m_hitMesh.SetOwner(this);

    m_body.SetTracked(true);
    m_body.SetOffset(kCentreOfMass);
    m_body.SetListener(&m_box);
    // Without a positive mass in the description the body keeps the one it was made with.
    if (m_desc->numbers.mass > 0.0f)
        m_body.SetMass(m_desc->numbers.mass);
    // The diagonal has the proportions of a solid box, sums of two squared edge lengths, without
    // the factor of mass over 12. Edges of (2, 4, 6) give (52, 40, 20): the box is hardest to turn
    // about its shortest edge. The 0.5 floor on the half extents keeps these values above zero.
    const kxVector3 length = half * 2.0f;
    m_body.SetInertiaDiagonal({length.y * length.y + length.z * length.z, length.x * length.x + length.z * length.z,
                               length.x * length.x + length.y * length.y});

    for (int32_t i = 0; i < 4; ++i)
    {
        Wheel& wheel = m_wheels[size_t(i)];
        const float radius = m_desc->wheelRadii[size_t(i)];
        // A missing radius becomes 1 so that the probe still has a length; UpdateWheels uses the
        // same fallback when it divides by the radius.
        wheel.probe.SetRayLength(radius > 0.0f ? radius : 1.0f);
        wheel.probe.AddFlags(kxPhysicsObject::FlagTestsNonSolid);
        wheel.probe.SetCategoryBits(0);
        wheel.probe.SetCollideBits(1);
        wheel.probe.SetOwner(this);
        wheel.position = m_desc->wheelPositions[size_t(i)];
        // The wheels start one radian apart, so their spokes do not line up.
        wheel.rotationAngle = float(i);
        // The probe rides on the body, so that its ground contacts hold the body up.
        wheel.probe.SetGeomOffset(wheel.position - kCentreOfMass);
        wheel.probe.SetBody(&m_body);
    }
}

void kxCar::MakeSounds()
{
    kxAudio* audio = m_services.audio;
    // Without audio the sound pointers stay null and the crash lists empty, which is why later
    // code tests a channel before using it.
    if (!audio)
        return;
    kxVolumeGroup* group = m_services.effectsGroup;
    auto vehicleSound = [&](const char* file, float farRange) {
        return CreateOwnedSound(audio, FormatWide("Vehicles\\%s\\%hs", m_desc->name, file), 100.0f, farRange, group);
    };
    m_engine1 = vehicleSound("Engine_1.WAV", 500.0f);
    m_engine2 = vehicleSound("Engine_2.WAV", 500.0f);
    m_skid = vehicleSound("Skid.WAV", 500.0f);
    m_gearSound = vehicleSound("Gear.WAV", 250.0f);
    for (int32_t level = 0; level < 6; ++level)
    {
        std::vector<kxString> files;
        // A level may have several variants or none: for level 2 any file matching "Crash2*.WAV"
        // is taken, and a level without files keeps an empty list.
        FindFiles(files, FormatWide("Audio\\Crash%d*.WAV", level), true, true);
        for (const kxString& file : files)
            m_crashSounds[size_t(level)].push_back(CreateOwnedSound(audio, file, 100.0f, 500.0f, group));
    }
}

// --- Entering and leaving a scene ---

bool kxCar::Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& orientation, const kxVector3& velocity,
                  int32_t id)
{
    // Tested before the scene is touched, so a vehicle that cannot drive is refused without ever
    // being added.
    if (!m_desc->CanDrive())
    {
        kxLog::Warning("kxCar: %s has no gears, torque curve or mass and cannot be spawned", m_desc->name);
        return false;
    }
    if (!scene)
        return false;
    const bool added = id != 0 ? scene->AddEntityWithId(this, id) : scene->AddEntity(this);
    if (!added)
        return false;
    // Placed after the scene has accepted the car, so a failed add leaves the body where it was.
    PlaceAt(position, orientation, velocity);
    if (m_services.networkServer)
    {
        // The record goes out as raw bytes, so it must stay a plain struct without pointers or
        // owning members. A horn id of 0 tells the receiver that there is no horn yet.
        kxCarInit init;
        init.hornId = m_horn ? m_horn->GetId() : 0;
        m_services.networkServer->SendFrame(GetId(), kxCarInit_TypeId, &init, int32_t(sizeof init), 0);
    }
    return true;
}

void kxCar::PlaceAt(const kxVector3& position, const kxQuaternion& orientation, const kxVector3& velocity)
{
    float height = 0.0f;
    // The body is put one full chassis height above the requested point, so that it settles on to
    // the ground instead of starting inside it: a half extent of 6 lifts it by 12. A negative
    // extent counts as 0.
    if (m_currentChassis)
        height = std::max(0.0f, m_currentChassis->GetBox().halfExtents.y * 2.0f);
    m_body.SetOrientation(orientation);
    m_body.SetPosition(position + kxVector3(0.0f, height, 0.0f));
    m_lastCentreValid = false;
    // The velocity is given in car axes, so (0, 0, -100) means 100 ahead whatever the orientation.
    // It is turned into world axes for the body.
    m_body.SetLinearVelocity(velocity.Rotated(RotationMatrix(orientation)));
    m_previousHitVelocity = m_body.GetLinearVelocity();
    // A body that had come to rest sleeps until something moves it; put somewhere new, it
    // settles there (it falls, rolls or stands) instead of hanging where it was put until a key
    // is pressed.
    m_body.Enable();
}

void kxCar::RemoveFromScene()
{
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxCar::SetWeapon(kxCarWeapon* weapon)
{
    // Worked out before the old weapon is let go, since m_weapon is about to be replaced. The new
    // weapon learns through Attach whether it follows one of its own type.
    const bool sameType = weapon && m_weapon && weapon->GetTypeId() == m_weapon->GetTypeId();
    if (m_weapon)
        m_weapon->Attach(nullptr, false);
    m_weapon = weapon;
    if (weapon)
        weapon->Attach(this, sameType);
    if (m_services.networkServer)
    {
        kxCarSetWeapon record;
        // Type -1 with id 0 stands for no weapon, so clients hear of a removal through the same
        // record as of a new weapon.
        record.weaponTypeId = weapon ? weapon->GetTypeId() : -1;
        record.weaponId = weapon ? weapon->GetId() : 0;
        m_services.networkServer->SendFrame(GetId(), kxCarSetWeapon_TypeId, &record, int32_t(sizeof record), 0);
    }
}

// Swaps in the same order as SetWeapon, but sends no record to the clients.
void kxCar::SetSpecial(kxCarSpecial* special)
{
    const bool sameType = special && m_special && special->GetTypeId() == m_special->GetTypeId();
    if (m_special)
        m_special->Attach(nullptr, false);
    m_special = special;
    if (special)
        special->Attach(this, sameType);
}

void kxCar::OnSceneAdd()
{
    // Has to come first: the horn and the boost meter are used below without a null test, so both
    // must exist once this returns.
    MakeSpecials();
    if (!m_horn->GetScene())
        GetScene()->AddEntity(m_horn.get());
    m_boostMeter->SetActive(false);
    TakeLightSprites();
    MakeHeadlightProjector();
    if (m_projector && !m_projector->GetScene())
        GetScene()->AddEntity(m_projector.get());

    kxPhysicsWorld* physics = m_services.physics;
    m_box.AddToWorld(physics);
    m_hitMesh.AddToWorld(physics);
    for (Wheel& wheel : m_wheels)
        wheel.probe.AddToWorld(physics);
    m_body.Enable();

    // These three are started silent and kept running; UpdateSounds brings them in by volume
    // alone. The gear sound is not among them.
    for (kxSoundChannel* sound : {m_engine1.get(), m_engine2.get(), m_skid.get()})
    {
        if (!sound)
            continue;
        sound->SetVolume(0.0f);
        sound->Play(true);
    }
    m_crashSoundPause = m_crashImpactSum = m_sparkPause = 0.0f;
    m_wreckedByWorldObject = false;
}

void kxCar::OnSceneDel()
{
    ReturnLightSprites();
    if (m_projector && m_projector->GetScene())
        m_projector->GetScene()->RemoveEntity(m_projector.get());
    kxPhysicsWorld* physics = m_services.physics;
    m_box.RemoveFromWorld(physics);
    m_hitMesh.RemoveFromWorld(physics);
    for (Wheel& wheel : m_wheels)
        wheel.probe.RemoveFromWorld(physics);
    m_body.Disable();
    if (m_horn && m_horn->GetScene())
        m_horn->GetScene()->RemoveEntity(m_horn.get());
    // Going through the setters detaches what is mounted and, on a host, also sends the record
    // that says the weapon is gone.
    SetWeapon(nullptr);
    SetSpecial(nullptr);
    ReleaseSkidMarks();
    ReleaseSpeedTrails();
    for (kxSoundChannel* sound : {m_engine1.get(), m_engine2.get(), m_skid.get()})
    {
        if (!sound)
            continue;
        sound->SetVolume(0.0f);
        sound->Stop();
    }
    // The attached entity is known by its id alone, so it is deleted through the scene while the
    // car can still reach it.
    if (m_attachedEntityId != 0 && GetScene())
        GetScene()->DeleteEntityById(m_attachedEntityId);
}

// --- Queries ---

kxVector3 kxCar::GetPosition() const
{
    return m_body.GetPosition();
}

kxQuaternion kxCar::GetOrientation() const
{
    return m_body.GetOrientation();
}

kxVector3 kxCar::GetVelocity() const
{
    return m_body.GetLinearVelocity();
}

// Three wheels with a contact in the last 0.15 seconds are enough, so a single wheel over a kerb
// or a short bounce does not cut the drive. A wreck is never on the ground, which switches off
// grip, steering, braking and engine drive in OnUpdate.
bool kxCar::IsOnGround() const
{
    if (m_health == 0.0f)
        return false;
    int32_t touching = 0;
    for (const Wheel& wheel : m_wheels)
        touching += wheel.timeSinceContact <= 0.15f;
    return touching >= 3;
}

kxMatrix4 kxCar::BodyTransform() const
{
    // GetPosition first: the offset body reports its transform by the last reference point.
    const kxVector3 position = m_body.GetPosition();
    kxMatrix4 transform;
    MatrixFromQuaternionAndPosition(transform, m_body.GetOrientation(), position);
    return transform;
}

void kxCar::OnOrientation(kxOrientation& query)
{
    query.position = GetPosition();
    query.rotation = GetOrientation();
}

void kxCar::OnGetGeometry(kxGetGeometry& query)
{
    query.object = &m_box;
}

void kxCar::OnTargetMessage(kxTargetMessage& query)
{
    query.object = &m_box;
    query.position = GetPosition();
    query.rotation = GetOrientation();
    query.velocity = GetVelocity();
    query.health = m_health;
    query.maxHealth = m_maxHealth;
    query.radius = VectorLength(m_box.GetBoxSize());
    query.priority = m_targetPriority;
}

// --- Driver, owner and camera ---

kxGameDriver* kxCar::GetDriver()
{
    // Follows ids from the car to its player and from the player to the driver; a missing link
    // gives null. The type test is what makes the static_cast below valid.
    kxEntity* owner = FindEntityInScene(GetScene(), m_ownerPlayerId);
    if (!owner || owner->GetTypeId() != kxPlayer::TypeId)
        return nullptr;
    return dynamic_cast<kxDriver*>(FindEntityInScene(GetScene(), static_cast<kxPlayer*>(owner)->GetDriverId()));
}

void kxCar::OnAddListener(const kxEntityListener& request)
{
    // One entry per listener: a node that asks again must not hear the death twice.
    if (std::find(m_listeners.begin(), m_listeners.end(), request.listenerId) == m_listeners.end())
        m_listeners.push_back(request.listenerId);
}

void kxCar::OnDelListener(const kxEntityListener& request)
{
    // An id that is not in the list is ignored.
    auto found = std::find(m_listeners.begin(), m_listeners.end(), request.listenerId);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void kxCar::OnCamOrientation(kxCamOrientation& pose)
{
    pose.position = GetPosition();
    pose.orientation = GetOrientation();
    const kxMatrix4 rotation = RotationMatrix(pose.orientation);

    // Fast, the camera films along the path of travel; slow, along the heading.
    kxVector3 travel = -IntoFrame(GetVelocity(), rotation);
    // Driving ahead, the negated velocity points along +z, the same way as the heading used below.
    // In reverse it would point along -z, so it is flipped again and the camera does not swing
    // round to the other side of the car.
    if (m_gear == -1)
        travel = -travel;
    // About 141 units per second. Below it the direction of travel is too unsteady to follow, so
    // the car's own axis takes its place; this also keeps a zero vector away from Normalized.
    static const float kFollowTravelSpeed = std::sqrt(20000.0f);
    if (VectorLength(travel) < kFollowTravelSpeed)
        travel = kxVector3(0.0f, 0.0f, 1.0f);
    travel = travel.Normalized().Rotated(rotation);
    const kxVector3 heading = kxVector3(0.0f, 0.0f, 1.0f).Rotated(rotation);
    // Three parts travel and one part heading, so that in a slide the camera still turns a little
    // with the car.
    travel = LerpVector3(travel, heading, 0.25f).Normalized();
    kxVector3 up = kxVector3(0.0f, 1.0f, 0.0f).Rotated(rotation);
    // An overturned car has its up axis pointing down; taking the absolute height keeps the camera
    // from turning over with it.
    up.y = std::abs(up.y);
    kxMatrix4 frame;
    BasisFromDirection(travel, up, frame);
    pose.cameraFrame.FromMatrix(frame);

    // Mode 3 sits in the car. The position follows the full wheelie, but the view direction is
    // taken with half of it, so the picture tilts less than the body does.
    if (pose.mode == 3)
    {
        const kxMatrix4 seat = GetSeatTransform(true, true, false);
        pose.position = kxVector3(seat.m[3][0], seat.m[3][1], seat.m[3][2]);
        kxQuaternion seatRotation;
        seatRotation.FromMatrix(GetSeatTransform(true, true, true));
        pose.orientation = pose.cameraFrame = seatRotation;
    }
    // Comes after the mode 3 case because the local velocity is turned by the orientation finally
    // chosen.
    pose.velocity = m_smoothedLocalVelocity.Rotated(RotationMatrix(pose.orientation));
}

void kxCar::OnCamModeOverride(kxCamModeOverride& forced)
{
    // A wreck is looked at from outside in whatever mode was asked for, the mission camera
    // excepted.
    if (m_health == 0.0f && forced.mode != kxEntityCamera::kMissionMode)
        forced.mode = kxEntityCamera::kLookAtMode;
    // Whatever wrecked the car (a train, a falling block) is still there: the camera that stays
    // to look at the wreck is lifted clear of it.
    if (!m_wreckedByWorldObject)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    if (!camera)
        return;
    kxCamera& view = camera->GetCamera();
    kxVector3 position = view.GetPosition();
    // The camera is raised to the limit but never lowered to it.
    if (position.y < kWreckCameraHeight)
    {
        position.y = kWreckCameraHeight;
        view.SetPosition(position);
    }
}

void kxCar::OnCamMode(kxCamMode& setup)
{
    if (setup.mode < 0 || setup.mode > 3)
        return;
    // The stored setup overwrites the whole record, including the two fields the asking camera
    // filled in. They are saved first and put back, or the answer would lose its sender and mode.
    kxCamera* camera = setup.camera;
    const int32_t mode = setup.mode;
    setup = m_desc->cameraSetups[size_t(mode)];
    setup.camera = camera;
    setup.mode = mode;
}

// --- Controls ---

void kxCar::SetControls(float throttle, float brake, float steering, float handbrake)
{
    // Stored until the next OnUpdate, which also wakes a resting body when one of them calls for
    // it. A brake alone does not wake it.
    m_throttle = throttle;
    m_brake = brake;
    m_steering = steering;
    m_handbrake = handbrake;
}

void kxCar::SetHornButtons(bool horn, bool siren)
{
    if (m_horn)
        m_horn->OnButtons(horn, siren);
}

void kxCar::SetBoost(bool on)
{
    if (m_boostMeter)
        m_boostMeter->SetActive(on);
}

void kxCar::ResetControls()
{
    SetControls(0.0f, 0.0f, 0.0f, 0.0f);
    SetHornButtons(false, false);
    SetBoost(false);
}

bool kxCar::IsBoosting() const
{
    return m_boostMeter && m_boostMeter->IsBoosting();
}

float kxCar::GearRatio(int32_t gear) const
{
    const std::vector<float>& ratios = m_desc->numbers.gearRatios;
    // The table starts with reverse: gear -1 is entry 0, neutral entry 1 and first gear entry 2. A
    // gear outside the table gives 0 and so no drive.
    const int32_t index = gear + 1;
    return index >= 0 && index < int32_t(ratios.size()) ? ratios[size_t(index)] : 0.0f;
}

// --- Driving helpers ---

float kxCar::SteerSpeedFactor(const kxVector3& localVelocity) const
{
    const float speed = VectorLength(localVelocity);
    if (speed < 30.0f)
        return 1.0f;
    // Steering gets weaker with speed. With balanced pedals the factor is 1 at 30 units per
    // second, 0.6 at 167.5 and 0.15 at 305 and beyond; full throttle takes another 0.05 off. The
    // lower limit of 0.1 keeps some steering at any speed.
    const float e = Clamp((speed - 30.0f) / 275.0f, 0.0f, 1.0f);
    return Clamp(1.05f - 0.9f * e - 0.05f * m_pedalBalance, 0.1f, 1.0f);
}

float kxCar::EngineTorque(float rpm) const
{
    const std::vector<float>& torque = m_desc->numbers.torqueCurve;
    const int32_t n = int32_t(torque.size());
    if (n == 0)
        return 0.0f;
    // Curve points lie 500 rpm apart. At 1250 rpm i is 2 and f is 0.5, halfway between points 2
    // and 3. Past the end both indices are the last point and the torque stays level; negative
    // revolutions give the first point.
    const int32_t i = std::clamp(int32_t(rpm * 0.002f), 0, n - 1);
    const int32_t j = std::min(i + 1, n - 1);
    const float f = Clamp((rpm - 500.0f * float(i)) * 0.002f, 0.0f, 1.0f);
    const float a = torque[size_t(i)];
    const float b = torque[size_t(j)];
    return m_desc->numbers.torqueScale * (a + f * (b - a));
}

float kxCar::GearRpm(int32_t gear) const
{
    kxMatrix4 rotation = RotationMatrix(m_body.GetOrientation());
    const float ratio = GearRatio(gear);
    // Turns a wheel's radians per second into engine revolutions per minute. A wheel of radius 10
    // at speed 100 turns at 10 radians per second; with a gear ratio of 3 and a differential of 4
    // that is about 1146 rpm.
    const float toRpm = ratio * m_desc->numbers.differentialRatio * 60.0f / (2.0f * kPi);
    float sum = 0.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        const float radius = m_desc->wheelRadii[i];
        if (radius <= 0.0f)
            continue;
        // Wheel points are given from the reference point; the body turns about its centre of mass.
        const kxVector3 velocity = m_body.GetRelativePointVelocity(m_wheels[i].position - kCentreOfMass);
        const float z = IntoFrame(velocity, rotation).z;
        sum += -z / radius * toRpm;
    }
    // The sum is divided by four even when a wheel without a radius was skipped; such a wheel
    // counts as standing still.
    float rpm = sum * 0.25f;
    // First gear and reverse get at least 1000 rpm, so the car can pull away from rest. In higher
    // gears a car rolling against its gear gives a negative value, which OnUpdate takes as a
    // reason to brake fully.
    if (std::abs(gear) == 1 && rpm < 1000.0f)
        rpm = 1000.0f;
    return rpm;
}

int32_t kxCar::SelectAutoGear(float holdFactor) const
{
    // In the air the gear is held, since the wheels' speed over the ground says nothing about the
    // load.
    if (!IsOnGround())
        return m_gear;
    const kxVehicleNumbers& n = m_desc->numbers;
    const int32_t forwardGears = n.forwardGearCount;
    float best = -100000.0f;
    int32_t choice = 1;
    for (int32_t gear = 1; gear <= forwardGears; ++gear)
    {
        // Compares the gears by the torque that reaches the wheels at the present speed, not by
        // revolutions.
        float t = EngineTorque(GearRpm(gear)) * GearRatio(gear) * n.transmissionEfficiency * n.differentialRatio;
        // The gear in use gets a bonus against hunting between two gears: with a factor of 0.1
        // another gear must be a tenth better. The last gear but one gets none, so with five gears
        // the change from fourth to fifth comes as soon as fifth is equal.
        if (gear == m_gear && gear != forwardGears - 1)
            t *= 1.0f + holdFactor;
        // On a tie the higher gear wins, as the loop runs upwards.
        if (t >= best)
        {
            best = t;
            choice = gear;
        }
    }
    return choice;
}

float kxCar::AngleToPoint(const kxVector3& fromTarget) const
{
    // The vector runs from the target to the car, so a target straight ahead has a positive z
    // here. (5, 0, 5) gives about 0.785. For a target level with the car or behind it the result
    // is 1 with the sign of its side, which avoids dividing by zero.
    const kxVector3 l = IntoFrame(fromTarget, RotationMatrix(m_body.GetOrientation()));
    float angle;
    if (l.z > 0.0f)
        angle = std::atan(l.x / l.z);
    else
        angle = Sign(l.x);
    // Reverse turns the sign round, because the car then swings the other way for the same
    // steering; in neutral the result is 0.
    return angle * float(m_gear > 0 ? 1 : (m_gear < 0 ? -1 : 0));
}

float kxCar::SteerTowards(const kxVector3& fromTarget)
{
    // OnUpdate multiplies the wheel angle by the same speed factor when it turns the body, so the
    // wanted angle is divided by it here to arrive at the intended turn.
    float c = AngleToPoint(fromTarget) / m_steerSpeedFactor;
    if (m_bumpTimer > 0.0f && m_bumpSteeringLock)
        c = 0.0f;
    // At speed a tenth of the lock is held back. That also keeps the steering away from the last
    // part of its range, where OnUpdate's slide term grows steeply.
    const float limit = m_steerSpeedFactor < 0.5f ? 0.9f : 1.0f;
    m_steering = Clamp(c, -limit, limit);
    m_wheelSteerAngle = m_steering * m_desc->numbers.steeringAngle;
    // What the steering could not deliver: a wanted 1.5 against a limit of 1 returns 0.5, and a
    // point within reach returns 0. A driver can use it to tell that the turn is too tight.
    return std::abs(c) - std::abs(m_steering);
}

void kxCar::StandUpright()
{
    const kxMatrix4 rotation = RotationMatrix(m_body.GetOrientation());
    // Builds a level frame from the car's long axis, so the heading is kept while pitch and roll
    // are dropped. Clearing y before normalizing guards against a slope left over in the side
    // axis.
    kxVector3 right = kxVector3::AxisY.Cross(rotation.Row(2));
    right.y = 0.0f;
    right.Normalize();
    kxMatrix4 upright;
    upright.SetRow(0, right);
    upright.SetRow(1, kxVector3::AxisY);
    upright.SetRow(2, right.Cross(kxVector3::AxisY));
    kxQuaternion q;
    q.FromMatrix(upright);
    // The body reports the position of its reference point, which is offset from the centre of
    // mass, so turning it can move that point. Reading it before the turn and writing it back
    // after keeps the car in place.
    const kxVector3 position = m_body.GetPosition();
    m_body.SetOrientation(q);
    m_body.SetPosition(position);
    // Cleared so that the next tick does not stand the car up again, and the wheelie and lean
    // start from rest.
    m_upsideDownTime = 0.0f;
    m_boostLift = 0.0f;
    m_scooterLean = 0.0f;
}

// --- The per-tick update ---

void kxCar::OnUpdate(float dt)
{
    // Later steps divide by dt, in the deceleration and in the wheel spin.
    if (dt <= 0.0f)
        return;
    const kxVehicleNumbers& n = m_desc->numbers;
    // Kept for MarkSkid, which gets a contact but no tick length.
    m_tickLength = dt;

    PushOutOfWalls();
    KeepCentreOutOfWalls();
    // 1. A weapon out of ammunition is dropped.
    DropEmptyWeapon();
    // 2. Out of control: no throttle, a little brake, the body free.
    if (!m_uprightControl)
    {
        // Overwrites whatever was set through SetControls, and does so at every tick while the car
        // is out of control.
        m_throttle = 0.0f;
        m_brake = 0.25f;
        m_body.Enable();
    }
    // 3. Any control wakes the body.
    if (m_throttle != 0.0f || m_steering != 0.0f || m_handbrake != 0.0f || IsBoosting())
        m_body.Enable();
    // 4. A resting body meets only what moves.
    m_box.SetCategoryBits(kBoxCategory);
    m_box.SetCollideBits(m_body.IsEnabled() ? kBoxCollideEnabled : kBoxCollideDisabled);

    // 5. The slide frame: the body turned back about the up axis by the slide angle.
    const float slide = m_slideAngle;
    kxVector3 position = m_body.GetPosition();
    kxQuaternion qm = MultiplyQuaternions(RotationAboutUp(-slide), m_body.GetOrientation());
    const kxMatrix4 frame = RotationMatrix(qm);
    // lv, av, position and qm are working copies until step 20. Forces may be added to the body in
    // between, but a velocity set on it there would be overwritten by the write-back.
    kxVector3 lv = IntoFrame(m_body.GetLinearVelocity(), frame);
    kxVector3 av = m_body.GetAngularVelocity();

    // 6. Ground state.
    const bool onGround = IsOnGround();
    // A car on its roof has no wheel on the ground, so a recent chassis contact counts as well.
    // Step 36 relies on this.
    const bool nearGround = onGround || m_timeSinceChassisContact <= 0.05f;

    // 7. Lateral grip.
    if (onGround)
        lv.x = Lerp(lv.x * (1.0f - std::min(10.0f * dt, 1.0f)), lv.x - Clamp(lv.x, -25.0f, 25.0f) * 10.0f * dt,
                    m_handbrake);

    // 8. Deceleration pitch.
    const kxVector3 acceleration = (m_previousLocalVelocity - lv) * (1.0f / dt);
    // The difference is previous minus present, so losing forward speed gives a negative z.
    // Shedding 10 units per second within 0.05 seconds is -200, times 0.00025 is -0.05, the limit
    // on that side; speeding up tilts at most half as far.
    m_decelerationPitch = Lerp(m_decelerationPitch, Clamp(acceleration.z * 0.00025f, -0.05f, 0.025f), 10.0f * dt);
    m_previousLocalVelocity = lv;
    m_localAcceleration = acceleration;

    // 9. Boost is full throttle in any gear but reverse.
    if (IsBoosting() && m_gear >= 0)
        m_throttle = 1.0f;

    // 10. Steering target, speed factor, pedal balance.
    const float steerTarget = m_steering * n.steeringAngle;
    // Uses the pedal balance of the previous tick, as the new one is worked out two lines below.
    // The result is also stored, since steering, skidding and wheel drawing need it outside this
    // method.
    const float speedFactor = SteerSpeedFactor(lv);
    m_steerSpeedFactor = speedFactor;
    m_pedalBalance = Lerp(m_pedalBalance, m_throttle - m_brake, 3.0f * dt);

    // 11. Wheel steer angle.
    if (m_directSteering)
        m_wheelSteerAngle = steerTarget;
    else if (std::abs(m_wheelSteerAngle) < std::abs(steerTarget))
        m_wheelSteerAngle = Lerp(m_wheelSteerAngle, steerTarget, 5.0f * dt);
    else
        m_wheelSteerAngle = Lerp(m_wheelSteerAngle, steerTarget, 15.0f * dt);
    // The angle used for the rest of the tick. It grows at a rate of 5 and returns at 15, so the
    // wheels straighten three times as fast as they turn in, unless direct steering skips the
    // smoothing.
    const float w = m_wheelSteerAngle;

    // 12. Slide angle.
    if (onGround)
    {
        // The twelfth power keeps the slide for the end of the steering range: at half lock u is
        // about 0.0002, at nine tenths about 0.28, at full lock 1.
        float u = n.steeringAngle != 0.0f ? std::pow(Clamp(std::abs(w) / n.steeringAngle, 0.0f, 1.0f), 12.0f) : 0.0f;
        // A factor above 0.5 means a slow car, which slides with the handbrake alone.
        if (speedFactor > 0.5f)
            u *= Clamp(m_handbrake, 0.0f, 1.0f);
        // A recent bump suppresses the slide: with 0.5 seconds or more left on the timer there is
        // none, with 0.25 left it is halved.
        u *= 1.0f - Clamp(2.0f * m_bumpTimer, 0.0f, 1.0f);
        // With the handbrake on, a slide feeds itself, as the target is twice the present angle,
        // held within the steering angle. Without it the second term vanishes and the slide
        // depends on the steering.
        const float target = u * w + Clamp(2.0f * slide, -n.steeringAngle, n.steeringAngle) * m_handbrake;
        float rate = 5.0f * dt;
        // Coming out of a slide to the same side runs at 10 * dt without the handbrake and at a
        // tenth of that with it fully on, so the handbrake holds a slide longer.
        if (std::abs(slide) > std::abs(target) && Sign(slide) == Sign(target))
            rate = Lerp(1.0f, 0.1f, m_handbrake) * 10.0f * dt;
        m_slideAngle = Lerp(slide, target, rate);
    }

    // 13. Steering roll.
    m_steeringRoll = Lerp(m_steeringRoll, 0.1f * steerTarget * std::pow(1.0f - speedFactor, 0.4f), 2.0f * dt);

    // 14. The body turns about its rear axle.
    if (onGround)
    {
        // The front axle moves along the steered direction and the rear axle straight ahead; the
        // line between their new places is the new heading. With the wheels straight both move
        // alike and nothing turns, and a car at rest does not turn either. The speed factor
        // shrinks the angle for a fast car.
        const kxVector3 step = lv * dt;
        const kxVector3 front = m_desc->frontAxle + step.Rotated(RotationMatrix(RotationAboutUp(speedFactor * w)));
        const kxVector3 rear = m_desc->rearAxle + step;
        kxVector3 h = rear - front;
        h.Normalize();
        kxMatrix4 heading;
        heading.SetRow(0, kxVector3::AxisY.Cross(h));
        heading.SetRow(1, kxVector3::AxisY);
        heading.SetRow(2, h);
        kxQuaternion turn;
        turn.FromMatrix(heading);
        // Adding the rear axle's offset under the old rotation and taking it off under the new one
        // leaves the axle where it was. Without this pair the car would spin about its reference
        // point.
        position += m_desc->rearAxle.Rotated(RotationMatrix(qm));
        qm = MultiplyQuaternions(turn, qm);
        position -= m_desc->rearAxle.Rotated(RotationMatrix(qm));
    }

    // 15. Engine revolutions.
    if (m_gear != 0 && onGround)
    {
        // The target follows the wheels at once and the audible value lags behind it. TestSkidding
        // reads a gap of more than 1000 between the two as wheel spin.
        m_rpmTarget = GearRpm(m_gear);
        m_rpm = Lerp(m_rpm, m_rpmTarget, 3.0f * dt);
    }
    else
    {
        // With no load from the road the throttle alone moves the engine. In neutral it gains up
        // to 6000 rpm a second and loses 4000; in gear but off the ground it is 2000 either way.
        const float change = m_gear == 0 ? Lerp(-2.0f, 3.0f, m_throttle) : Lerp(-1.0f, 1.0f, m_throttle);
        // The end of the torque curve is the limit: 14 points give 7000 rpm. The floor of 1000
        // keeps the clamp's range valid for a very short curve.
        const float top = std::max(1000.0f, 500.0f * float(n.torqueCurve.size()));
        m_rpmTarget = Clamp(m_rpm + change * 2000.0f * dt, 1000.0f, top);
        m_rpm = m_rpmTarget;
    }

    // 16. Braking.
    kxVector3 relativeForce;
    if (onGround)
    {
        // A negative target means the car rolls against its gear, so it brakes fully until the
        // directions agree.
        const float b = m_rpmTarget < 0.0f ? 1.0f : m_brake;
        // Adds up what slows the car: hard steering at speed, the brake, an eighth for a released
        // throttle and an eighth for the handbrake, at most 1 together. Coasting straight ahead
        // therefore brakes with 0.125.
        const float k = std::min(1.0f, (1.0f - speedFactor) * std::abs(steerTarget) * 0.5f + b +
                                           (1.0f - m_throttle) * 0.125f + m_handbrake * 0.125f);
        // Above 10 units per second braking is a force against the travel. Near rest a force could
        // push the car past zero and make it rock, so the speed itself is drawn towards 0 instead.
        if (std::abs(lv.z) > 10.0f)
            relativeForce.z = Sign(lv.z) * n.brakePower * k * -kBrakeForce;
        else
            lv.z = Lerp(lv.z, 0.0f, k);
        m_body.AddRelativeForce(relativeForce);
    }

    // 17. Rolling and air drag.
    const float roll = onGround ? -lv.z * n.rollFriction : 0.0f;
    // Multiplying the velocity by its own length makes air drag grow with the square of the speed,
    // while rolling friction grows in proportion to it and acts on the ground alone.
    kxVector3 drag = lv * (-n.aeroFriction * VectorLength(lv));
    drag.z += roll;
    m_body.AddRelativeForce(drag);

    // 18. Spin damping.
    av = av - av * (n.rotationalFriction * dt);
    av = {Clamp(av.x, -8.0f, 8.0f), Clamp(av.y, -8.0f, 8.0f), Clamp(av.z, -8.0f, 8.0f)};

    // 19. Engine drive, through each of the four wheels.
    const float boostFactor = IsBoosting() ? (m_boostMeter->GetBoostFactor() - 1.0f) * 0.5f + 1.0f : 1.0f;
    if (onGround && m_throttle != 0.0f)
    {
        // The boost factor used here has half of the meter's gain: a meter factor of 2 multiplies
        // the drive by 1.5. Torque comes from the target revolutions, so the lag of m_rpm affects
        // sound and skidding but not acceleration.
        const float drive = boostFactor * m_throttle * GearRatio(m_gear) * n.transmissionEfficiency *
                            n.differentialRatio * EngineTorque(m_rpmTarget) * 35.0f;
        for (size_t i = 0; i < 4; ++i)
        {
            // The force acts along the slide frame's forward axis, not the body's, so a sliding
            // car is pushed along its path. Wheels without a radius add nothing.
            const float radius = m_desc->wheelRadii[i];
            if (radius > 0.0f)
                m_body.AddForce(frame.Row(2) * (-drive / radius));
        }
    }

    // 20. Write-back; an upright car never rolls.
    m_body.SetLinearVelocity(lv.Rotated(frame));
    m_body.SetAngularVelocity(av);
    // The slide is put back with the angle the tick began with; the new one from step 12 shows
    // first in the next tick's slide frame.
    qm = MultiplyQuaternions(RotationAboutUp(slide), qm);
    if (m_uprightControl)
    {
        kxMatrix4 basis;
        BasisFromDirectionWorldUp(RotationMatrix(qm).Row(2), basis);
        kxQuaternion upright;
        upright.FromMatrix(basis);
        m_body.SetOrientation(upright);
    }
    // Set after the orientation, for the same reason as in StandUpright: the offset body's
    // reference point can move when it turns.
    m_body.SetPosition(position);

    // 21. Suspension relaxation.
    for (Wheel& wheel : m_wheels)
        wheel.suspensionOffset = std::max(wheel.suspensionOffset - 5.0f * dt, wheel.restOffset);

    // 22. Damage parts swing and fall.
    MoveDamageParts(dt);

    // 23. Wheels.
    UpdateWheels(dt, onGround, boostFactor);

    // 24. The hit mesh follows the body.
    m_hitMesh.SetPosition(m_body.GetPosition());
    m_hitMesh.SetOrientation(m_body.GetOrientation());

    // 25. Speed trails.
    UpdateSpeedTrails(VectorLength(lv));

    // 26. Timers.
    for (Wheel& wheel : m_wheels)
        wheel.timeSinceContact += dt;
    m_timeSinceChassisContact += dt;
    m_crashSoundPause -= dt;
    m_bumpTimer -= dt;

    // 27. Crash sound.
    PlayCrashSound();
    m_sparkPause -= dt;

    // 28. Skidding and its smoke.
    const float speed = VectorLength(m_body.GetLinearVelocity());
    // Judges by the steering asked for, while the skid marks and the skid sound use the wheel
    // angle reached so far, so the smoke can start a little earlier.
    m_skidding = TestSkidding(steerTarget, speed);
    EmitSkidSmoke(dt);

    // 29. Two-wheeler lift and lean.
    if (IsTwoWheeler())
    {
        if (IsBoosting() && m_uprightControl)
            m_boostLift = Lerp(m_boostLift, 1.0f, dt);
        else
            m_boostLift = std::max(0.0f, m_boostLift - dt * (2.0f / 3.0f));
        // The share of full lock with its sign; a vehicle without a steering angle does not lean.
        // The next line scales it by speed, with the full lean from 100 units per second and half
        // of it at 50.
        const float lean = n.steeringAngle != 0.0f ? Clamp(steerTarget / n.steeringAngle, -1.0f, 1.0f) : 0.0f;
        m_scooterLean = m_uprightControl ? Lerp(m_scooterLean, std::min(1.0f, 0.01f * speed) * lean, 2.0f * dt) : 0.0f;
    }

    // 30.-33. Hard hits, the camera's field of view, light sprites, checkpoint time.
    CheckHardHits(dt);
    PushCameraFieldOfView(dt, speed);
    UpdateLightSprites(dt);
    CountCheckpointTime(dt);
    m_topForwardSpeed = std::max(m_topForwardSpeed, std::abs(lv.z));

    // 34. Smoothed local velocity: slow to rise, quick to fall.
    const float smoothing = VectorLength(m_smoothedLocalVelocity) < VectorLength(lv) ? 0.25f * dt : 2.0f * dt;
    m_smoothedLocalVelocity = LerpVector3(m_smoothedLocalVelocity, lv, smoothing);

    // 35. Boost meter.
    if (m_boostMeter)
        m_boostMeter->Update(dt);

    // 36. Upside down: lying still on the roof counts four times as fast.
    const kxVector3 up = RotationMatrix(m_body.GetOrientation()).Row(1);
    // An up axis under 0.1 means the car is on its side or roof. The limit of 5 is reached after 5
    // seconds in the air or sliding fast, and after 1.25 when it lies nearly still.
    if (up.y < 0.1f)
        m_upsideDownTime += nearGround && speed < 100.0f ? 4.0f * dt : dt;
    else
        m_upsideDownTime = 0.0f;
    // A wreck stays as it fell, and so does a car that is out of control.
    if (m_upsideDownTime > 5.0f && m_uprightControl && m_health != 0.0f)
        StandUpright();

    // 37. Sounds.
    UpdateSounds(dt, onGround);

    // 38.-40. Damage parts and projector placement, the viewpoint, network snapshots.
    PlaceDamageParts();
    PlaceHeadlightProjector();
    UpdateViewpoint();
    SendSnapshots(dt);
}

void kxCar::DropEmptyWeapon()
{
    // Removal goes through SetWeapon, so the weapon is detached and a host tells its clients.
    if (m_weapon && m_weapon->GetAmmoFraction() == 0.0f)
        SetWeapon(nullptr);
}

void kxCar::UpdateWheels(float dt, bool onGround, float boostFactor)
{
    const kxVehicleNumbers& n = m_desc->numbers;
    const kxMatrix4 body = BodyTransform();
    const kxVector3 forward = -body.Row(2);
    for (size_t i = 0; i < 4; ++i)
    {
        Wheel& wheel = m_wheels[i];
        const float radius = m_desc->wheelRadii[i] > 0.0f ? m_desc->wheelRadii[i] : 1.0f;
        const kxVector3 local = wheel.position + kxVector3(0.0f, wheel.suspensionOffset, 0.0f);
        const kxVector3 world = local.Transform(body);
        float angleStep;
        if (onGround)
        {
            // On the ground the wheel turns by the distance its centre really covered: 5 units in
            // 0.05 seconds at radius 10 is 10 radians per second. A car pushed backwards turns its
            // wheels backwards.
            wheel.spinRate = (world - wheel.previousWorldPosition).Dot(forward) / dt / radius;
            angleStep = wheel.spinRate * dt;
        }
        else
        {
            // Off the ground the engine alone spins the wheel, approached over about three
            // seconds. The value is a torque, not a speed, so the drawn step is scaled down by 30.
            const float free = n.differentialRatio / radius * GearRatio(m_gear) * n.transmissionEfficiency *
                               m_throttle * boostFactor * EngineTorque(m_rpmTarget);
            wheel.spinRate = Lerp(wheel.spinRate, free, dt / 3.0f);
            angleStep = wheel.spinRate * dt * (1.0f / 30.0f);
        }
        wheel.rotationAngle -= angleStep;
        // Stored in the air too; otherwise the first tick after landing would count the whole jump
        // as one step of rolling.
        wheel.previousWorldPosition = world;
        // Moves the ground probe with the suspension, so contacts are looked for where the wheel
        // now stands.
        wheel.probe.SetGeomOffset(local - kCentreOfMass);
    }
}

bool kxCar::TestSkidding(float steerAngle, float speed) const
{
    // Any one cause is enough: steering hard at speed, braking, the handbrake, driving through a
    // slide, or wheels spinning against the engine. At speed 250 half a brake gives 125 and skids;
    // at 150 it gives 75 and does not.
    return std::abs(steerAngle) * (1.0f - m_steerSpeedFactor) > 0.25f || speed * m_brake > 100.0f ||
           speed * m_handbrake > 100.0f || std::abs(m_slideAngle) * m_throttle > 0.5f ||
           std::abs(m_rpmTarget - m_rpm) > 1000.0f;
}

void kxCar::UpdateSounds(float dt, bool onGround)
{
    if (!m_engine1 && !m_engine2 && !m_skid)
        return;
    const kxVehicleNumbers& n = m_desc->numbers;
    const kxVector3 position = GetPosition();
    for (kxSoundChannel* sound : {m_engine1.get(), m_engine2.get(), m_gearSound.get(), m_skid.get()})
    {
        if (sound)
            sound->SetPosition(position);
    }
    // Descriptions without engine sound values keep the pitch at its base.
    const float pitch1 = n.engine1PitchRpm != 0.0f ? m_rpm / n.engine1PitchRpm : 0.0f;
    const float pitch2 = n.engine2PitchRpm != 0.0f ? m_rpm / n.engine2PitchRpm : 0.0f;
    if (m_engine1)
        m_engine1->SetPitch(pitch1 + m_boostLift + 1.0f);
    if (m_engine2)
        m_engine2->SetPitch(pitch2 + m_boostLift + 1.0f);
    // A wreck keeps its channels running but silent; they were already moved above, so their place
    // stays right.
    if (m_health == 0.0f)
    {
        for (kxSoundChannel* sound : {m_engine1.get(), m_engine2.get(), m_skid.get()})
        {
            if (sound)
                sound->SetVolume(0.0f);
        }
        return;
    }
    const float span = n.engine2MaxRpm - n.engine2MinRpm;
    // Fades from the first engine sound to the second. With a range of 2000 to 6000 rpm and
    // volumes 0 to 1, 3000 rpm gives 0.25 for the second and 0.75 for the first. A description
    // with an empty range stays at the lower volume.
    const float x = span != 0.0f ? (m_rpm - n.engine2MinRpm) / span : 0.0f;
    const float mix = Lerp(n.engine2MinVolume, n.engine2MaxVolume, x);
    // An open throttle carries further: from 10 and 250 units when released to 100 and 500 when
    // fully open. The ranges glide there, so pressing the pedal does not make the sound jump.
    const float nearTarget = float(LerpInt(10, 100, m_throttle));
    const float farTarget = float(LerpInt(250, 500, m_throttle));
    for (auto& [sound, volume] : {std::pair{m_engine1.get(), 1.0f - mix}, std::pair{m_engine2.get(), mix}})
    {
        if (!sound)
            continue;
        sound->SetVolume(volume);
        float nearRange = 0.0f, farRange = 0.0f;
        sound->GetRange(nearRange, farRange);
        sound->SetRange(Lerp(nearRange, nearTarget, 2.0f * dt), Lerp(farRange, farTarget, 2.0f * dt));
    }
    if (m_skid)
    {
        const float speed = VectorLength(GetVelocity());
        const float target = onGround && TestSkidding(m_wheelSteerAngle, speed) ? 1.0f : 0.0f;
        // Wheel spin switches the skid sound at once, while other skids fade in and out.
        const bool wheelSpin = std::abs(m_rpmTarget - m_rpm) > 1000.0f;
        m_skid->SetVolume(wheelSpin ? target : Lerp(m_skid->GetVolume(), target, 5.0f * dt));
    }
}

// --- Drawing ---

kxStaticMeshInstance* kxCar::ChooseModel() const
{
    if (m_health == 0.0f)
        return m_wreck.get();
    // Above three quarters of full health, or without a second model, the first chassis is used.
    // With a maximum of 100, health 76 shows the intact model and 75 the damaged one.
    if (m_health > 0.75f * m_maxHealth || m_chassis.size() < 2)
        return m_chassis.empty() ? nullptr : m_chassis[0].get();
    return m_chassis[1].get();
}

void kxCar::TagChassisParts(size_t model)
{
    // Done once for each model: a filled list is left alone, which saves comparing node names at
    // every drawing. The list has one entry per node in node order, and OnRender depends on that
    // match.
    std::vector<int32_t>& tags = m_chassisTags[model];
    if (!tags.empty())
        return;
    for (const MeshNode& node : m_chassis[model]->GetNodes())
    {
        const kxString upper = node.name.Upper();
        int32_t tag = 0;
        for (int32_t wheel = 1; wheel <= 4; ++wheel)
        {
            if (upper == FormatWide("WHEEL_%d", wheel))
                tag = wheel;
            // The low 16 bits still hold the wheel number, so OnRender turns a fake wheel like the
            // real one while the high bit tells them apart.
            if (upper == FormatWide("FAKEWHEEL_%d", wheel))
                tag = wheel | 0x10000;
        }
        if (tag == 0 && upper.StartsWith(kxString("DAMAGE_DOOR")))
            tag = 5;
        else if (tag == 0 && upper.StartsWith(kxString("DAMAGE_")))
            tag = 6;
        tags.push_back(tag);
    }
    // A model without nodes is tagged once too.
    if (tags.empty())
        tags.push_back(0);
}

void kxCar::OnRender(const kxRenderPass& pass)
{
    // Comes before the model tests, so the tag does not depend on a model being drawn in this
    // pass.
    DrawNameTag(pass);
    kxStaticMeshInstance* model = ChooseModel();
    if (!model || (model->GetPassMask(pass.style) & pass.passBit) == 0)
        return;
    const int32_t fader = model->GetShaderVariable(kxString("BoostFader"), 0, false);
    model->SetFloat(fader, m_boostMeter ? m_boostMeter->GetFader() : 0.0f);

    for (size_t i = 0; i < m_chassis.size(); ++i)
    {
        // Looks for the chosen model among the chassis models; the wreck is not in that list, so
        // its nodes are not turned.
        if (m_chassis[i].get() != model)
            continue;
        TagChassisParts(i);
        std::vector<MeshNode>& nodes = model->GetNodes();
        const std::vector<int32_t>& tags = m_chassisTags[i];
        for (size_t node = 0; node < nodes.size() && node < tags.size(); ++node)
        {
            const int32_t wheel = tags[node] & 0xFFFF;
            if (wheel < 1 || wheel > 4)
                continue;
            nodes[node].rotation.FromMatrix(GetWheelTransform(wheel - 1, true));
        }
    }
    // Runs when damage moves the car to another model. It has to follow the loop above, which
    // makes sure that the new model's tags exist before they are handed on.
    if (model != m_currentChassis)
    {
        // The wreck and untagged models have no doors or panels.
        const auto chassis = std::find_if(m_chassis.begin(), m_chassis.end(),
                                          [model](const auto& instance) { return instance.get() == model; });
        RebuildDamageParts(model,
                           chassis != m_chassis.end() ? &m_chassisTags[size_t(chassis - m_chassis.begin())] : nullptr);
        m_currentChassis = model;
    }
    model->DrawAt(GetSeatTransform(true, true, false), pass.pass, pass.style);
}

kxMatrix4 kxCar::GetSeatTransform(bool uprightOnGround, bool applyLean, bool halfWheelie) const
{
    kxMatrix4 seat = BodyTransform();
    if (uprightOnGround && IsOnGround())
    {
        kxVector3 up = seat.Row(1);
        // Within about eight degrees of level the car is drawn exactly upright, which hides small
        // tilts of the body on flat road.
        if (up.y > 0.99f)
            up = kxVector3::AxisY;
        BasisFromDirection(seat.Row(2), up, seat);
    }
    if (applyLean)
    {
        // The rotation is multiplied in front of the seat, so it turns about the car's own axes
        // and not the world's.
        auto preRotate = [&](const kxVector3& axis, float angle) {
            kxMatrix4 rotation;
            MatrixFromAxisAngleTranslation(rotation, axis, angle, kxVector3::Zero);
            seat = rotation.Multiplied(seat);
        };
        preRotate(kxVector3::AxisX, m_decelerationPitch);
        preRotate(kxVector3::AxisZ, m_steeringRoll);
        const kxVector3 rear = m_desc->rearAxle;
        // Shifts the pivot to the rear axle, so the front rises while the rear wheel stays down;
        // the opposite shift below restores the origin. The square root makes a wheelie rise
        // quickly at first: a lift of 0.25 already gives 0.5 radians, or 0.25 when halved.
        MatrixPreTranslate(seat, rear);
        const float wheelie = std::sqrt(std::max(0.0f, m_boostLift)) * (halfWheelie ? 0.5f : 1.0f);
        preRotate(kxVector3::AxisX, wheelie);
        MatrixPreTranslate(seat, -rear);
        // The lean is squared with its sign kept, so small leans hardly show: 0.5 gives about 0.19
        // radians and 1 gives 0.75.
        preRotate(kxVector3::AxisZ, m_scooterLean * std::abs(m_scooterLean) * 0.75f);
    }
    return seat;
}

kxMatrix4 kxCar::GetWheelTransform(int32_t wheel, bool local, const kxMatrix4& parent) const
{
    // An index out of range is held to the first or last wheel.
    const Wheel& w = m_wheels[size_t(std::clamp(wheel, 0, 3))];
    kxMatrix4 m;
    // The local form is for the model's nodes and includes the rolling angle; the other form
    // leaves it out and is placed by parent.
    if (local)
        MatrixPostRotateAxis(m, kxVector3::AxisX, w.rotationAngle);
    // The first two wheels steer. The drawn angle lies midway between the full one and the one
    // weakened by speed: 0.6 with a factor of 0.5 is drawn at 0.45.
    if (wheel < 2)
    {
        const float angle =
            local ? Lerp(m_wheelSteerAngle, m_steerSpeedFactor * m_wheelSteerAngle, 0.5f) : m_wheelSteerAngle;
        MatrixPostRotateAxis(m, kxVector3::AxisY, angle);
    }
    m.Translate(w.position + kxVector3(0.0f, w.suspensionOffset, 0.0f));
    if (!local)
        m = m.Multiplied(parent);
    else
    {
        // GetSeatTransform tilts the whole model by these two angles. Taking them off again here
        // leaves the wheels on the road while the body pitches and rolls above them.
        MatrixPostRotateAxis(m, kxVector3::AxisX, -m_decelerationPitch);
        MatrixPostRotateAxis(m, kxVector3::AxisZ, -m_steeringRoll);
    }
    return m;
}

// --- Effects ---

// TRAIL points draw speed trails above 400 units per second.
void kxCar::UpdateSpeedTrails(float speed)
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    if (speed <= 400.0f || !effects)
    {
        ReleaseSpeedTrails();
        return;
    }
    // Fades the trail in over the next 100 units per second: at 450 it has half strength and from
    // 500 on the full one.
    const float strength = Clamp((speed - 400.0f) * 0.01f, 0.0f, 1.0f);
    const kxMatrix4 seat = GetSeatTransform(true, true, false);
    kxVector3 axis = seat.Row(2);
    axis.Normalize();
    for (size_t i = 0; i < m_speedTrails.size(); ++i)
    {
        // Taken from the pool at the first fast tick and kept until the car slows down or leaves
        // the scene.
        if (!m_speedTrails[i])
            m_speedTrails[i] = effects->GetSpeedTrailPool().Create();
        m_speedTrails[i]->AddPoint(m_desc->trailPoints[i].Transform(seat), axis, 2.0f, strength);
    }
}

void kxCar::ReleaseSpeedTrails()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    // The pool belongs to the shared effects. When they are gone there is nothing to return the
    // trail to, so the pointer is just dropped.
    for (kxSpeedTrail*& trail : m_speedTrails)
    {
        // A trail handed out again must start a tube of its own, not continue this one.
        if (trail && effects)
        {
            trail->Break();
            effects->GetSpeedTrailPool().Release(trail);
        }
        trail = nullptr;
    }
}

// Smoke of the smoke maker, 40 batches a second while skidding and visible.
void kxCar::EmitSkidSmoke(float dt)
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    if (!m_skidding || !m_visible || !effects)
    {
        // A reset to 0 lets the next skid smoke in its first tick.
        m_smokeAccumulator = 0.0f;
        return;
    }
    const kxMatrix4 body = BodyTransform();
    m_smokeAccumulator += dt;
    // Works off the time in steps of 0.025 and ends below zero, carrying the rest over. A first
    // tick of 0.06 seconds gives three batches and leaves -0.015; the next one gives two.
    while (m_smokeAccumulator >= 0.0f)
    {
        for (size_t i = 0; i < m_wheels.size(); ++i)
        {
            const Wheel& wheel = m_wheels[i];
            // A wheel must have touched within 0.05 seconds, stricter than IsOnGround, so a lifted
            // wheel stops smoking at once.
            if (wheel.timeSinceContact > 0.05f)
                continue;
            kxVector3 local = wheel.position + kxVector3(0.0f, wheel.suspensionOffset, 0.0f);
            if (IsTwoWheeler())
            {
                // The two wheels of a scooter, on its centre line; the front one lifted while boosting.
                if (i % 2 == 1 || (i == 0 && m_boostLift > 0.01f))
                    continue;
                local.x = 0.0f;
            }
            auto* smoke = static_cast<kxSmokeParticle*>(effects->GetSmokeMaker().AddParticle(kxAdd_Grow));
            smoke->position = local.Transform(body) +
                              kxVector3(RandomRange(-0.5f, 0.5f), RandomRange(0.0f, 1.0f), RandomRange(-0.5f, 0.5f));
            smoke->velocity = {RandomRange(-12.5f, 12.5f), RandomRange(0.0f, 1.0f) * 25.0f, RandomRange(-12.5f, 12.5f)};
            smoke->shaderIndex = kxParticleShader_Modulate;
            smoke->colour.a = 1.0f;
            smoke->growthRate = 1.0f;
            SetQuadSize(*smoke, 5.0f);
        }
        m_smokeAccumulator -= 0.025f;
    }
}

void kxCar::MarkSkid(Wheel& wheel, size_t index, const kxContact& contact)
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    if (!effects)
        return;
    const kxVector3 point = contact.position;
    const kxVector3 velocity = m_body.GetLinearVelocity();
    const float speed = VectorLength(velocity);
    if (IsTwoWheeler() && (index % 2 == 1 || (index == 0 && m_boostLift > 0.01f)))
        return;
    // Marks lie on the road under a car on its wheels: a wheel against a wall or a kerb's face,
    // or under a car that tumbles, would stand them up on end.
    if (!TestSkidding(m_wheelSteerAngle, speed) || !m_uprightControl || contact.normal.y < kSkidGroundNormal)
    {
        // The end of a skid gives the strip back to the pool. It is broken off first so that its
        // next user does not continue this mark.
        if (wheel.skidMarks)
        {
            wheel.skidMarks->Break();
            effects->GetSkidMarkPool().Release(wheel.skidMarks);
            wheel.skidMarks = nullptr;
        }
        return;
    }
    if (!wheel.skidMarks)
        wheel.skidMarks = effects->GetSkidMarkPool().Create();
    // A jump of more than 10 units between contacts, as after a hop, starts a new piece instead of
    // drawing a line across the gap.
    if (VectorLength(point - wheel.lastSkidPoint) > 10.0f)
        wheel.skidMarks->Break();
    // Updated at every skidding contact, before the timer can return, so the distance above is
    // from contact to contact. At 400 units per second and ticks of 0.02 that is 8, while the
    // points drawn lie some 40 apart.
    wheel.lastSkidPoint = point;
    wheel.skidTimer -= m_tickLength;
    if (wheel.skidTimer > 0.0f)
        return;
    wheel.skidTimer = 0.1f;
    // The mark runs along the car's centre line.
    const kxMatrix4 body = BodyTransform();
    // Into car space, where clearing x moves the point to the centre line, and back to the world
    // below.
    kxVector3 local = point.Transform(body.InverseRigid());
    local.x = 0.0f;
    // A standing car has no direction; the test avoids a division by zero.
    const kxVector3 direction = speed > 0.0f ? velocity * (1.0f / speed) : kxVector3::Zero;
    // On the road, the contact's normal above it: a lift that grows with the speed (a tenth of
    // it at the rear wheels) drew the marks of a fast car's braking metres up in the air.
    wheel.skidMarks->AddPoint(local.Transform(body) + contact.normal, contact.normal, direction, 0.0f);
}

void kxCar::ReleaseSkidMarks()
{
    // Same rule as for the speed trails: break, return to the pool if it still exists, and forget
    // the pointer in either case so that the strip is not returned twice.
    kxSharedEffects* effects = kxSharedEffects::Get();
    for (Wheel& wheel : m_wheels)
    {
        if (wheel.skidMarks && effects)
        {
            wheel.skidMarks->Break();
            effects->GetSkidMarkPool().Release(wheel.skidMarks);
        }
        wheel.skidMarks = nullptr;
    }
}
