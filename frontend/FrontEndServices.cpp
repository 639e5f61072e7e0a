/*
 * Answers what the game screen, cars and mission nodes ask for, such as options, input, drawing,
 * effects, weapons and records, by passing each request to the settings, the devices or the
 * current game screen. The screen and devices are looked up at the moment of the call, and a
 * missing one gives null, zero, an empty value or no action. The view ray, shared effects, weapons
 * and high-score panel are built on first use and kept here until released. The weapons take
 * pointers to the effects when they are built, so BuildSharedEffects has to run before the first
 * weapon request.
 */
#include "frontend/FrontEndServices.h"

#include "effects/DecalRenderer.h"
#include "effects/LensFlare.h"
#include "effects/SharedEffects.h"
#include "effects/ViewRay.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/Overlay.h"
#include "engine/files/Language.h"
#include "engine/input/Input.h"
#include "engine/net/ClientScene.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "frontend/Config.h"
#include "frontend/EditorBridge.h"
#include "frontend/FrontEnd.h"
#include "frontend/InputActions.h"
#include "frontend/Menu.h"
#include "frontend/NewHighScore.h"
#include "frontend/Options.h"
#include "frontend/lobby/NetGameStart.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/ScriptParameter.h"
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushStart.h"
#include "script/race/Finish.h"
#include "vehicles/Car.h"
#include "vehicles/CarLights.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"
#include "world/Environment.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

kxFrontEndServices::kxFrontEndServices() = default;

// Defined here, where the types behind the unique_ptr members are complete, because deleting
// through a unique_ptr needs the full type.
kxFrontEndServices::~kxFrontEndServices() = default;

// The leading :: reaches the front end's free function of the same name; without it the method
// would call itself without end.
void kxFrontEndServices::SetGameResumable(bool resumable)
{
    ::SetGameResumable(resumable);
}

void kxFrontEndServices::SaveAndApplyVideoMode()
{
    GetConfig().SaveAndApplyVideoMode();
}

void kxFrontEndServices::ApplyAudioVideoSettings()
{
    GetConfig().ApplyAudioVideoSettings();
}

int32_t kxFrontEndServices::GetMotionBlurOption() const
{
    return GetOptions().motionBlur.value;
}

int32_t kxFrontEndServices::GetCarLightsOption() const
{
    const kxIntOption& option = GetOptions().carLights;
    const kxMenuItem* entry = option.widget;
    // An option whose menu item is disabled reads as 0 whatever its stored value. A stored 2 gives
    // 2 with an enabled item or no item at all, and 0 once the item is disabled; the stored value
    // itself is not changed.
    return !entry || entry->IsEnabled() ? option.value : 0;
}

const kxMatrix4* kxFrontEndServices::GetCarLightShadowView()
{
    return kxCarLight::GetLightView();
}

const kxMatrix4* kxFrontEndServices::GetCarLightShadowProjection()
{
    return kxCarLight::GetLightProjection();
}

int32_t kxFrontEndServices::GetReflectionOption() const
{
    return GetOptions().reflections.value;
}

float kxFrontEndServices::GetSoundVolume() const
{
    return GetOptions().effectsVolume.value;
}

// Repeated calls keep what exists: the scene and world of a later call are ignored until
// ReleaseEffects has dropped the effects. The view ray has its own test because it needs only the
// game screen, while the effects also need a video device.
void kxFrontEndServices::BuildSharedEffects(kxScene& gameScene, kxShaderParams& world)
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen && !m_viewRay)
        m_viewRay = std::make_unique<kxViewRay>(screen->GetWorld());
    if (m_effects || !screen || !screen->GetVideo())
        return;
    // Read once, when the effects are built; a later call returns above and does not pass on a
    // changed gravity.
    const kxVector3 gravity = screen->GetWorld().GetPhysicsWorld().GetGravity();
    m_effects = std::make_unique<kxSharedEffects>(gameScene, world, *screen->GetVideo(), gravity);
}

