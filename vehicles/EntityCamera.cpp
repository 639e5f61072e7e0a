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

namespace
{
constexpr float kPi = 3.14159265f;
// How far past the camera the chase ray reaches, and how far short of a hit the camera stops.
constexpr float kRayReserve = 5.0f;
constexpr float kWallGap = 5.0f;

constexpr int32_t kKeyX = 45;
constexpr int32_t kKeyO = 24;
constexpr int32_t kKeyR = 19;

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
        RotateQuaternionAboutY(heard, kPi);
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
        const kxVector3 away = (GetPosition() - pose.position).Normalized();
        SetOrientation(LookFrom(away).Conjugate());
        return true;
    }

    kxCamMode setup;
    setup.camera = this;
    setup.mode = mode;
    target->HandleMessage(kxCamMode_TypeId, &setup, int32_t(sizeof setup), 0);
    if (mode == kOwnSetupModeA || mode == kOwnSetupModeB)
        setup = m_ownSetup;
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
            RotateQuaternionAboutY(orientation, kPi);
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
        SetPosition(m_chasePosition);
        const kxVector3 lookAtPoint = pose.position + Turned(m_smoothedLookAt, pose.cameraFrame);
        const kxVector3 fromLookAt = GetPosition() - lookAtPoint;
        orientation = MultiplyQuaternions(LookFrom(fromLookAt.Normalized()), pose.viewRotation);
        SetOrientation(orientation.Conjugate());
        // The pull moves the drawn position only, so the chase keeps its own path.
        if (setup.collide && VectorLengthSquared(fromLookAt) > 0.0f)
            TestCollision(lookAtPoint, snap ? 0.0f : kRayReserve);
    }
    if (setup.rigid)
        SetOrientation(orientation.Conjugate());
    if (m_mode != kFreeMode)
        SetFieldOfView(snap ? setup.fieldOfView : Lerp(GetFieldOfView(), setup.fieldOfView, 10.0f * dt));
    return true;
}

void kxEntityCamera::TestCollision(const kxVector3& lookAtPoint, float extra)
{
    if (!m_services.physics || !m_services.worldGeometry)
        return;
    const kxVector3 toCamera = GetPosition() - lookAtPoint;
    m_ray.SetRay(lookAtPoint, toCamera.Normalized());
    m_ray.SetRayLength(VectorLength(toCamera) + extra);
    kxPhysicsWorld::Touches(m_services.physics, &m_ray, m_services.worldGeometry);
}

void kxEntityCamera::OnContact(const kxContact& contact)
{
    const kxVector3 start = m_ray.GetPosition();
    const kxVector3 toHit = contact.position - start;
    if (VectorLength(GetPosition() - start) > VectorLength(toHit))
        SetPosition(contact.position - toHit.Normalized() * kWallGap);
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
    if (input->IsDown(kKeyX))
        m_mode = kFreeMode;
    if (input->IsDown(kKeyO) && input->IsDown(kKeyR))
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
