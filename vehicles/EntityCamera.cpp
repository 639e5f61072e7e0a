#include "vehicles/EntityCamera.h"

#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/core/Format.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "render/Video.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCameraPi = 3.14159265f;
// How far past the camera the chase ray reaches, and how far short of a hit the camera stops.
constexpr float kRayReserve = 5.0f;
constexpr float kWallGap = 5.0f;
constexpr float kNoHit = 1e9f;
// The room round a followed car that the camera keeps out of, and above a car with a rider the
// rider's height.
constexpr float kCarClearance = 3.0f;
constexpr float kRiderHeight = 18.0f;
// How far round from straight behind its heading the chase camera may swing, seen from above:
// further, and the player can no longer tell where the car points.
constexpr float kMaxSwing = 25.0f * 3.14159265f / 180.0f;
// The share of half the field of view within which the chase camera keeps its target, clear of
// the picture's edge.
constexpr float kInViewShare = 0.7f;
// The room round the other vehicles that the camera keeps out of.
constexpr float kOtherCarClearance = 2.0f;

// The least share of the way, 0 to 1 (within 1/4096), at which the test holds; it holds at 1.
template <class Test>
float LeastShare(Test holds)
{
    float low = 0.0f, high = 1.0f;
    for (int step = 0; step < 12; ++step)
    {
        const float middle = 0.5f * (low + high);
        (holds(middle) ? high : low) = middle;
    }
    return high;
}

constexpr int32_t kKeyX = 45;
constexpr int32_t kKeyO = 24;
constexpr int32_t kKeyR = 19;

// Where a target gives no setup for the camera's mode (a car answers its four setups only, so a
// mission camera in mode 13 with a target gets none): a chase from behind and above the target,
// looking at it, that shows it from outside. The field of view is left as it is (a mission
// camera node sets it).
kxCamMode OutsideSetup(float fieldOfView)
{
    kxCamMode setup;
    setup.offset = {0.0f, 40.0f, 110.0f};
    setup.lookAt = {0.0f, 8.0f, 0.0f};
    setup.fieldOfView = fieldOfView;
    setup.showTarget = 1;
    setup.rigid = 0;
    setup.collide = 1;
    return setup;
}

kxQuaternion LookFrom(const kxVector3& direction)
{
    kxMatrix4 basis;
    BasisFromDirectionWorldUp(direction, basis);
    kxQuaternion q;
    q.FromMatrix(basis);
    return q;
}

kxVector3 Turned(const kxVector3& v, const kxQuaternion& frame)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, frame);
    return v.Rotated(m);
}
} // namespace

kxEntityCamera::kxEntityCamera(const kxCameraServices& services) : m_services(services), m_ray(1.0f)
{
    RegisterTypeName(kxCamOrientation_Type());
    RegisterTypeName(kxCamModeOverride_Type());
    RegisterTypeName(kxCamMode_Type());
    m_ray.SetRayParams(0, 0);
    m_ray.SetOwner(this);
    m_ownSetup.showTarget = 1;
    m_ownSetup.rigid = 1;
    SetFarPlane(kFarPlane);
}

kxEntityCamera::kxEntityCamera(const kxEntityCamera& other)
    : kxCamera(other), kxEntity(other), kxGameCamera(other), m_services(other.m_services), m_ray(1.0f),
      m_mode(other.m_mode), m_targetId(other.m_targetId), m_lag(other.m_lag), m_smoothedLookAt(other.m_smoothedLookAt),
      m_ownSetup(other.m_ownSetup), m_primary(other.m_primary), m_showTarget(other.m_showTarget),
      m_lookBack(other.m_lookBack), m_freePosition(other.m_freePosition), m_freeRotation(other.m_freeRotation),
      m_chasePosition(other.m_chasePosition)
{
    m_ray.SetRayParams(0, 0);
    m_ray.SetOwner(this);
}

