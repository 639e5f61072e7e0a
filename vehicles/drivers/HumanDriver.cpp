#include "vehicles/drivers/HumanDriver.h"

#include "engine/Engine.h"
#include "engine/files/Language.h"
#include "engine/input/Input.h"
#include "engine/net/ClientScene.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/DriverControls.h"
#include "vehicles/drivers/DriverHud.h"
#include "vehicles/weapons/BoostMeter.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kCameraSetups = 4;
// Forward speeds (units per second) below which the automatic box may go into reverse, and at
// or below which accelerating brakes a car rolling backwards.
constexpr float kReverseSelectSpeed = 5.0f;
constexpr float kRollingBackSpeed = -5.0f;
constexpr float kDeadFieldOfViewLimit = 40.0f * 3.14159265f / 180.0f;
// Radians per second a character on foot turns at full steering.
constexpr float kOnFootTurnRate = 2.5f;
// The checkpoint arrow's own camera, and where the arrow sits in that camera's frame (the
// frame's x grows to the left of the picture): up and to the right, far enough inside the
// 45-degree view (3.3 units each side at that depth) that the arrow, 1.6 long, stays whole
// whichever way it points.
constexpr float kArrowNear = 0.01f;
constexpr float kArrowFar = 50.0f;
constexpr float kArrowFieldOfView = 45.0f * 3.14159265f / 180.0f;
const kxVector3 kArrowPlace{-1.5f, 1.5f, -6.0f};
// The arrow lies tilted back toward the camera by this much (radians), so the player sees its
// face, not its edge, whatever the camera's pitch.
constexpr float kArrowTilt = 0.6f;
constexpr int32_t kClearDepth = 2;

// Minus the z of the velocity in the car's own frame: forward is -z.
float ForwardSpeed(const kxCar& car)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    return -car.GetVelocity().Dot(rotation.Row(2));
}
} // namespace

kxHumanDriver::kxHumanDriver()
{
    static const char16_t* const kEffectFiles[kForceEffectCount] = {
        u"Misc\\SteerSpring.FFE", u"Misc\\Boost.FFE",      u"Misc\\CollisionL.FFE",
        u"Misc\\CollisionR.FFE",  u"Misc\\CollisionF.FFE", u"Misc\\CollisionB.FFE",
    };
    for (int32_t i = 0; i < kForceEffectCount; ++i)
        m_effects[i] = GetDriverControls().CreateForceEffect(kEffectFiles[i]);
    if (kxForceEffect* spring = m_effects[kSteerSpring].get())
    {
        spring->SetGain(0.0f, true);
        spring->Start();
    }

    kxGameScreen* screen = kxGameScreen::Get();
    if (kxVideo* video = screen ? screen->GetVideo() : nullptr)
    {
        m_dashboard.reset(video->LoadTexture(u"HUD_main.KXT"));
        m_needle.reset(video->LoadTexture(u"HUD_tachoarrow.KXT"));
        m_damageGauge.reset(video->LoadTexture(u"HUD_damage.KXT"));
        m_arrow = std::make_unique<kxStaticMeshInstance>(video, kxString("Models\\Arrow.KXM"), kxString());
        m_arrow->SetParent(&screen->GetWorld());
    }
}

kxHumanDriver::~kxHumanDriver() = default;

void kxHumanDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&EmptyHandler>(kxSceneAdd_Type());
    map.On<&EmptyHandler>(kxSceneDel_Type());
    map.On(kxUserInput_Type(), [](ThisClass& self, float dt) { self.OnUserInput(dt); });
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxHumanDriver::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kHudPass)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    kxPlayer* player = GetPlayer();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    auto* overlay = dynamic_cast<kxOverlay2D*>(screen ? screen->GetEngine().GetOverlay() : nullptr);
    if (!player || !video || !overlay)
        return;
    kxCar* car = player->FindCar();
    if (!car && !player->FindCharacter())
        return;

    kxLanguage& language = screen->GetEngine().GetLanguage();
    const auto text = [&language](int32_t key) { return language.GetString(key); };
    const kxHudReadout readout =
        car ? ReadDriverHud(VectorLength(car->GetVelocity()), car->GetGear(), car->SelectAutoGear(0.0f),
                            car->GetSmoothedRpm(), car->GetHealth(), car->GetMaxHealth(), m_damageFlash, text)
            : ReadDriverHud(0.0f, 0, 0, 0.0f, 1.0f, 1.0f, m_damageFlash, text);
    kxHudImages images;
    if (car)
    {
        images = {m_dashboard.get(),  m_needle.get(), m_damageGauge.get(),
                  TextStyleA22Digits, TextStyleA27,   TextStyleA10};
        FillMinimap(*screen, *car, images.minimap);
    }
    const bool hudVisible = car && screen->GetCurrentGame() && screen->GetCurrentGame()->hudVisible;
    if (hudVisible)
        DrawCheckpointArrow(*screen, *car);
    if (hudVisible && images.minimap.map)
        screen->GetCurrentGame()->minimapDrawn = true;
    // The HUD is laid out on an 800 x 600 screen.
    const bool ownResolution = !overlay->HasVirtualResolution();
    if (ownResolution)
        overlay->SetVirtualResolution(800.0f, 600.0f);
    DrawDriverHud(*overlay, readout, images, hudVisible, 800.0f, 600.0f, 600.0f);
    if (ownResolution)
        overlay->ClearVirtualResolution();
}