std::unique_ptr<kxEntity> kxFrontEndServices::CreateLensFlare()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen || !screen->GetVideo())
        return nullptr;
    // The cast gives null when the device's overlay is absent or is not a kxOverlay2D, and the
    // flare is still made with that null.
    auto* overlay = dynamic_cast<kxOverlay2D*>(GetFrontEndDevices().overlay);
    auto flare = std::make_unique<kxLensFlare>(screen->GetVideo(), overlay, screen->GetWorld().GetUnitBox());
    // The sun of whichever area is loaded: the environment changes with the area.
    flare->FollowDirection([] {
        // Looks the screen up again on each call instead of capturing the pointer above, so a
        // flare that is asked after the screen has gone gets a zero direction and does not read a
        // dead object.
        kxGameScreen* current = kxGameScreen::Get();
        return current ? current->GetEnvironment().flareDirection : kxVector3::Zero;
    });
    return flare;
}

void kxFrontEndServices::ClearDecalQueues()
{
    if (m_effects)
        m_effects->BeginFrame();
}

void kxFrontEndServices::ClearDecalRing()
{
    // The method hides the free function of the same name, so the leading :: is needed to reach
    // the one that takes the renderer.
    if (m_effects)
        ::ClearDecalRing(m_effects->GetDecalRenderer());
}

void kxFrontEndServices::ExpireDecals()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxWorldGeometry* geometry = screen ? screen->GetWorld().GetGeometry() : nullptr;
    if (!m_effects || !geometry)
        return;
    kxDecalRenderer& decals = m_effects->GetDecalRenderer();
    // The geometry keeps decal indices, not pointers, so an index can outlast its decal. Those the
    // renderer no longer knows are dropped: with 3, 7 and 9 listed and no decal left for 7, the
    // list becomes 3 and 9.
    std::erase_if(geometry->decals, [&decals](int64_t index) { return decals.GetDecal(index) == nullptr; });
}

// Both parameters are ignored, and without shared effects the call does nothing, so
// BuildSharedEffects has to come first.
void kxFrontEndServices::BuildCarShadow(kxScene&, kxShaderParams&)
{
    // The shadow joins the scene and the world the shared effects were built for.
    if (m_effects)
        m_effects->BuildCarShadow();
}

// The view ray was made over the game screen's world, so ReleaseFrontEnd calls this before it
// deletes the screen. The next BuildSharedEffects makes a new one.
void kxFrontEndServices::ReleaseViewRay()
{
    m_viewRay.reset();
}

// The high-score panel goes with the effects because it too was made with the screen's video
// device.
void kxFrontEndServices::ReleaseEffects()
{
    m_effects.reset();
    m_highScores.reset();
}

kxGameCamera* kxFrontEndServices::CreateGameCamera(kxScene& gameScene)
{
    // Without a game screen the services keep their default values and the camera is made all the
    // same.
    kxCameraServices services;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.worldGeometry = screen->GetWorld().GetGeometry();
        services.movableObjects = screen->GetWorld().GetDynamicSpace();
        services.video = screen->GetVideo();
        if (kxAudio* audio = screen->GetEngine().GetAudio())
            services.listener = audio->GetListener();
    }
    // The unique_ptr owns the camera until the scene has accepted it, so a refused camera is
    // deleted here and the caller gets null.
    auto camera = std::make_unique<kxEntityCamera>(services);
    // The scene holds it from here; it leaves through Destroy.
    if (!gameScene.AddEntity(camera.get()))
        return nullptr;
    return camera.release();
}

kxPlayerRecord* kxFrontEndServices::CreatePlayer(kxScene& gameScene)
{
    // The same handover as for the camera: released only after AddEntity succeeds, deleted here
    // otherwise.
    auto player = std::make_unique<kxPlayer>();
    if (!gameScene.AddEntity(player.get()))
        return nullptr;
    return player.release();
}

void kxFrontEndServices::LoadVehicleCatalogue()
{
    // A filled catalogue is kept, so repeated calls do not load it again. ReleaseFrontEnd clears
    // it, which lets a later run load the descriptions with its own video device.
    if (GetVehicleCatalogue().empty())
        ::LoadVehicleCatalogue(false, GetFrontEndDevices().video);
}

