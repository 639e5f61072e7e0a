// The testers' camera keys of the game screen: the checkpoint jump, the placement of mission
// editor nodes, the camera-setup steering and editor, the free camera and the map view.
#include "world/game/GameScreen.h"

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "world/EntityQueries.h"
#include "world/WorldGeometry.h"
#include "world/WorldMessages.h"
#include "world/WorldObject.h"
#include "world/game/GameDebugFlags.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
// These two modes can be steered without the edit flag; modes below 10 need it.
constexpr int32_t kOwnSetupModeA = 10;
constexpr int32_t kOwnSetupModeB = 11;

// Radians per mouse unit.
constexpr float kSetupTurnRate = 0.0175f;
// A tenth of the normal rate for fine work: 100 mouse units turn 0.175 radians instead of 1.75.
constexpr float kEditTurnRate = 0.00175f;
// Same size as the setup rate but opposite in sign, so the same mouse motion gives the opposite
// angle.
constexpr float kFreeTurnRate = -0.0175f;
// A sixth of the free camera's rate, scaled further by the map's zoom where it is used.
constexpr float kMapTurnRate = -0.0029166667f;
// Units per second.
constexpr float kSetupEditSpeed = 10.0f;
constexpr float kSlowCameraSpeed = 75.0f;
// 25 times the slow speed, chosen while left shift is held.
constexpr float kFastCameraSpeed = 1875.0f;
// Field of view change, radians per second.
constexpr float kFieldOfViewRate = 0.5f;
// For the log lines only; the camera's field of view stays in radians.
constexpr float kRadiansToDegrees = 180.0f / 3.14159265f;

// The editor placement ray looks straight down from the camera.
constexpr float kPlacementRayLength = 50000.0f;
constexpr uint32_t kProbeCategory = 0x10;
constexpr uint32_t kStaticGeometry = 0x1;
constexpr uint32_t kRayFlags = 0x22;
// The ground probe reports its hit lifted off the surface by this much.
constexpr float kProbeLift = 1.6f;

const kxVector3 kPitchAxis(-1.0f, 0.0f, 0.0f);

kxMatrix4 RotationOf(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}

kxQuaternion QuaternionOf(const kxMatrix4& m)
{
    kxQuaternion q;
    q.FromMatrix(m);
    return q;
}

// W, S, A, D along the rotation's columns 2 and 0, keypad 1 and 0 up and down.
kxVector3 FlyingMove(kxInput& input, const kxMatrix4& rotation, float step)
{
    // The columns of a view rotation are the camera's axes in world space. With the identity, W
    // moves along -z and A along +x. Held keys add up, so W with A covers about 1.41 steps, and
    // opposite keys cancel.
    const kxVector3 side(rotation.m[0][0], rotation.m[1][0], rotation.m[2][0]);
    const kxVector3 back(rotation.m[0][2], rotation.m[1][2], rotation.m[2][2]);
    kxVector3 move;
    if (input.IsDown(kxDik::W))
        move -= back * step;
    if (input.IsDown(kxDik::S))
        move += back * step;
    if (input.IsDown(kxDik::A))
        move += side * step;
    if (input.IsDown(kxDik::D))
        move -= side * step;
    // Up and down follow the world's y axis, however the camera is tilted.
    if (input.IsDown(kxDik::Numpad1))
        move.y += step;
    if (input.IsDown(kxDik::Numpad0))
        move.y -= step;
    return move;
}

// Equals and minus stretch and shrink the far plane; true when it changed.
bool ChangeFarPlane(kxInput& input, kxCamera& camera, float dt)
{
    // The change is proportional to the distance: at 1000 and a dt of 0.02 the plane moves to 1020
    // or 980. Equals wins when both keys are held.
    const float far = camera.GetFarPlane();
    if (input.IsDown(kxDik::Equals))
    {
        camera.SetFarPlane(far * (1.0f + dt));
        return true;
    }
    if (input.IsDown(kxDik::Minus))
    {
        camera.SetFarPlane(far - far * dt);
        return true;
    }
    return false;
}
} // namespace