bool kxHumanDriver::FindArrowTarget(kxCar& car, kxVector3& target)
{
    float nearest = 1e11f;
    bool found = false;
    for (int32_t checkpoint : car.GetCheckpoints())
    {
        kxOrientation pose;
        if (!SendOrientation(car.GetScene(), checkpoint, pose))
            continue;
        const float distance = (pose.position - car.GetPosition()).LengthSquared();
        if (distance < nearest)
        {
            nearest = distance;
            target = pose.position;
            found = true;
        }
    }
    return found;
}

void kxHumanDriver::DrawCheckpointArrow(kxGameScreen& screen, kxCar& car)
{
    kxGameCamera* gameCamera = screen.GetGameCamera();
    kxVideo* video = screen.GetVideo();
    kxVector3 target;
    if (!m_arrow || !gameCamera || !video || !FindArrowTarget(car, target))
        return;
    // The arrow's camera stands and looks where the game camera does, with a short range of
    // its own, so the arrow floats in front of the picture whatever the world holds.
    const kxCamera& view = gameCamera->GetCamera();
    kxCamera camera;
    camera.SetPosition(view.GetPosition());
    camera.SetOrientation(view.GetOrientation());
    camera.SetAspect(view.GetAspect());
    camera.SetNearPlane(kArrowNear);
    camera.SetFarPlane(kArrowFar);
    camera.SetFieldOfView(kArrowFieldOfView);
    camera.Update();

    // The camera's frame in the world: the view turns world offsets by its orientation, so the
    // frame's axes are the transposed rotation's rows.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, view.GetOrientation());
    const kxMatrix4 toWorld = TransposeMatrix(rotation);
    const kxVector3 place = view.GetPosition() + kArrowPlace.Rotated(toWorld);
    // Turned about the vertical toward the checkpoint, as seen from the camera, and tilted
    // back: its up leans from the vertical toward the camera.
    kxVector3 toTarget = target - view.GetPosition();
    toTarget.y = 0.0f;
    kxVector3 ahead = -kxVector3::AxisZ.Rotated(toWorld);
    ahead.y = 0.0f;
    ahead.Normalize();
    const kxVector3 up = kxVector3::AxisY * std::cos(kArrowTilt) - ahead * std::sin(kArrowTilt);
    kxMatrix4 placement;
    BasisFromUp(toTarget.Normalized(), up, placement);
    placement.m[3][0] = place.x;
    placement.m[3][1] = place.y;
    placement.m[3][2] = place.z;
    placement.m[3][3] = 1.0f;

    video->Clear(kClearDepth, VideoColour{}, 1.0f, 0);
    screen.SetViewProjection(camera);
    const int32_t passes = m_arrow->GetPassMask(0);
    for (int32_t p = 0; p < 32; ++p)
    {
        if (passes & (1 << p))
            m_arrow->DrawAt(placement, p, 0);
    }
    screen.SetViewProjection(view);
}

