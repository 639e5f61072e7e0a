// kxFrontEndServices: how the game screen and the mission nodes reach the front end, the
// settings and each other.
//
// The game screen (world layer) and the mission nodes (script layer) ask the layers above them
// through kxGameServices and kxMissionHost, and the human driver reads the bound control actions
// through kxDriverControls; this one object, made by BuildFrontEnd together with the game screen,
// answers all three: the game camera, the player records and the vehicle catalogue come from the
// vehicles; the resume entry, the display mode and the video and sound
// options come from the front end's settings; the network role, the game scene, the start hold
// and the dimming come from the game screen; the played-mission mark and the race records go to
// the settings store; the race texts are drawn with the game screen's text styles.
//
// The effects operations build the game-wide effects (effects/SharedEffects.h) for the game
// screen over its video device and keep them until ReleaseEffects.
//
// The one thing to know: it reads the game screen through kxGameScreen::Get() on every call, so
// it answers "none" before the game screen exists and after it went. Main thread only.
#pragma once

#include "script/MissionHost.h"
#include "vehicles/drivers/DriverControls.h"
#include "world/game/GameServices.h"

#include <functional>
#include <memory>

struct kxGameWeapons;
class kxNewHighScore;
class kxSharedEffects;
class kxViewRay;

class kxFrontEndServices : public kxGameServices, public kxMissionHost, public kxDriverControls
{
public:
    kxFrontEndServices();
    ~kxFrontEndServices() override;

    // --- kxGameServices: the front end ---
    void SetGameResumable(bool resumable) override;
    void SaveAndApplyVideoMode() override;
    void ApplyAudioVideoSettings() override;
    int32_t GetMotionBlurOption() const override;
    // The stored option while its menu entry is enabled. Before an option page has made the
    // entry, the OpenGL device can draw every headlight pass, so the stored option holds.
    int32_t GetCarLightsOption() const override;
    // The light camera of the headlight that drew last.
    const kxMatrix4* GetCarLightShadowView() override;
    const kxMatrix4* GetCarLightShadowProjection() override;
    int32_t GetReflectionOption() const override;
    float GetSoundVolume() const override;
    kxVolumeGroup* GetGameSoundGroup() override;
    void PushMainMenu() override;
    // The connect screen over the game, which it ends (frontend/lobby/NetGameStart.h).
    void LeaveLostNetworkGame() override;
    // The mission editor through the program's editor bridge (frontend/EditorBridge.h); without
    // one MISSIONEDITOR says so, and no editor scene or selection exists.
    void OpenMissionEditor() override;
    kxScene* GetEditorScene() override;
    std::vector<int32_t> GetEditorSelection() override;

    // --- kxGameServices: the vehicles ---
    // The rocket and missile launchers and the rock special; the other kinds mount nothing yet.
    kxMountedWeapon* AttachCarWeapon(kxGameCar& car, kxWeaponKind kind, bool local, int32_t id) override;
    // Drops the weapons, projectiles and explosions of the game screen; before it goes.
    void ReleaseWeapons();
    // --- kxGameServices: the bonuses ---
    void AddProfileCash(int32_t amount) override;
    void AddProfileRespect(int32_t amount) override;
    void CreateExplosion(int32_t attackerId, const kxVector3& point, const kxVector3& normal, int32_t kind,
                         int32_t targetId) override;
    kxGameWeapons* GetWeapons() const { return m_weapons.get(); }
    // The game screen's explosions (made with the weapons on first use); none without it.
    kxExplosionPool* GetExplosionPool() override;
    kxProjectilePool* GetRocketPool() override;
    // --- kxGameServices: the effects ---
    // Without a video device nothing is built (the effects need its buffers).
    void BuildSharedEffects(kxScene& gameScene, kxShaderParams& world) override;
    std::unique_ptr<kxEntity> CreateLensFlare() override;
    void ClearDecalQueues() override;
    void ClearDecalRing() override;
    // The world geometry's burn marks whose ring entries have expired leave its list.
    void ExpireDecals() override;
    void BuildCarShadow(kxScene& gameScene, kxShaderParams& world) override;
    // Frees the shared effects and the high-score panel (before the video device goes); the next
    // game screen builds anew.
    void ReleaseEffects();
    // Drops the shared view ray, which names the game screen's world; before the screen goes.
    void ReleaseViewRay();
    kxSharedEffects* GetSharedEffects() const { return m_effects.get(); }
    kxGameCamera* CreateGameCamera(kxScene& gameScene) override;
    kxPlayerRecord* CreatePlayer(kxScene& gameScene) override;
    void LoadVehicleCatalogue() override;
    bool GetFirstVehicleName(kxString& name) const override;