kxEntityCamera::~kxEntityCamera()
{
    m_ray.SetOwner(nullptr);
}

void kxEntityCamera::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxUserInput_Type(), [](ThisClass& self) { self.OnUserInput(); });
    map.On(kxFinalUpdate_Type(), [](ThisClass& self, float dt) { self.OnFinalUpdate(dt); });
    map.On(kxContact_Type(), [](ThisClass& self, const kxContact& contact) { self.OnContact(contact); });
}

void kxEntityCamera::BindTarget(int32_t targetId)
{
    m_targetId = targetId;
    if (m_mode != kFreeMode)
        m_mode = 0;
}

void kxEntityCamera::OnFinalUpdate(float dt)
{
    if (m_primary && m_services.video)
        SetViewport(kxRect{0, 0, m_services.video->GetBackBufferWidth(), m_services.video->GetBackBufferHeight()});
    Follow(dt, false);
    KeepFreePose();
    if (m_primary && m_services.listener)
    {
        kxQuaternion heard = m_freeRotation;
        RotateQuaternionAboutY(heard, kCameraPi);
        m_services.listener->SetPosition(m_freePosition);
        m_services.listener->SetOrientation(heard);
    }
}

void kxEntityCamera::SnapToTarget()
{
    Follow(0.0f, true);
}

bool kxEntityCamera::Follow(float dt, bool snap)
{
    kxEntity* target = FindEntityInScene(GetScene(), m_targetId);
    if (!target)
        return false;
    kxCamOrientation pose;
    pose.mode = m_mode;
    if (!target->HandleMessage(kxCamOrientation_TypeId, &pose, int32_t(sizeof pose), 0))
        return false;

    kxCamModeOverride forced{m_mode};
    target->HandleMessage(kxCamModeOverride_TypeId, &forced, int32_t(sizeof forced), 0);
    const int32_t mode = forced.mode;

    // The game screen moves the map view and the free camera itself.
    if (mode == kFreeMode || mode == kDebugMode)
    {
        m_showTarget = 1;
        return true;
    }
    if (mode == kLookAtMode)
    {
        m_showTarget = 1;
        if (snap)
            return true;
        // A camera standing on its target has no way to look at it: it keeps its view.
        const kxVector3 away = GetPosition() - pose.position;
        if (VectorLengthSquared(away) > 1e-6f)
            SetOrientation(LookFrom(away.Normalized()).Conjugate());
        return true;
    }

    kxCamMode setup;
    setup.camera = this;
    setup.mode = mode;
    target->HandleMessage(kxCamMode_TypeId, &setup, int32_t(sizeof setup), 0);
    if (mode == kOwnSetupModeA || mode == kOwnSetupModeB)
        setup = m_ownSetup;
    else if (!(setup.fieldOfView > 0.0f)) // no setup for this mode: a camera sees nothing without one
        setup = OutsideSetup(GetFieldOfView());
    m_showTarget = setup.showTarget;
    if (m_lookBack)
    {
        setup.offset.z = -setup.offset.z;
        setup.lookAt.z = -setup.lookAt.z;
    }
    const kxVector3 desired = pose.position + Turned(setup.offset, pose.cameraFrame);
    kxQuaternion orientation;

    if (setup.rigid)
    {
        SetPosition(desired);
        m_chasePosition = desired;
        orientation = MultiplyQuaternions(pose.orientation, pose.viewRotation);
        if (m_lookBack)
            RotateQuaternionAboutY(orientation, kCameraPi);
    }
    else
    {
        if (snap)
        {
            m_smoothedLookAt = setup.lookAt;
            m_chasePosition = desired;
        }
        else
        {
            m_smoothedLookAt = LerpVector3(m_smoothedLookAt, setup.lookAt, 10.0f * dt);
            const kxVector3 led = desired + pose.velocity * (7.0f * dt);
            const kxVector3 remaining = led - m_chasePosition;
            m_lag = LerpVector3(m_lag, remaining, 7.0f * dt);
            // Never overshoot: the lag is at most what is left of the way.
            const float remainingLength = VectorLength(remaining);
            const float lagLength = VectorLength(m_lag);
            if (remainingLength < lagLength)
                m_lag = m_lag * (remainingLength / lagLength);
            m_chasePosition += m_lag * (10.0f * dt);
        }
        KeepBehindHeading(pose, setup.offset);
        SetPosition(m_chasePosition);
        const kxVector3 lookAtPoint = pose.position + Turned(m_smoothedLookAt, pose.cameraFrame);
        // The pull moves the drawn position only, so the chase keeps its own path.
        // The ray starts over the target itself, at the look-at point's height: the look-at
        // point lies ahead of a car, inside the wall it stands against.
        m_hitDistance = kNoHit;
        const kxVector3 rayStart = pose.position + Turned(kxVector3(0.0f, m_smoothedLookAt.y, 0.0f), pose.cameraFrame);
        if (setup.collide && VectorLengthSquared(GetPosition() - rayStart) > 0.0f)
        {
            TestCollision(rayStart, snap ? 0.0f : kRayReserve);
            KeepOutOfTargetCar(rayStart);
            KeepOutOfOtherCars();
        }
        // Wherever walls and cars put it, the camera looks the way the car points and keeps the
        // car itself in the picture.
        const kxVector3 aim = KeepTargetInView(rayStart, KeepHeadingInView(pose, lookAtPoint));
        const kxVector3 fromAim = GetPosition() - aim;
        if (VectorLengthSquared(fromAim) > 0.0f)
            orientation = MultiplyQuaternions(LookFrom(fromAim.Normalized()), pose.viewRotation);
        SetOrientation(orientation.Conjugate());
    }
    if (setup.rigid)
        SetOrientation(orientation.Conjugate());
    if (m_mode != kFreeMode)
        SetFieldOfView(snap ? setup.fieldOfView : Lerp(GetFieldOfView(), setup.fieldOfView, 10.0f * dt));
    return true;
}

