#include "frontend/FrontEndServices.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/files/Language.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/Finish.h"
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

void kxFrontEndServices::ClearRaceNodeLists()
{
    kxFinish::List().clear();
}

void kxFrontEndServices::StartRaceNodes()
{
    // A copy: a restarted race may make or end nodes.
    for (kxFinish* finish : std::vector<kxFinish*>(kxFinish::List()))
        finish->RestartRace();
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

kxPhysicsWorld* kxFrontEndServices::GetPhysicsWorld()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen != nullptr ? &screen->GetWorld().GetPhysicsWorld() : nullptr;
}

int32_t kxFrontEndServices::GetLocalPlayerCarId()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    kxPlayerRecord* player = game != nullptr ? game->GetPlayer() : nullptr;
    kxGameCar* car = player != nullptr ? player->GetCar() : nullptr;
    return car != nullptr ? car->GetCarId() : 0;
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
    switch (height)
    {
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
    const kxVector2 position{-0.5f * font->StringWidth(text), -45.0f - 120.0f};
    overlay->DrawStringAligned(text, font, position, kAnchorCentre, kxColour(1.0f, 1.0f, 1.0f, alpha),
                               overlay->GetAlphaShader(), false);
}

void kxFrontEndServices::DrawMinimapMarker(kxTexture* marker, float x, float y)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || marker == nullptr)
        return;
    const kxFloatRect source{0.0f, 0.0f, marker->GetWidth(), marker->GetHeight()};
    overlay->DrawImageAligned(marker, source, kAnchorCentre, kxVector2{x, y}, kAnchorTopLeft,
                              kxColour(1.0f, 1.0f, 1.0f, 1.0f), overlay->GetAlphaShader());
}

void kxFrontEndServices::DrawRaceText(const kxString& text, int32_t styleHeight, float x, float y, int32_t anchor,
                                      const kxColour& colour)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    kxFont* font = RaceTextStyle(styleHeight);
    if (overlay == nullptr || font == nullptr)
        return;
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
    if (FindTable(mission) == nullptr)
        GetConfig().highScoreTables.push_back({mission, {}, {}});
}

bool kxFrontEndServices::HasRecords(const kxString& mission)
{
    const kxHighScoreTable* table = FindTable(mission);
    return table != nullptr && (!table->entries.empty() || !table->secondEntries.empty());
}

kxRecordPlace kxFrontEndServices::AddRecordTime(const kxString& mission, bool lapList, const kxString& name,
                                                const kxString& text, float time)
{
    EnsureRecordTable(mission);
    kxHighScoreTable& table = *FindTable(mission);
    const kxRecordPlace place = lapList ? InsertRecordTime(table.secondEntries, HighScoreEntry{name, text, time}, 5)
                                        : InsertRecordTime(table.entries, HighScoreEntry{name, text, time}, 10);
    GetConfig().Save();
    return place;
}