// With an empty catalogue the result is false and name keeps whatever the caller had in it.
bool kxFrontEndServices::GetFirstVehicleName(kxString& name) const
{
    const auto& catalogue = GetVehicleCatalogue();
    if (catalogue.empty())
        return false;
    name = catalogue.front()->name;
    return true;
}

bool kxFrontEndServices::IsHeld(int32_t action)
{
    return IsBindingActive(action);
}

bool kxFrontEndServices::WasPressed(int32_t action)
{
    return WasBindingPressed(action);
}

float kxFrontEndServices::Value(int32_t action)
{
    return GetBindingValue(action);
}

bool kxFrontEndServices::IsKeyDown(int32_t code)
{
    kxInput* input = GetFrontEndDevices().input;
    // A negative code counts as a key that is not held and does not reach the device.
    return input != nullptr && code >= 0 && input->IsDown(code);
}

bool kxFrontEndServices::WasKeyPressed(int32_t code)
{
    return WasActionPressed(code);
}

namespace
{
// The current binding set; none when the index is out of the list.
const kxBindingSet* CurrentBindingSet()
{
    const kxConfig& config = GetConfig();
    const int32_t current = config.currentBindingSet;
    // The index is signed, so it is checked at both ends before the cast to size_t. With three
    // sets 0 to 2 are accepted, while -1 and 3 give null.
    if (current < 0 || current >= static_cast<int32_t>(config.bindingSets.size()))
        return nullptr;
    // Points into the settings' vector, so the pointer is for immediate use: adding or removing
    // sets can make it invalid.
    return &config.bindingSets[static_cast<size_t>(current)];
}
} // namespace

bool kxFrontEndServices::DirectSteering()
{
    const kxBindingSet* set = CurrentBindingSet();
    // The set's invert field decides this; with no current set the steering is not direct.
    return set != nullptr && set->invert != 0;
}

float kxFrontEndServices::ForceFeedbackStrength()
{
    const kxBindingSet* set = CurrentBindingSet();
    // The strength is the set's sensitivity, or 1.0 when there is no current set.
    return set != nullptr ? set->sensitivity : 1.0f;
}

// Turns the device position into a controller index: position 2 gives controller 1, and position
// 0, the keyboard, gives -1. A missing binding set gives -1 too, so callers cannot tell the two
// apart.
int32_t kxFrontEndServices::Joystick()
{
    const kxBindingSet* set = CurrentBindingSet();
    // Device position 0 is the keyboard, 1 + i controller i.
    return set != nullptr ? set->deviceSlot - 1 : -1;
}

float kxFrontEndServices::JoystickX()
{
    kxInput* input = GetFrontEndDevices().input;
    const int32_t joystick = Joystick();
    // The test on the index keeps the -1 of a keyboard player away from the device, which is asked
    // only for a real controller index.
    return input != nullptr && joystick >= 0 ? input->GetJoystickState(joystick)[0] : 0.0f;
}

std::unique_ptr<kxForceEffect> kxFrontEndServices::CreateForceEffect(const kxString& fileName)
{
    kxInput* input = GetFrontEndDevices().input;
    if (input == nullptr)
        return nullptr;
    // The raw pointer is wrapped at once, so the caller owns the effect and its deletion.
    return std::unique_ptr<kxForceEffect>(input->CreateForceEffect(Joystick(), fileName));
}

kxVolumeGroup* kxFrontEndServices::GetGameSoundGroup()
{
    return &GetSoundGroups().gameSounds;
}

void kxFrontEndServices::OpenMissionEditor()
{
    if (kxEditorBridge* editor = GetEditorBridge())
        editor->OpenMissionEditor();
    else
        kxLog::Print("The mission editor is not part of this program");
}

kxScene* kxFrontEndServices::GetEditorScene()
{
    kxEditorBridge* editor = GetEditorBridge();
    return editor ? editor->GetEditorScene() : nullptr;
}

std::vector<int32_t> kxFrontEndServices::GetEditorSelection()
{
    kxEditorBridge* editor = GetEditorBridge();
    return editor ? editor->GetEditorSelection() : std::vector<int32_t>{};
}