void kxEntityCamera::TestCollision(const kxVector3& rayStart, float extra)
{
    if (!m_services.physics || !m_services.worldGeometry)
        return;
    const kxVector3 toCamera = GetPosition() - rayStart;
    m_ray.SetRay(rayStart, toCamera.Normalized());
    m_ray.SetRayLength(VectorLength(toCamera) + extra);
    kxPhysicsWorld::Touches(m_services.physics, &m_ray, m_services.worldGeometry);
    if (m_services.movableObjects)
        kxPhysicsWorld::Touches(m_services.physics, &m_ray, m_services.movableObjects);
}

void kxEntityCamera::OnContact(const kxContact& contact)
{
    // Pickups, water and the like are seen through.
    if (contact.otherObject && (contact.otherObject->GetFlags() & kxPhysicsObject::FlagNonSolid))
        return;
    const kxVector3 start = m_ray.GetPosition();
    const kxVector3 toHit = contact.position - start;
    const float hit = VectorLength(toHit);
    m_hitDistance = std::min(m_hitDistance, hit);
    if (VectorLength(GetPosition() - start) > hit)
    {
        // A hit nearer than the gap would put the camera behind the point it looks at, facing
        // away from its target: it stays half way there instead.
        const float kept = std::max(hit - kWallGap, hit * 0.5f);
        SetPosition(start + toHit * (hit > 0.0f ? kept / hit : 0.0f));
    }
}

