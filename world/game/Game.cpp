/*
 * Runs one game on a game screen: it sets up the camera, the minimap resources and a player
 * record, then times on-screen messages and plays their voices. The player is kept as an entity id
 * and looked up in the scene on each request, so no pointer to it is held between calls. A game
 * reset empties the messages and player starts, then either destroys the game or takes a new
 * player.
 */
#include "world/game/Game.h"

#include "engine/Engine.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/net/ServerScene.h"
#include "engine/sound/SoundChannel.h"
#include "render/Shader.h"
#include "render/ShaderParams.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <algorithm>

kxGame::kxGame(kxGameScreen& screen) : m_screen(screen)
{
    kxScene& scene = screen.GetScene();
    // The previous game's camera goes first and the screen's pointer is cleared, so the screen
    // holds none if the services create no new one.
    if (kxGameCamera* previous = screen.GetGameCamera())
    {
        previous->GetEntity().Destroy();
        screen.SetGameCamera(nullptr);
    }
    kxGameCamera* camera = screen.GetServices().CreateGameCamera(scene);
    if (camera)
    {
        camera->SetMainCamera(true);
        screen.SetGameCamera(camera);
        screen.GetWorld().renderCamera = &camera->GetCamera();
    }

    if (kxVideo* video = screen.GetVideo())
    {
        // Null when the overlay is not a kxShaderParams; the shaders below then get a null parent.
        kxShaderParams* overlay = dynamic_cast<kxShaderParams*>(screen.GetEngine().GetOverlay());
        minimapMask.reset(video->LoadTexture(u"MapMask.KXT"));
        minimapMaskShader.reset(video->LoadShader(u"kxSprite_MapMask.KXS"));
        minimap.reset(video->LoadTexture(u"Map.KXT"));
        minimapShader.reset(video->LoadShader(u"kxSprite_Map.KXS"));
        minimapBorder.reset(video->LoadTexture(u"MapBorder.KXT"));
        minimapDot.reset(video->LoadTexture(u"MapDot.KXT"));
        for (kxShader* shader : {minimapMaskShader.get(), minimapShader.get()})
            if (shader)
                shader->SetParent(overlay);
    }
    TakeNewPlayer();
}

kxGame::~kxGame()
{
    // PlayMessageVoice starts sounds with this object as their handle, so the audio must drop it
    // before the object is gone.
    if (kxAudio* audio = m_screen.GetEngine().GetAudio())
        audio->ForgetHandle(this);
}

void kxGame::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxGame::TakeNewPlayer()
{
    kxPlayerRecord* player = m_screen.GetServices().CreatePlayer(m_screen.GetScene());
    kxEntity* entity = dynamic_cast<kxEntity*>(player);
    // Id 0 stands for no player: none was created, or the record is not an entity.
    m_playerId = entity ? entity->GetId() : 0;
}

kxPlayerRecord* kxGame::GetPlayer() const
{
    return dynamic_cast<kxPlayerRecord*>(m_screen.GetScene().Find(m_playerId));
}

void kxGame::Restart()
{
    messages.clear();
}

void kxGame::Reload()
{
    m_screen.GetServices().LoadVehicleCatalogue();
    ReloadScript();
}

bool kxGame::IsNearViewpoint(const kxVector3& point) const
{
    // With no player starts recorded, as right after a reset, every point counts as near.
    if (playerStarts.empty())
        return true;
    return std::any_of(playerStarts.begin(), playerStarts.end(), [&point](const PlayerStartRecord& viewpoint) {
        // Squared distance against 2000 squared: 1999 units away is near, exactly 2000 is not.
        return VectorLengthSquared(viewpoint.position - point) < 4000000.0f;
    });
}

void kxGame::OnGameReset(const uint8_t& gameGoesOn)
{
    messages.clear();
    playerStarts.clear();
    if (gameGoesOn == 0)
    {
        Destroy();
        return;
    }
    // The previous record removes itself on the same broadcast.
    TakeNewPlayer();
}

void kxGame::OnUpdate(const float& tick)
{
    if (messages.empty())
        return;
    messageTimer -= tick;
    if (messageTimer <= 0.0f)
    {
        messages.erase(messages.begin());
        // The next message gets its full time; the overshoot of the last tick is not carried over.
        messageTimer = kNextMessageTime;
    }
}

void kxGame::ShowMessage(int32_t kind, const kxString& text)
{
    messageTimer = kMessageShowTime;
    messages.clear();
    messages.push_back({kind, text});
}

void kxGame::StopVoice()
{
    if (channel)
        channel->Stop();
}

void kxGame::PlayMessageVoice(int32_t kind, int32_t textKey)
{
    // The text comes before the audio check, so it shows without sound too.
    ShowMessage(kind, m_screen.GetEngine().GetLanguage().GetString(textKey));
    kxAudio* audio = m_screen.GetEngine().GetAudio();
    if (!audio)
        return;
    const float volume = m_screen.GetServices().GetSoundVolume();
    const kxString voice = FormatWide("Audio\\%d.WAV", textKey);
    // Key 120 plays Audio\120.WAV, cutting off the voice before it; without that file a beep plays
    // and stops nothing.
    if (FileExists(voice))
    {
        StopVoice();
        audio->PlaySound2D(voice, volume, this);
        return;
    }
    audio->PlaySound2D(u"MessageBeep.WAV", volume, this);
}

// Returns the index after the match, to be passed back as start for the next one, or -1 when none
// is left. With "gate" and a helper "GATE7" at index 4, suffix is "7" and the result 5. Only the
// prefix is upper-cased; names are compared as stored.
int32_t kxGame::FindMissionHelper(const kxString& prefix, kxString& suffix, kxVector3& position, kxVector3& aimPoint,
                                  kxVector3& direction, int32_t start) const
{
    const kxString upper = prefix.Upper();
    const std::vector<MissionHelper>& helpers = m_screen.GetWorld().GetMissionHelpers();
    for (int32_t i = start < 0 ? 0 : start; i < static_cast<int32_t>(helpers.size()); ++i)
    {
        const MissionHelper& helper = helpers[static_cast<size_t>(i)];
        if (!helper.name.StartsWith(upper))
            continue;
        suffix = helper.name.MidToEnd(upper.Length());
        position = helper.position;
        aimPoint = helper.aimPoint;
        direction = (helper.position - helper.aimPoint).Normalized();
        return i + 1;
    }
    // Only a search from exactly 0 warns and fills in defaults; a continued search that runs out
    // leaves the outputs untouched.
    if (start == 0)
    {
        kxLog::Warning("Cannot find missionhelper %s. Crash might result.", prefix);
        suffix = prefix;
        position = kxVector3();
        aimPoint = kxVector3();
        direction = kxVector3(0.0f, 0.0f, 1.0f);
    }
    return -1;
}