void kxFrontEndServices::PushMainMenu()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen != nullptr && GetMainMenu() != nullptr)
        screen->GetEngine().PushMLP(GetMainMenu(), false);
}

void kxFrontEndServices::LeaveLostNetworkGame()
{
    LeaveNetGameForConnectScreen();
}

// Returns the new description's id, or 0 when the scene refuses it; in that case the unique_ptr
// deletes it on return.
int32_t kxFrontEndServices::CreateRacerDescription(kxScene& gameScene, const kxString& name, const kxString& secondName,
                                                   const kxString& carName, bool computerDriven)
{
    auto racer = std::make_unique<kxRushCreatePlayerParameter>();
    racer->name = name;
    racer->displayName = secondName;
    racer->carName = carName;
    racer->computerRacer = computerDriven ? 1 : 0;
    // The scene holds it from here; the game screen deletes it by id when the game ends.
    if (!gameScene.AddEntity(racer.get()))
        return 0;
    return racer.release()->GetId();
}

// The lists hold plain pointers: clearing them forgets the nodes but deletes none of them.
void kxFrontEndServices::ClearRaceNodeLists()
{
    kxFinish::List().clear();
    kxRushCreatePlayer::List().clear();
    kxRushStart::List().clear();
}

namespace
{
// Runs the operation on each node of a live-node list, taken as a copy, that is still listed
// when its turn comes (a node run may make or end others).
template <typename Node, typename Operation>
void ForEachListed(std::vector<Node*>& list, Operation operation)
{
    // Walking a copy keeps the loop valid while a node's run adds to or removes from the real
    // list. Nodes added during the pass are not visited in it.
    for (Node* node : std::vector<Node*>(list))
    {
        // Only the pointer value is compared here, because the node may already have been deleted.
        // With A, B and C copied and A ending B, B is no longer found and is skipped, and C still
        // runs.
        if (std::find(list.begin(), list.end(), node) != list.end())
            operation(*node);
    }
}
} // namespace

// The order is players, then starts, then finishes. Each pass copies its list only when it begins,
// so a start node that gets listed while the players are triggered is still started.
void kxFrontEndServices::StartRaceNodes()
{
    ForEachListed(kxRushCreatePlayer::List(), [](kxRushCreatePlayer& node) { node.Trigger(); });
    ForEachListed(kxRushStart::List(), [](kxRushStart& node) { node.StartNow(); });
    ForEachListed(kxFinish::List(), [](kxFinish& finish) { finish.RestartRace(); });
}

kxServerScene* kxFrontEndServices::GetNetServerScene()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? screen->GetHostScene() : nullptr;
}

bool kxFrontEndServices::HasNetClient()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr && screen->GetClientScene() != nullptr;
}

kxScene* kxFrontEndServices::GetNetClientScene()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? screen->GetClientScene() : nullptr;
}

kxScene* kxFrontEndServices::GetGameScene()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? &screen->GetScene() : nullptr;
}

// The value lands in the running game's missionFlag; with no game it is dropped, not kept for the
// next one.
void kxFrontEndServices::SetPlayOnce(uint8_t playOnce)
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen != nullptr && screen->GetCurrentGame() != nullptr)
        screen->GetCurrentGame()->missionFlag = playOnce;
}

void kxFrontEndServices::SetPauseAtStart(bool pause)
{
    if (kxGameScreen* screen = kxGameScreen::Get())
        screen->holding = pause;
}

// Keeps the node's id, not a pointer, and does not look for duplicates: the same node added twice
// is listed twice.
void kxFrontEndServices::AddPauseImage(int32_t nodeId)
{
    if (kxGameScreen* screen = kxGameScreen::Get())
        screen->holdList.push_back(nodeId);
}

float kxFrontEndServices::GetDimValue()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? screen->holdFade : 0.0f;
}