// Expects the rotation in the form the camera stores, not the conjugate used for objects in the
// world.
void kxGameCamera::SetFreePose(const kxVector3& position, const kxQuaternion& viewRotation)
{
    GetCamera().SetPosition(position);
    GetCamera().SetOrientation(viewRotation);
}

void kxGameScreen::JumpToFirstCheckpoint()
{
    kxScriptGame* game = m_currentGame;
    kxPlayerRecord* player = game ? game->GetPlayer() : nullptr;
    kxGameCar* car = player ? player->GetCar() : nullptr;
    if (!car)
        return;
    // An empty list leaves the car where it is and keeps front() from being called on nothing.
    const std::vector<int32_t> checkpoints = car->GetNextCheckpoints();
    if (checkpoints.empty())
        return;
    kxOrientation pose;
    // The front checkpoint's id goes in, and the pose that comes back is where the car is put
    // down.
    SendOrientation(m_scene.get(), checkpoints.front(), pose);
    car->PlaceAtRest(pose.position, pose.rotation);
}

// Sends the selected editor nodes a new pose: Backspace puts them on the ground below the camera,
// Equals at the camera itself. If both are down, the ground is tried.
void kxGameScreen::PlaceEditorNodes()
{
    kxInput& input = *m_engine.GetInput();
    kxScene* editorScene = m_services->GetEditorScene();
    kxGameCamera* gameCamera = GetGameCamera();
    // Read as held at any moment of the step: a tap shorter than a frame still places once.
    const bool ground = input.WasDown(kxDik::Back);
    if (!editorScene || !gameCamera || (!ground && !input.WasDown(kxDik::Equals)))
        return;

    const kxCamera& camera = gameCamera->GetCamera();
    kxTriggerSendOrientation pose;
    pose.position = camera.GetPosition();
    pose.orientation = camera.GetOrientation().Conjugate();
    pose.place = input.WasDown(kxDik::Insert) ? 1 : 0;
    // Without world geometry, or when the ray hits nothing, the pose stays at the camera.
    if (ground && m_world.GetGeometry())
    {
        kxLightCallback probe;
        kxPhysicsRay ray(kPlacementRayLength);
        ray.SetCategoryBits(kProbeCategory);
        ray.SetCollideBits(kStaticGeometry);
        ray.SetFlags(kRayFlags);
        ray.SetOwner(&probe);
        ray.SetRay(camera.GetPosition(), kxVector3(0.0f, -1.0f, 0.0f));
        kxPhysicsWorld::Touches(&m_world.GetPhysicsWorld(), &ray, m_world.GetGeometry());
        // The test is over, so the ray drops its pointer to the local probe.
        ray.SetOwner(nullptr);
        if (probe.hit)
        {
            // Standing on the ground, facing the way the camera looks.
            const kxMatrix4 look = RotationOf(pose.orientation);
            kxMatrix4 basis;
            BasisFromUp(look.Row(2), probe.normal, basis);
            // Takes the lift back out: a hit reported at y 11.6 over level ground gives 10.0.
            pose.position = probe.hitPoint - probe.normal * kProbeLift;
            pose.orientation = QuaternionOf(basis);
        }
    }
    RegisterTypeName(kxTriggerSendOrientation_Type());
    // Selected ids that the editor scene no longer finds are skipped.
    for (int32_t id : m_services->GetEditorSelection())
        if (kxEntity* node = editorScene->Find(id))
        {
            // A fresh copy for each node, because the handler gets a writable pointer and could
            // otherwise alter the pose for the next one.
            kxTriggerSendOrientation sent = pose;
            node->HandleMessage(kxTriggerSendOrientation_TypeId, &sent, sizeof(sent), 0);
        }
}

