// kxFrontEndServices: how the game screen and the mission nodes reach the front end, the
// settings and each other.
//
// The game screen (world layer) and the mission nodes (script layer) ask the layers above them
// through kxGameServices and kxMissionHost; this one object, made by BuildFrontEnd together with
// the game screen, answers both: the resume entry, the display mode and the video and sound
// options come from the front end's settings; the network role, the game scene, the start hold
// and the dimming come from the game screen; the played-mission mark goes to the settings store.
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
    void PushMainMenu() override;

    // --- kxGameServices: the racing modes ---
    int32_t CreateRacerDescription(kxScene& gameScene, const kxString& name, const kxString& secondName,
                                   const kxString& carName, bool computerDriven) override;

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
};