void kxFrontEndServices::FillScreen(const kxColour& colour)
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.overlay == nullptr || devices.video == nullptr)
        return;
    // Measured from the viewport at each call and drawn without a RaceScreen, so a viewport of
    // 1280 x 720 gives a rectangle of that size and not one of 800 x 600.
    kxFloatRect whole{0.0f, 0.0f, static_cast<float>(devices.video->GetViewportWidth()),
                      static_cast<float>(devices.video->GetViewportHeight())};
    devices.overlay->FillRect(whole, colour, devices.overlay->GetAlphaShader());
}

void kxFrontEndServices::MarkMissionPlayed(const kxString& path)
{
    GetConfig().MarkMissionPlayed(path);
}

namespace
{
// The weapon class of a kind; 0 for the kinds that are no weapon (the rock special).
int32_t WeaponTypeOf(kxWeaponKind kind)
{
    // There is no default case, so the rock and any unlisted value both end at the 0 below. A new
    // weapon kind needs its own case here, or AttachCarWeapon refuses to mount it.
    switch (kind)
    {
    case kxWeaponKind::AirStrike:
        return kxCarAirStrike::TypeId;
    case kxWeaponKind::Missile:
        return kxCarMissile::TypeId;
    case kxWeaponKind::Rocket:
        return kxCarRocket::TypeId;
    case kxWeaponKind::Mine:
        return kxCarMine::TypeId;
    case kxWeaponKind::Flamer:
        return kxCarFlamer::TypeId;
    case kxWeaponKind::MiniGun:
        return kxCarMiniGun::TypeId;
    case kxWeaponKind::Rock:
        break;
    }
    return 0;
}
} // namespace

kxMountedWeapon* kxFrontEndServices::AttachCarWeapon(kxGameCar& car, kxWeaponKind kind, bool local, int32_t id)
{
    const int32_t weaponType = WeaponTypeOf(kind);
    // The game's cars are kxCars; anything else carries no weapon.
    auto* vehicle = dynamic_cast<kxCar*>(&car);
    kxGameScreen* screen = kxGameScreen::Get();
    const bool rock = kind == kxWeaponKind::Rock;
    // The rock shares type 0 with the unknown kinds, so it is let through by its own test.
    if ((weaponType == 0 && !rock) || vehicle == nullptr || screen == nullptr)
        return nullptr;
    // Not null here: the screen was checked above, and with a screen Weapons builds the object if
    // it does not exist yet.
    kxGameWeapons* weapons = Weapons();
    if (rock)
        return weapons->rocks.Mount(*vehicle, local ? 1 : 0, id);
    return weapons->weapons.Mount(*vehicle, weaponType, local ? 1 : 0, id);
}

kxExplosionPool* kxFrontEndServices::GetExplosionPool()
{
    // Asking for the pool may itself build the weapons; null is left for the case of no weapons
    // and no game screen to build them over.
    kxGameWeapons* weapons = Weapons();
    return weapons ? &weapons->explosions : nullptr;
}

kxProjectilePool* kxFrontEndServices::GetRocketPool()
{
    kxGameWeapons* weapons = Weapons();
    return weapons ? &weapons->rockets : nullptr;
}

// Builds all the game's weapons at the first request that finds a game screen and returns the same
// object afterwards. It stays until ReleaseWeapons, even if the effects or the screen change in
// the meantime.
kxGameWeapons* kxFrontEndServices::Weapons()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!m_weapons && screen != nullptr)
    {
        // These are borrowed pointers into the screen's scene, world and devices, which is why
        // ReleaseFrontEnd drops the weapons before it deletes the screen.
        kxProjectileServices services;
        services.scene = &screen->GetScene();
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.video = screen->GetVideo();
        services.worldParams = &screen->GetWorld();
        services.audio = screen->GetEngine().GetAudio();
        services.effectsGroup = GetGameSoundGroup();
        services.staticGeometry = screen->GetWorld().GetGeometry();
        // Checked only while the weapons are being built: effects made later do not reach weapons
        // that already exist.
        if (m_effects)
        {
            services.explosionMaker = &m_effects->GetExplosionMaker();
            services.smokeMaker = &m_effects->GetSmokeMaker();
            services.decals = &m_effects->GetDecalRenderer();
        }
        m_weapons = std::make_unique<kxGameWeapons>(services);
    }
    return m_weapons.get();
}