// Turns the current setup with the mouse. True means a setup pose was written back, even if the
// turn itself was rejected.
bool kxGameScreen::SteerCameraSetup()
{
    kxGameCamera* camera = GetGameCamera();
    kxInput* input = m_engine.GetInput();
    if (!camera || !input)
        return false;
    const int32_t mode = camera->GetMode();
    const bool ownSetup = mode == kOwnSetupModeA || mode == kOwnSetupModeB;
    const bool editing = GameDebugFlags().cameraEditMode;
    // Mode 3 is steered only while editing, modes 10 and 11 at any time, and mode 12 not at all.
    if (!(editing && mode < kOwnSetupModeA) && !ownSetup)
        return false;
    kxCameraSetupPose setup;
    if (!camera->GetSetupPose(setup))
        return false;

    const float* mouse = input->GetMouseMotion();
    const float rate = editing ? kEditTurnRate : kSetupTurnRate;
    // Kept so that a turn beyond the limits can be undone.
    const kxQuaternion old = setup.orientation;
    RotateQuaternionAboutAxis(setup.orientation, kxVector3::AxisY, mouse[0] * rate);
    QuaternionRotateAxisAngle(setup.orientation, kPitchAxis, mouse[1] * rate);
    if (ownSetup)
    {
        // The own setups never look past the vertical nor roll over.
        const kxMatrix4 turned = RotationOf(setup.orientation);
        // A negative y of the turned up axis means upside down; -0.1 on the z axis allows a dip of
        // about 5.7 degrees. The whole turn is dropped, yaw included, instead of being clamped to
        // the limit.
        if (kxVector3::AxisY.Rotated(turned).y < 0.0f || kxVector3::AxisZ.Rotated(turned).y < -0.1f)
            setup.orientation = old;
    }
    camera->SetSetupPose(setup);
    return true;
}

// Add narrows the view and Subtract widens it, by about 28.6 degrees per second. The result is
// returned so that EditCameraSetup can store it in the setup.
float kxGameScreen::ChangeFieldOfView(kxCamera& camera, float dt)
{
    kxInput& input = *m_engine.GetInput();
    if (input.IsDown(kxDik::Add))
    {
        camera.SetFieldOfView(camera.GetFieldOfView() - kFieldOfViewRate * dt);
        kxLog::Print("FOV = %.2f", camera.GetFieldOfView() * kRadiansToDegrees);
    }
    if (input.IsDown(kxDik::Subtract))
    {
        camera.SetFieldOfView(camera.GetFieldOfView() + kFieldOfViewRate * dt);
        kxLog::Print("FOV = %.2f", camera.GetFieldOfView() * kRadiansToDegrees);
    }
    return camera.GetFieldOfView();
}

void kxGameScreen::EditCameraSetup(float dt)
{
    kxGameCamera* camera = GetGameCamera();
    kxCameraSetupPose setup;
    if (!camera || !camera->GetSetupPose(setup))
        return;
    kxInput& input = *m_engine.GetInput();
    const bool shift = input.IsDown(kxDik::LeftShift) || input.IsDown(kxDik::RightShift);
    // Shift moves the point looked at, otherwise the offset moves. Both lie in the local pose, so
    // nothing takes effect before SetSetupPose.
    kxVector3& edited = shift ? setup.lookAt : setup.offset;
    // At a dt of 0.02 a held key moves the point by 0.2 units.
    const float step = kSetupEditSpeed * dt;
    struct Nudge
    {
        int32_t key;
        kxVector3 direction;
    };
    const Nudge nudges[] = {
        {kxDik::Numpad4, {-1.0f, 0.0f, 0.0f}}, {kxDik::Numpad6, {1.0f, 0.0f, 0.0f}},
        {kxDik::PageUp, {0.0f, 1.0f, 0.0f}},   {kxDik::PageDown, {0.0f, -1.0f, 0.0f}},
        {kxDik::Numpad8, {0.0f, 0.0f, 1.0f}},  {kxDik::Numpad2, {0.0f, 0.0f, -1.0f}},
    };
    for (const Nudge& nudge : nudges)
        if (input.IsDown(nudge.key))
            edited += nudge.direction * step;
    // The setup takes over the camera's field of view only while one of the keys is held; at other
    // times it keeps its own value.
    if (input.IsDown(kxDik::Add) || input.IsDown(kxDik::Subtract))
        setup.fieldOfView = ChangeFieldOfView(camera->GetCamera(), dt);
    camera->SetSetupPose(setup);
}