    // --- kxDriverControls: the binding slots of the current control set ---
    bool IsHeld(int32_t action) override;
    bool WasPressed(int32_t action) override;
    float Value(int32_t action) override;
    bool IsKeyDown(int32_t code) override;
    bool WasKeyPressed(int32_t code) override;
    // The current set's invert option steers directly, and its sensitivity is the strength of
    // the force feedback.
    bool DirectSteering() override;
    float ForceFeedbackStrength() override;
    int32_t Joystick() override;
    float JoystickX() override;
    std::unique_ptr<kxForceEffect> CreateForceEffect(const kxString& fileName) override;

    // --- kxGameServices: the racing modes ---
    int32_t CreateRacerDescription(kxScene& gameScene, const kxString& name, const kxString& secondName,
                                   const kxString& carName, bool computerDriven) override;
    // The finish nodes' list (the racing modes' create-player and start nodes join later).
    void ClearRaceNodeLists() override;
    void StartRaceNodes() override;

    // --- kxMissionHost ---
    kxServerScene* GetNetServerScene() override;
    bool HasNetClient() override;
    kxScene* GetNetClientScene() override;
    kxScene* GetGameScene() override;
    void SetPlayOnce(uint8_t playOnce) override;
    void SetPauseAtStart(bool pause) override;
    void AddPauseImage(int32_t nodeId) override;
    float GetDimValue() override;
    void FillScreen(const kxColour& colour) override;
    void MarkMissionPlayed(const kxString& path) override;
    kxPhysicsWorld* GetPhysicsWorld() override;
    int32_t GetLocalPlayerCarId() override;
    // The current game's flag that Scroll Lock toggles; without a game the HUD shows.
    bool IsHudVisible() override;
    bool IsMinimapShown() override;
    kxInput* GetInput() override;
    void PlaySound2D(const kxString& name) override;
    kxVolumeGroup* GetMusicGroup() override;
    kxString GetText(int32_t key) override;
    void DrawCentredMessage(const kxString& text, float alpha) override;
    void DrawMinimapMarker(kxTexture* marker, float x, float y,
                           const kxColour& colour = kxColour(1.0f, 1.0f, 1.0f, 1.0f)) override;
    void DrawRaceText(const kxString& text, int32_t styleHeight, float x, float y, int32_t anchor,
                      const kxColour& colour) override;
    kxString GetMissionName() override;
    void EnsureRecordTable(const kxString& mission) override;
    bool HasRecords(const kxString& mission) override;
    kxRecordPlace AddRecordTime(const kxString& mission, bool lapList, const kxString& name, const kxString& text,
                                float time) override;
    void DrawRaceImage(kxTexture* texture, float x, float y, int32_t anchor) override;
    float RaceTextWidth(const kxString& text, int32_t styleHeight) override;
    // The game camera: mode 9 at the finish, or following a racer in mode 0 (the free camera
    // keeps its mode).
    void ShowFinishCamera() override;
    void FollowWithGameCamera(int32_t entityId) override;
    // The high-score panel, made with the first race that asks for it and added to the game
    // scene, filled from the mission's table.
    bool OpenHighScorePanel(const kxString& mission) override;
    bool HasPanelAskedToContinue() override;
    void CloseHighScorePanel() override;
    kxNewHighScore* GetHighScorePanel() const { return m_highScores.get(); }
    // Pushes the credits screen with a fade-in (nothing before the front end is built).
    void ShowCredits() override;
    void OnLinkedScriptStarted(const kxString& path) override;

    // Run by OnLinkedScriptStarted; none by default.
    std::function<void()> afterLinkedScript;

private:
    // The game screen's weapons, projectiles and explosions, made on first use; none without
    // a game screen.
    kxGameWeapons* Weapons();
    std::unique_ptr<kxGameWeapons> m_weapons;
    std::unique_ptr<kxSharedEffects> m_effects;
    std::unique_ptr<kxViewRay> m_viewRay; // of the game screen's world, also without video
    std::unique_ptr<kxNewHighScore> m_highScores;
};