// Changes the profile in memory only; this call does not save it. A negative amount takes cash
// away.
void kxFrontEndServices::AddProfileCash(int32_t amount)
{
    GetConfig().money += amount;
}

void kxFrontEndServices::AddProfileRespect(int32_t amount)
{
    GetConfig().respect += amount;
}

void kxFrontEndServices::CreateExplosion(int32_t attackerId, const kxVector3& point, const kxVector3& normal,
                                         int32_t kind, int32_t targetId)
{
    if (kxGameWeapons* weapons = Weapons())
        weapons->explosions.Create(attackerId, point, normal, kind, 0, targetId);
}

void kxFrontEndServices::ReleaseWeapons()
{
    // While a game screen exists the next request would build the weapons again, so at shutdown
    // nothing should ask for them between this call and the deletion of the screen.
    m_weapons.reset();
}

kxPhysicsWorld* kxFrontEndServices::GetPhysicsWorld()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? &screen->GetWorld().GetPhysicsWorld() : nullptr;
}

// Follows the chain from screen to game, player and car, any of which may be missing; 0 stands for
// no car.
int32_t kxFrontEndServices::GetLocalPlayerCarId()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game != nullptr ? game->GetPlayer() : nullptr;
    kxGameCar* car = player != nullptr ? player->GetCar() : nullptr;
    return car != nullptr ? car->GetCarId() : 0;
}

bool kxFrontEndServices::IsHudVisible()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    // With no running game the HUD counts as visible, whereas the minimap below counts as hidden.
    return game == nullptr || game->hudVisible;
}

bool kxFrontEndServices::IsMinimapShown()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    return game != nullptr && game->minimapDrawn;
}

kxInput* kxFrontEndServices::GetInput()
{
    return GetFrontEndDevices().input;
}

void kxFrontEndServices::PlaySound2D(const kxString& name)
{
    if (kxAudio* audio = GetFrontEndDevices().audio)
        audio->PlaySound2D(name, GetSoundVolume(), nullptr);
}

kxVolumeGroup* kxFrontEndServices::GetMusicGroup()
{
    return &GetSoundGroups().music;
}

kxString kxFrontEndServices::GetText(int32_t key)
{
    kxLanguage* language = GetFrontEndDevices().language;
    return language != nullptr ? language->GetString(key) : kxString();
}

namespace
{
// The game screen's text style of that height (none without video).
kxFont* RaceTextStyle(int32_t height)
{
    // Heights match exactly and are not rounded to the nearest style: 45 gives TextStyleA45Bold,
    // but 44 falls through to TextStyleA9.
    switch (height)
    {
    case 100:
        return TextStyleA100Bold;
    case 45:
        return TextStyleA45Bold;
    case 27:
        return TextStyleA27;
    case 22:
        return TextStyleA22Digits;
    case 19:
        return TextStyleA19;
    case 10:
        return TextStyleA10;
    default:
        return TextStyleA9;
    }
}

// The race's texts, panels and minimap markers are laid out on an 800 x 600 screen: the
// overlay's virtual resolution while they draw, unless a caller has set one already.
class RaceScreen
{
public:
    // m_own reads m_overlay, which works because members are initialised in the order of their
    // declaration; swapping the two fields would break it. An overlay that is not a kxOverlay2D
    // leaves m_own false, and the object then does nothing.
    explicit RaceScreen(kxOverlay* overlay)
        : m_overlay(dynamic_cast<kxOverlay2D*>(overlay)), m_own(m_overlay && !m_overlay->HasVirtualResolution())
    {
        if (m_own)
            m_overlay->SetVirtualResolution(800.0f, 600.0f);
    }
    ~RaceScreen()
    {
        // Only the object that set the resolution clears it, so one made while a caller's
        // resolution is active leaves that in place.
        if (m_own)
            m_overlay->ClearVirtualResolution();
    }
    // A copy would clear the resolution a second time, and the first of the two to go would end it
    // while the other was still in use.
    RaceScreen(const RaceScreen&) = delete;
    RaceScreen& operator=(const RaceScreen&) = delete;

private:
    kxOverlay2D* m_overlay;
    bool m_own;
};

// Anchoring: 18 counts from the middle of the virtual screen, 9 from its top-left corner.
constexpr int32_t kAnchorCentre = 18;
constexpr int32_t kAnchorTopLeft = 9;
} // namespace