void kxHumanDriver::FillMinimap(kxGameScreen& screen, kxCar& car, kxHudMinimap& minimap)
{
    kxScriptGame* game = screen.GetCurrentGame();
    kxGameCamera* camera = screen.GetGameCamera();
    if (!game || !camera || !game->minimap || !game->minimapVisible)
        return;
    minimap.map = game->minimap.get();
    minimap.marker = game->minimapDot.get();
    minimap.frame = game->minimapBorder.get();
    minimap.mapShader = game->minimapShader.get();
    if (game->minimapMask)
    {
        minimap.width = game->minimapMask->GetWidth();
        minimap.height = game->minimapMask->GetHeight();
    }
    // The camera's target, the player's car, at the centre.
    const kxMinimapFrame& frame = screen.minimapFrame;
    minimap.centrePixel = MinimapPixel(car.GetPosition(), frame.originX, frame.originZ, frame.scaleX, frame.scaleZ,
                                       minimap.map->GetWidth(), minimap.map->GetHeight());
    minimap.turn = MinimapTurn(camera->GetCamera().GetOrientation());
}

float kxHumanDriver::KeySteering(float keys, const kxCar& car)
{
    const kxVehicleDesc* desc = car.GetDesc();
    if (keys == 0.0f || !desc || !(desc->numbers.steeringAngle > 0.0f))
        return keys;
    // The car turns about its rear axle: the front axle, its wheels at angle w eased by the steering
    // speed factor S, moves sideways by speed x sin(S w) a second, so the turn rate is that over
    // the wheelbase.
    const kxVector3 axles = desc->frontAxle - desc->rearAxle;
    const float wheelbase = std::sqrt(axles.x * axles.x + axles.z * axles.z);
    const kxVector3 velocity = car.GetVelocity();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    const float factor = car.GetSteerSpeedFactor();
    const float rate = kKeyTurnRate * std::max(1.0f, kKeyTurnSpeed / std::max(speed, 1.0f));
    if (wheelbase <= 0.0f || !(factor > 0.0f) ||
        speed * std::sin(factor * desc->numbers.steeringAngle) <= rate * wheelbase)
        return keys;
    const float wheelAngle = std::asin(std::min(1.0f, rate * wheelbase / speed)) / factor;
    const float limit = std::clamp(wheelAngle / desc->numbers.steeringAngle, 0.0f, 1.0f);
    return std::clamp(keys, -limit, limit);
}

void kxHumanDriver::PlaceCar(const kxVector3& position, const kxQuaternion& orientation)
{
    kxDriver::PlaceCar(position, orientation);
    kxPlayer* player = GetPlayer();
    if (!player)
        return;
    if (kxGameCharacter* character = player->GetCharacter())
    {
        if (!player->IsInCar())
            character->Deactivate();
        character->RestoreHealth();
    }
    player->SetInCar(true);
}

void kxHumanDriver::AddDamageFlash(float amount)
{
    m_damageFlash = std::min(1.0f, m_damageFlash + amount);
}

void kxHumanDriver::OnUpdate(float dt)
{
    m_damageFlash = std::max(0.0f, m_damageFlash - dt);
    m_forceFeedbackTimer -= dt;
    // A mission may give the player a car without a rider, who would put it back after a fall:
    // the player's driver does it then, so that the player is not left lying for good.
    // A car that cannot drive on (on its side, wedged, off the streets) is put back the same way.
    if (kxCar* car = GetCar())
    {
        RespawnWithoutRider(*car, dt);
        if (GetPlayer() && GetPlayer()->IsInCar())
            RespawnWhenStuck(*car, dt);
    }
}

void kxHumanDriver::OnUserInput(float dt)
{
    kxPlayer* player = GetPlayer();
    if (!player)
        return;
    kxCar* car = player->FindCar();
    kxEntity* character = player->FindCharacter();
    if (!car && !character)
        return;
    kxDriverControls& controls = GetDriverControls();

    // Neutral: a dead body, or a car that lost its upright control, gets no controls.
    if (player->IsDead() || (car && !car->HasUprightControl()))
    {
        if (car)
            SendNeutralRecord(*car);
        if (kxGameCharacter* walker = player->GetCharacter())
        {
            walker->Move(0, 0, 0, false);
            walker->SetTurnInputs(0.0f, 0.0f);
            if (kxEntityCamera* camera = GetCamera())
                camera->SetFieldOfView(std::min(camera->GetFieldOfView() + dt * 4.0f, kDeadFieldOfViewLimit));
        }
    }
    else if (!player->IsInCar())
    {
        if (kxGameCharacter* walker = player->GetCharacter())
            SteerOnFoot(*walker, dt);
    }
    else if (car && player->IsInCar())
    {
        HandleCameraKeys();
        if (m_forceFeedbackTimer < 0.0f)
            UpdateSteerSpring(*car);
        kxCarInput input;
        input.Reset();
        if (!controls.DirectSteering())
            input.buttons &= ~kxCarInput::kDirectSteering;
        if (car->HasAutoGearbox())
            BuildAutomaticControls(*car, input);
        else
            BuildManualControls(*car, input);
        input.steering = controls.Value(kxAction_SteerRight) - controls.Value(kxAction_SteerLeft);
        // A wheel or stick that steers the car directly turns it as far as it is turned; keys
        // are only on or off.
        if (!controls.DirectSteering())
            input.steering = KeySteering(input.steering, *car);
        input.handbrake = controls.Value(kxAction_Handbrake);
        if (controls.IsHeld(kxAction_Horn))
            input.buttons |= kxCarInput::kHornHeld;
        if (controls.WasPressed(kxAction_Horn))
            input.buttons |= kxCarInput::kHornPressed;
        if (IsEnabled() && controls.IsHeld(kxAction_Boost))
            input.buttons |= kxCarInput::kBoostHeld;
        if (controls.WasPressed(kxAction_Lights))
            input.buttons |= kxCarInput::kLightsPressed;
        UpdateBoostEffect(*car);
        UpdateCollisionEffects(*car);
        Send(*car, input, IsNetworkClient());
        if (kxEntityCamera* camera = GetCamera())
            camera->SetLookBack(controls.IsHeld(kxAction_LookBack));
    }

    if (controls.WasKeyPressed(kHudToggleKey))
        ToggleHud();
}