void kxEntityCamera::KeepOutOfTargetCar(const kxVector3& rayStart)
{
    const kxCar* car = TargetCar();
    if (!car)
        return;
    // The camera in the car's frame, against its chassis box grown by the clearance.
    const kxMatrix4 rotation = [&] {
        kxMatrix4 m;
        MatrixFromQuaternion(m, car->GetOrientation());
        return m;
    }();
    const kxVector3 centre = car->GetPosition() + car->GetDesc()->boxCentre.Rotated(rotation);
    kxVector3 low = car->GetDesc()->boxHalfExtents * -1.0f - kxVector3(kCarClearance, kCarClearance, kCarClearance);
    kxVector3 high = car->GetDesc()->boxHalfExtents + kxVector3(kCarClearance, kCarClearance, kCarClearance);
    if (car->GetAttachedEntityId() != 0)
        high.y += kRiderHeight;
    const auto local = [&](const kxVector3& world) {
        const kxVector3 d = world - centre;
        return kxVector3(d.Dot(rotation.Row(0)), d.Dot(rotation.Row(1)), d.Dot(rotation.Row(2)));
    };
    const kxVector3 p = local(GetPosition());
    if (p.x <= low.x || p.x >= high.x || p.y <= low.y || p.y >= high.y || p.z <= low.z || p.z >= high.z)
        return;
    // Out along the ray's line, where the grown box ends.
    kxVector3 direction = GetPosition() - rayStart;
    if (VectorLengthSquared(direction) == 0.0f)
        direction = rotation.Row(1);
    direction.Normalize();
    const kxVector3 d = local(centre + direction);
    float exit = kNoHit;
    const float ps[3] = {p.x, p.y, p.z}, ds[3] = {d.x, d.y, d.z}, lows[3] = {low.x, low.y, low.z},
                highs[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (ds[axis] > 1e-6f)
            exit = std::min(exit, (highs[axis] - ps[axis]) / ds[axis]);
        else if (ds[axis] < -1e-6f)
            exit = std::min(exit, (lows[axis] - ps[axis]) / ds[axis]);
    }
    const kxVector3 outside = GetPosition() + direction * exit;
    if (exit < kNoHit && VectorLength(outside - rayStart) + kWallGap < m_hitDistance)
    {
        SetPosition(outside);
        return;
    }
    // A wall stands there: above the car (and its rider), looking down at it.
    SetPosition(centre + rotation.Row(1) * (high.y + kWallGap));
}

void kxEntityCamera::KeepBehindHeading(const kxCamOrientation& pose, const kxVector3& offset)
{
    if (!TargetCar())
        return;
    // Where the setup puts the camera in a frame turned only by the car's heading, and where the
    // chase has it, both seen from above.
    kxMatrix4 body;
    MatrixFromQuaternion(body, pose.orientation);
    const kxVector3 across(body.Row(0).x, 0.0f, body.Row(0).z), back(body.Row(2).x, 0.0f, body.Row(2).z);
    const kxVector3 goal = across * offset.x + back * offset.z;
    const kxVector3 chase = m_chasePosition - pose.position;
    const float goalAngle = std::atan2(goal.z, goal.x);
    const float chaseAngle = std::atan2(chase.z, chase.x);
    if (VectorLengthSquared(kxVector3(goal.x, 0.0f, goal.z)) < 1e-6f ||
        VectorLengthSquared(kxVector3(chase.x, 0.0f, chase.z)) < 1e-6f)
        return;
    float swing = chaseAngle - goalAngle;
    while (swing > kCameraPi)
        swing -= 2.0f * kCameraPi;
    while (swing < -kCameraPi)
        swing += 2.0f * kCameraPi;
    if (std::abs(swing) <= kMaxSwing)
        return;
    // Round the car, at the chase's own distance and height, to the edge of the swing allowed.
    const float kept = goalAngle + (swing > 0.0f ? kMaxSwing : -kMaxSwing);
    const float reach = std::sqrt(chase.x * chase.x + chase.z * chase.z);
    m_chasePosition = pose.position + kxVector3(std::cos(kept) * reach, chase.y, std::sin(kept) * reach);
}