void kxFrontEndServices::DrawCentredMessage(const kxString& text, float alpha)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    kxFont* font = RaceTextStyle(45);
    if (overlay == nullptr || font == nullptr)
        return;
    // It has to be a named local: a temporary would be destroyed at the end of this statement,
    // before the text is drawn.
    const RaceScreen screen(overlay);
    // Half the width to the left centres the text on the anchor. A text 200 wide gets the offset
    // -100, -165 and so spans x 300 to 500 of the 800.
    const kxVector2 position{-0.5f * font->StringWidth(text), -45.0f - 120.0f};
    overlay->DrawStringAligned(text, font, position, kAnchorCentre, kxColour(1.0f, 1.0f, 1.0f, alpha),
                               overlay->GetAlphaShader(), false);
}

void kxFrontEndServices::DrawMinimapMarker(kxTexture* marker, float x, float y, const kxColour& colour)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || marker == nullptr)
        return;
    const RaceScreen screen(overlay);
    const kxFloatRect source{0.0f, 0.0f, marker->GetWidth(), marker->GetHeight()};
    overlay->DrawImageAligned(marker, source, kAnchorCentre, kxVector2{x, y}, kAnchorTopLeft, colour,
                              overlay->GetAlphaShader());
}

void kxFrontEndServices::DrawRaceText(const kxString& text, int32_t styleHeight, float x, float y, int32_t anchor,
                                      const kxColour& colour)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    kxFont* font = RaceTextStyle(styleHeight);
    if (overlay == nullptr || font == nullptr)
        return;
    const RaceScreen screen(overlay);
    overlay->DrawStringAligned(text, font, kxVector2{x, y}, anchor, colour, overlay->GetAlphaShader(), false);
}

kxString kxFrontEndServices::GetMissionName()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    return game != nullptr ? game->scriptName : kxString();
}

namespace
{
// Returns a pointer into the settings' vector, or null when no table has exactly this name. Adding
// a table may move the others, so the pointer must not be kept across EnsureRecordTable.
kxHighScoreTable* FindTable(const kxString& mission)
{
    for (kxHighScoreTable& table : GetConfig().highScoreTables)
    {
        if (table.name == mission)
            return &table;
    }
    return nullptr;
}
} // namespace

void kxFrontEndServices::EnsureRecordTable(const kxString& mission)
{
    // The search before the insertion keeps one table per mission name, since FindTable would
    // reach only the first of two.
    if (FindTable(mission) == nullptr)
        GetConfig().highScoreTables.push_back({mission, {}, {}});
}

bool kxFrontEndServices::HasRecords(const kxString& mission)
{
    const kxHighScoreTable* table = FindTable(mission);
    // A table that exists with both lists empty, as EnsureRecordTable leaves it, counts as no
    // records.
    return table != nullptr && (!table->entries.empty() || !table->secondEntries.empty());
}

kxRecordPlace kxFrontEndServices::AddRecordTime(const kxString& mission, bool lapList, const kxString& name,
                                                const kxString& text, float time)
{
    // Has to come before the lookup: it guarantees a table, so the result of FindTable can be
    // dereferenced without a test.
    EnsureRecordTable(mission);
    kxHighScoreTable& table = *FindTable(mission);
    const kxRecordPlace place = lapList ? InsertRecordTime(table.secondEntries, HighScoreEntry{name, text, time}, 5)
                                        : InsertRecordTime(table.entries, HighScoreEntry{name, text, time}, 10);
    // Saves after each call, whatever place the time got.
    GetConfig().Save();
    return place;
}