void kxHumanDriver::SteerOnFoot(kxGameCharacter& character, float dt)
{
    kxDriverControls& controls = GetDriverControls();
    const auto held = [&controls](int32_t action) { return controls.IsHeld(action) ? 1 : 0; };
    const int32_t forward = held(kxAction_Accelerate) - held(kxAction_Brake);
    const int32_t side = held(kxAction_GearUp) - held(kxAction_GearDown);
    const float turn = controls.Value(kxAction_SteerRight) - controls.Value(kxAction_SteerLeft);
    character.SetTurnInputs(turn * kOnFootTurnRate * dt, 0.0f);
    character.Move(forward, side, 0, controls.WasPressed(kxAction_Handbrake));
}

void kxHumanDriver::UpdateSteerSpring(kxCar& car)
{
    m_forceFeedbackTimer = 0.1f;
    kxForceEffect* spring = m_effects[kSteerSpring].get();
    if (!spring)
        return;
    kxDriverControls& controls = GetDriverControls();
    const float stick = controls.JoystickX();
    const float pushed = Lerp(0.0f, 1.0f, (std::abs(stick) - 0.05f) * 4.0f);
    const float sign = stick > 0.0f ? 1.0f : (stick < 0.0f ? -1.0f : 0.0f);
    const float feedback = car.GetWheelSteerAngle();
    const float offset = (sign * pushed + feedback) * controls.ForceFeedbackStrength();
    float gain = std::max(std::abs(feedback), 0.1f);
    if (car.IsOnGround())
        gain = Lerp(gain, Lerp(0.5f, 1.0f, car.GetThrottle()), VectorLength(car.GetVelocity()) / 150.0f);
    spring->SetMagnitude(offset, true);
    spring->SetGain(gain, true);
}

void kxHumanDriver::UpdateBoostEffect(kxCar& car)
{
    kxForceEffect* boost = m_effects[kBoostEffect].get();
    if (!boost)
        return;
    if (car.GetBoostMeter() && car.GetBoostMeter()->IsActive())
    {
        boost->SetGain(GetDriverControls().ForceFeedbackStrength(), true);
        boost->Start();
    }
    else
        boost->Stop();
}

kxHumanDriver::ForceEffect kxHumanDriver::ChooseCollisionEffect(const kxVector3& change)
{
    const float sideways = std::abs(change.x), lengthways = std::abs(change.z);
    if (std::max(sideways, lengthways) < kKnockSpeed)
        return kForceEffectCount;
    if (sideways > lengthways)
        return change.x > 0.0f ? kCollisionLeft : kCollisionRight;
    return change.z > 0.0f ? kCollisionFront : kCollisionBack;
}

void kxHumanDriver::UpdateCollisionEffects(kxCar& car)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const kxVector3 velocity = car.GetVelocity();
    const kxVector3 local{velocity.Dot(rotation.Row(0)), velocity.Dot(rotation.Row(1)), velocity.Dot(rotation.Row(2))};
    const kxVector3 change = local - m_lastLocalVelocity;
    const bool ready = m_knockReady;
    m_lastLocalVelocity = local;
    m_knockReady = true;
    if (!ready)
        return;
    const ForceEffect knock = ChooseCollisionEffect(change);
    if (knock == kForceEffectCount)
        return;
    if (kxForceEffect* effect = m_effects[knock].get())
    {
        effect->SetGain(GetDriverControls().ForceFeedbackStrength(), true);
        effect->Start();
    }
}