kxVector3 kxEntityCamera::KeepHeadingInView(const kxCamOrientation& pose, const kxVector3& lookAt) const
{
    // Looking back, the view rightly points away from the heading.
    if (m_lookBack || !TargetCar())
        return lookAt;
    kxMatrix4 body;
    MatrixFromQuaternion(body, pose.orientation);
    const kxVector3 ahead(-body.Row(2).x, 0.0f, -body.Row(2).z);
    const float aheadLength = VectorLength(ahead);
    if (aheadLength < 1e-3f)
        return lookAt; // nose up or down: no heading to show
    const kxVector3 eye = GetPosition();
    const float cosLimit = std::cos(kMaxSwing);
    const auto withinLimit = [&](const kxVector3& point) {
        const kxVector3 look(point.x - eye.x, 0.0f, point.z - eye.z);
        const float length = VectorLength(look);
        return length < 1e-3f || look.Dot(ahead) >= cosLimit * length * aheadLength;
    };
    if (withinLimit(lookAt))
        return lookAt;
    // A car sliding sideways is filmed along its path, the look-at point off to one side of
    // its nose: that point turns round the car towards straight ahead, no further than needed.
    const kxVector3 offset = lookAt - pose.position;
    const float reach = std::sqrt(offset.x * offset.x + offset.z * offset.z);
    const float from = std::atan2(offset.z, offset.x);
    float turn = std::atan2(ahead.z, ahead.x) - from;
    while (turn > kCameraPi)
        turn -= 2.0f * kCameraPi;
    while (turn < -kCameraPi)
        turn += 2.0f * kCameraPi;
    const auto turned = [&](float part) {
        const float bearing = from + turn * part;
        return pose.position + kxVector3(std::cos(bearing) * reach, offset.y, std::sin(bearing) * reach);
    };
    return turned(LeastShare([&](float part) { return withinLimit(turned(part)); }));
}

kxVector3 kxEntityCamera::KeepTargetInView(const kxVector3& target, const kxVector3& lookAt) const
{
    const kxVector3 eye = GetPosition();
    const kxVector3 toTarget = target - eye;
    const float targetDistance = VectorLength(toTarget);
    if (targetDistance < 1e-3f)
        return lookAt;
    // The target within this angle of the middle of the view (the field of view is the height's).
    const float cosLimit = std::cos(0.5f * GetFieldOfView() * kInViewShare);
    const auto inView = [&](const kxVector3& point) {
        const kxVector3 look = point - eye;
        const float length = VectorLength(look);
        return length < 1e-3f || look.Dot(toTarget) >= cosLimit * length * targetDistance;
    };
    if (inView(lookAt))
        return lookAt;
    // Pulled in close by a wall, or lifted over the car, the camera looks less far ahead, down
    // towards the car, no further than it takes to see it.
    return LerpVector3(lookAt, target,
                       LeastShare([&](float part) { return inView(LerpVector3(lookAt, target, part)); }));
}

void kxEntityCamera::KeepOutOfOtherCars()
{
    kxScene* scene = GetScene();
    const kxCar* own = TargetCar();
    if (!scene)
        return;
    for (const auto& [id, entity] : scene->GetEntities())
    {
        const auto* car = dynamic_cast<const kxCar*>(entity);
        if (!car || car == own || !car->GetDesc())
            continue;
        const kxVehicleDesc& desc = *car->GetDesc();
        const kxVector3 half =
            desc.boxHalfExtents + kxVector3(kOtherCarClearance, kOtherCarClearance, kOtherCarClearance);
        // Far off: no need for its frame.
        if (VectorLength(GetPosition() - car->GetPosition()) > VectorLength(desc.boxCentre) + VectorLength(half))
            continue;
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car->GetOrientation());
        const kxVector3 centre = car->GetPosition() + desc.boxCentre.Rotated(rotation);
        const kxVector3 c = GetPosition() - centre;
        const float x = c.Dot(rotation.Row(0)), y = c.Dot(rotation.Row(1)), z = c.Dot(rotation.Row(2));
        if (std::abs(x) >= half.x || std::abs(y) >= half.y || std::abs(z) >= half.z)
            continue;
        // Up over its roof, where the camera still sees the car it follows.
        SetPosition(GetPosition() + rotation.Row(1) * (half.y - y));
    }
}