void kxFrontEndServices::DrawRaceImage(kxTexture* texture, float x, float y, int32_t anchor)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || texture == nullptr)
        return;
    const RaceScreen screen(overlay);
    const kxFloatRect source{0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()};
    // The anchor names the corner the offset counts from; the picture lies on that side of it.
    overlay->DrawImageAligned(texture, source, anchor, kxVector2{x, y}, anchor, kxColour(1.0f, 1.0f, 1.0f, 1.0f),
                              overlay->GetAlphaShader());
}

// Uses the same style lookup as DrawRaceText, so a width measured for a height belongs to the font
// that is drawn for it.
float kxFrontEndServices::RaceTextWidth(const kxString& text, int32_t styleHeight)
{
    kxFont* font = RaceTextStyle(styleHeight);
    return font != nullptr ? font->StringWidth(text) : 0.0f;
}

namespace
{
kxEntityCamera* GameCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen != nullptr ? screen->GetGameCamera() : nullptr;
    // Goes from the camera interface to its entity and then to the concrete class; a camera of
    // another class gives null, and the callers below then do nothing.
    return camera != nullptr ? dynamic_cast<kxEntityCamera*>(&camera->GetEntity()) : nullptr;
}
} // namespace

void kxFrontEndServices::ShowFinishCamera()
{
    kxEntityCamera* camera = GameCamera();
    // A camera in free mode keeps that mode; any other mode is replaced by the look-at mode.
    if (camera != nullptr && camera->GetMode() != kxEntityCamera::kFreeMode)
        camera->SetMode(kxEntityCamera::kLookAtMode);
}

void kxFrontEndServices::FollowWithGameCamera(int32_t entityId)
{
    if (kxEntityCamera* camera = GameCamera())
        camera->BindTarget(entityId);
}

bool kxFrontEndServices::OpenHighScorePanel(const kxString& mission)
{
    kxGameScreen* screen = kxGameScreen::Get();
    const kxHighScoreTable* table = FindTable(mission);
    if (screen == nullptr || table == nullptr || screen->GetVideo() == nullptr)
        return false;
    // One panel serves all missions: it is made at the first opening and only filled again at
    // later ones.
    if (!m_highScores)
        m_highScores = std::make_unique<kxNewHighScore>(screen->GetVideo());
    // Added only when it is in no scene, so opening it twice in a row does not add it twice.
    // Unlike the camera and the player it stays owned by m_highScores.
    if (m_highScores->GetScene() == nullptr)
        screen->GetScene().AddEntity(m_highScores.get());
    m_highScores->Hide();
    // The table is an element of this vector, so the pointer difference is its index: the third
    // table gives 2. It is set before Populate so that the panel is filled after the choice of
    // table, not before it.
    m_highScores->tableIndex = static_cast<int32_t>(table - GetConfig().highScoreTables.data());
    m_highScores->Populate();
    // The records take the screen: a pause the player left on the result screen would lay its
    // veil and "PAUSED" over the tables, and hold the race that follows them.
    screen->paused = false;
    screen->pauseFade = 0.0f;
    return true;
}

void kxFrontEndServices::CloseHighScorePanel()
{
    if (!m_highScores)
        return;
    // The panel leaves the screen and the scene but is not deleted, so the next opening can add it
    // again.
    m_highScores->Hide();
    if (kxScene* scene = m_highScores->GetScene())
        scene->RemoveEntity(m_highScores.get());
}

bool kxFrontEndServices::HasPanelAskedToContinue()
{
    // Tested from left to right: without a panel nothing is called on it, and a hidden panel does
    // not count as asking to continue, whatever IsDone says.
    return m_highScores && m_highScores->IsShown() && m_highScores->IsDone();
}

void kxFrontEndServices::ShowCredits()
{
    if (kxMLP* credits = GetCreditsScreen())
        kxEngine::Get().PushMLPFadeIn(credits, true);
}

void kxFrontEndServices::OnLinkedScriptStarted(const kxString&)
{
    // Calling an empty std::function throws, so the test is needed: the hook is empty until
    // SetLinkedScriptHook sets it and again after ReleaseFrontEnd has ended a game screen.
    if (afterLinkedScript)
        afterLinkedScript();
}
