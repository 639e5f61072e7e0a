// kxFrontEndServices: how the game screen and the mission nodes reach the front end, the
// settings and each other.
//
// The game screen (world layer) and the mission nodes (script layer) ask the layers above them
// through kxGameServices and kxMissionHost; this one object, made by BuildFrontEnd together with
// the game screen, answers both: the resume entry, the display mode and the video and sound
// options come from the front end's settings; the network role, the game scene, the start hold
// and the dimming come from the game screen; the played-mission mark and the race records go to
// the settings store; the race texts are drawn with the game screen's text styles.
//
// The one thing to know: it reads the game screen through kxGameScreen::Get() on every call, so
// it answers "none" before the game screen exists and after it went. Main thread only.
#pragma once

#include "script/MissionHost.h"
#include "world/GameServices.h"

class kxFrontEndServices : public kxGameServices, public kxMissionHost
{
public:
    // --- kxGameServices: the front end ---
    void SetGameResumable(bool resumable) override;
    void SaveAndApplyVideoMode() override;
    void ApplyAudioVideoSettings() override;
    int32_t GetMotionBlurOption() const override;
    int32_t GetReflectionOption() const override;
    float GetSoundVolume() const override;

    // --- kxGameServices: the racing modes ---
    int32_t CreateRacerDescription(kxScene& gameScene, const kxString& name, const kxString& secondName,
                                   const kxString& carName, bool computerDriven) override;
    // The finish nodes' list (the racing modes' create-player and start nodes join later).
    void ClearRaceNodeLists() override;
    void StartRaceNodes() override;

    // --- kxMissionHost ---
    kxServerScene* GetNetServerScene() override;
    bool HasNetClient() override;
    kxScene* GetGameScene() override;
    void SetPlayOnce(uint8_t playOnce) override;
    void SetPauseAtStart(bool pause) override;
    void AddPauseImage(int32_t nodeId) override;
    float GetDimValue() override;
    void FillScreen(const kxColour& colour) override;
    void MarkMissionPlayed(const kxString& path) override;
    kxPhysicsWorld* GetPhysicsWorld() override;
    int32_t GetLocalPlayerCarId() override;
    kxInput* GetInput() override;
    void PlaySound2D(const kxString& name) override;
    kxString GetText(int32_t key) override;
    void DrawCentredMessage(const kxString& text, float alpha) override;
    void DrawMinimapMarker(kxTexture* marker, float x, float y) override;
    void DrawRaceText(const kxString& text, int32_t styleHeight, float x, float y, int32_t anchor,
                      const kxColour& colour) override;
    kxString GetMissionName() override;
    void EnsureRecordTable(const kxString& mission) override;
    bool HasRecords(const kxString& mission) override;
    kxRecordPlace AddRecordTime(const kxString& mission, bool lapList, const kxString& name, const kxString& text,
                                float time) override;
};
