#include "frontend/FrontEndServices.h"

#include "engine/Engine.h"
#include "engine/Overlay.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "render/Video.h"
#include "script/ScriptParameter.h"
#include "world/GameScreen.h"
#include "world/ScriptGame.h"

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

int32_t kxFrontEndServices::GetReflectionOption() const
{
    return GetOptions().reflections.value;
}

float kxFrontEndServices::GetSoundVolume() const
{
    return GetOptions().effectsVolume.value;
}

void kxFrontEndServices::PushMainMenu()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen != nullptr && GetMainMenu() != nullptr)
        screen->GetEngine().PushMLP(GetMainMenu(), false);
}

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

kxScene* kxFrontEndServices::GetGameScene()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? &screen->GetScene() : nullptr;
}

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
    kxFloatRect whole{0.0f, 0.0f, static_cast<float>(devices.video->GetViewportWidth()),
                      static_cast<float>(devices.video->GetViewportHeight())};
    devices.overlay->FillRect(whole, colour, devices.overlay->GetAlphaShader());
}

void kxFrontEndServices::MarkMissionPlayed(const kxString& path)
{
    GetConfig().MarkMissionPlayed(path);
}