void kxGameScreen::MoveFreeCamera(float dt)
{
    kxGameCamera* gameCamera = GetGameCamera();
    if (!gameCamera || gameCamera->GetMode() != kFreeCameraMode)
        return;
    kxInput& input = *m_engine.GetInput();
    kxCamera& camera = gameCamera->GetCamera();
    const float* mouse = input.GetMouseMotion();
    kxQuaternion orientation = camera.GetOrientation();
    QuaternionPreRotateY(orientation, mouse[0] * kFreeTurnRate);
    RotateQuaternionAboutAxis(orientation, kPitchAxis, mouse[1] * kFreeTurnRate);
    const float speed = input.IsDown(kxDik::LeftShift) ? kFastCameraSpeed : kSlowCameraSpeed;
    // Uses the orientation already turned in this step, so the flight follows the new view without
    // a step of delay.
    const kxVector3 position = camera.GetPosition() + FlyingMove(input, RotationOf(orientation), speed * dt);
    ChangeFieldOfView(camera, dt);
    if (ChangeFarPlane(input, camera, dt))
        kxLog::Print("FarClipDist = %.2f", camera.GetFarPlane());
    gameCamera->SetFreePose(position, orientation);
}

// Flies an orthographic camera over the world. Its position, rotation and zoom live in m_mapCamera
// between calls, and the camera is rewritten from them at the end of each step.
void kxGameScreen::MoveMapCamera(float dt)
{
    kxGameCamera* gameCamera = GetGameCamera();
    if (!gameCamera || gameCamera->GetMode() != kMapCameraMode)
        return;
    MapCamera& map = m_mapCamera;
    // Runs once, so returning to the map mode resumes the last view instead of starting again from
    // the world's centre.
    if (!map.made)
    {
        const kxBox& bounds = m_world.GetBounds();
        BasisFromDirection(kxVector3(0.0f, 1.0f, 0.0f), kxVector3(0.0f, 0.0f, 1.0f), map.rotation);
        // The larger horizontal half extent sets the scale: 300 by 500 gives 500.
        map.extent = std::max(bounds.halfExtents.x, bounds.halfExtents.z);
        map.position = bounds.centre;
        map.made = true;
    }
    kxInput& input = *m_engine.GetInput();
    kxCamera& camera = gameCamera->GetCamera();
    const float* mouse = input.GetMouseMotion();
    kxQuaternion orientation = QuaternionOf(map.rotation);
    // The rotation goes from matrix to quaternion and back every step; normalising keeps rounding
    // errors from building up.
    orientation.Normalize();
    // Scaling by the zoom makes turning slower in a close view, where the same angle would sweep
    // the picture further.
    QuaternionPreRotateY(orientation, mouse[0] * map.zoom * kMapTurnRate);
    RotateQuaternionAboutAxis(orientation, kPitchAxis, mouse[1] * map.zoom * kMapTurnRate);
    const kxMatrix4 turned = RotationOf(orientation);
    for (int32_t row = 0; row < 3; ++row)
        map.rotation.SetRow(row, turned.Row(row));

    const bool fast = input.IsDown(kxDik::LeftShift);
    // The zoom changes by a factor, not a fixed amount: a third mouse value of 120 multiplies it
    // by 1.012, or by 1.12 with left shift.
    map.zoom *= 1.0f + mouse[2] * (fast ? 0.001f : 0.0001f);
    const float speed = fast ? kFastCameraSpeed : kSlowCameraSpeed;
    map.position += FlyingMove(input, map.rotation, speed * dt);
    ChangeFarPlane(input, camera, dt);

    // At zoom 0.5 and extent 500 the view measures 250 on both axes.
    const float size = map.zoom * map.extent;
    camera.SetOrthographicSize(size, size);
    camera.SetPosition(map.position);
    camera.SetOrientation(QuaternionOf(map.rotation));
}