void kxEntityCamera::KeepFreePose()
{
    if (m_mode == kFreeMode)
    {
        SetPosition(m_freePosition);
        SetOrientation(m_freeRotation);
        m_chasePosition = m_freePosition;
        return;
    }
    m_freePosition = GetPosition();
    m_freeRotation = GetOrientation();
}

void kxEntityCamera::OnUserInput()
{
    if (!g_kxTestMode || !m_primary)
        return;
    kxInput* input = kxEngine::Get().GetInput();
    if (!input)
        return;
    // A tap shorter than a frame comes as a press and its release in one step: it counts too.
    if (input->WasDown(kKeyX))
        m_mode = kFreeMode;
    if (input->WasDown(kKeyO) && input->WasDown(kKeyR))
        m_mode = kDebugMode;
}

void kxEntityCamera::UpdateView()
{
    if (m_mode == kFreeMode)
    {
        SetPosition(m_freePosition);
        SetOrientation(m_freeRotation);
    }
    kxCamera::Update();
}

// --- The testers' camera setups ---

kxCar* kxEntityCamera::TargetCar() const
{
    kxEntity* target = FindEntityInScene(GetScene(), m_targetId);
    if (!target)
        return nullptr;
    if (target->GetTypeId() == kxPlayer::TypeId)
    {
        const kxPlayer* player = static_cast<kxPlayer*>(target);
        return player->IsInCar() ? player->FindCar() : nullptr;
    }
    return dynamic_cast<kxCar*>(target);
}

kxCamMode* kxEntityCamera::CurrentSetup()
{
    if (m_mode == kOwnSetupModeA || m_mode == kOwnSetupModeB)
        return &m_ownSetup;
    const kxCar* car = TargetCar();
    if (!car || m_mode < 0 || m_mode > 3)
        return nullptr;
    // The catalogue owns the descriptions; the testers edit its entry in place.
    for (const std::unique_ptr<kxVehicleDesc>& desc : GetVehicleCatalogue())
        if (desc.get() == car->GetDesc())
            return &desc->cameraSetups[size_t(m_mode)];
    return nullptr;
}

void kxEntityCamera::SetSetupViewCar(bool viewCar)
{
    if (kxCamMode* setup = CurrentSetup())
        setup->showTarget = viewCar ? 1 : 0;
}

void kxEntityCamera::SetSetupAttached(bool attached)
{
    if (kxCamMode* setup = CurrentSetup())
        setup->rigid = attached ? 1 : 0;
}

bool kxEntityCamera::GetSetupPose(kxCameraSetupPose& pose)
{
    const kxCamMode* setup = CurrentSetup();
    if (!setup)
        return false;
    pose.offset = setup->offset;
    pose.orientation = setup->orientation;
    pose.lookAt = setup->lookAt;
    pose.fieldOfView = setup->fieldOfView;
    return true;
}

void kxEntityCamera::SetSetupPose(const kxCameraSetupPose& pose)
{
    kxCamMode* setup = CurrentSetup();
    if (!setup)
        return;
    setup->offset = pose.offset;
    setup->orientation = pose.orientation;
    setup->lookAt = pose.lookAt;
    setup->fieldOfView = pose.fieldOfView;
}

void kxEntityCamera::SaveSetups()
{
    const kxCar* car = TargetCar();
    if (!car)
        return;
    const kxVehicleDesc& desc = *car->GetDesc();
    for (int32_t k = 1; k <= 4; ++k)
        SaveCameraFile(FormatWide("Vehicles\\%s\\%d.CAM", desc.name, k), desc.cameraSetups[size_t(k - 1)]);
}