void kxHumanDriver::SendNeutralRecord(kxCar& car)
{
    kxCarInput input;
    input.Reset();
    input.buttons &=
        ~(kxCarInput::kHornHeld | kxCarInput::kHornPressed | kxCarInput::kBoostHeld | kxCarInput::kLightsPressed);
    input.brake = 1.0f;
    // Nothing goes to the network for a dead player.
    Send(car, input, false);
}

void kxHumanDriver::HandleCameraKeys()
{
    kxEntityCamera* camera = GetCamera();
    if (!camera)
        return;
    kxDriverControls& controls = GetDriverControls();
    // A tap shorter than a frame comes as a press and its release in one step: it counts too.
    for (int32_t i = 0; i < kCameraSetups; ++i)
        if (controls.IsKeyDown(kFirstCameraKey + i) || controls.WasKeyPressed(kFirstCameraKey + i))
            camera->SetMode(i);
    if (controls.WasPressed(kxAction_NextCamera))
        camera->SetMode((camera->GetMode() + 1) % kCameraSetups);
}

void kxHumanDriver::BuildManualControls(kxCar& car, kxCarInput& input)
{
    kxDriverControls& controls = GetDriverControls();
    input.throttle = controls.Value(kxAction_Accelerate);
    input.brake = controls.Value(kxAction_Brake);
    input.gear = car.GetGear();
    if (!IsEnabled())
        return;
    if (controls.WasPressed(kxAction_GearUp))
        ++input.gear;
    if (controls.WasPressed(kxAction_GearDown))
        --input.gear;
    input.gear = std::clamp(input.gear, -1, car.GetDesc()->numbers.forwardGearCount);
}

void kxHumanDriver::BuildAutomaticControls(kxCar& car, kxCarInput& input)
{
    if (!IsEnabled())
        return;
    kxDriverControls& controls = GetDriverControls();
    const float accelerate = controls.Value(kxAction_Accelerate);
    const float brake = controls.Value(kxAction_Brake);
    const float forwardSpeed = ForwardSpeed(car);
    input.gear = car.GetGear();
    auto drive = [&] {
        input.gear = car.SelectAutoGear(kAutoGearHold);
        input.throttle = accelerate;
    };

    if (controls.IsHeld(kxAction_Accelerate))
    {
        if (car.IsOnGround())
        {
            if (forwardSpeed <= kRollingBackSpeed)
                input.brake = accelerate;
            else if (brake < accelerate)
                drive();
            else
                input.brake = accelerate;
        }
        else if (input.gear == -1)
            input.brake = accelerate;
        else
            drive();
    }
    if (controls.IsHeld(kxAction_Brake))
    {
        if (forwardSpeed < kReverseSelectSpeed && accelerate < brake)
        {
            input.gear = -1;
            input.throttle = brake;
        }
        else
        {
            input.gear = car.SelectAutoGear(kAutoGearHold);
            input.brake = brake;
        }
    }
}

void kxHumanDriver::Send(kxCar& car, const kxCarInput& input, bool toHost)
{
    const bool changed = !input.SameBytes(m_lastSent);
    if (changed)
    {
        m_lastSent = input;
        car.HandleMessage(kxCarInput_TypeId, &m_lastSent, int32_t(sizeof m_lastSent), 0);
    }
    if (!toHost)
    {
        m_hostOwed = false;
        return;
    }
    if (changed || m_hostOwed)
        m_hostOwed = !SendToHost(car.GetId(), m_lastSent);
}

bool kxHumanDriver::IsNetworkClient() const
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen && !screen->GetHostScene() && screen->GetClientScene();
}

bool kxHumanDriver::SendToHost(int32_t carId, const kxCarInput& input)
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxClientScene* client = screen ? screen->GetClientScene() : nullptr;
    return client && client->SendFrame(carId, kxCarInput_TypeId, &input, int32_t(sizeof input)) >= 0;
}

void kxHumanDriver::ToggleHud()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen && screen->GetCurrentGame())
        screen->GetCurrentGame()->hudVisible = !screen->GetCurrentGame()->hudVisible;
}
