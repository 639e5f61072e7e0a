// kxGame: the game-rules object of a running game, the game screen's current game.
//
// An entity of the game scene made by the loading screen (as a kxScriptGame). On construction
// it replaces the game camera with a new main camera and takes a player record. It holds the
// on-screen message of the moment with its voice, the minimap's textures and sprite shaders,
// the player start records of the racing modes and the search over the world's mission
// helpers; the HUD, race and mission nodes read them.
//
// The one thing to know: the game lives until a kxGameReset with payload 0 (the game screen's
// ResetGame at the end of a game) destroys it; a reset with payload 1 (a mission being loaded)
// keeps it and gives it a fresh player record. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "engine/sound/Audio.h"
#include "world/WorldMessages.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxGameCar;
class kxGameScreen;
class kxPlayerRecord;
class kxShader;
class kxTexture;

struct GameMessage
{
    int32_t kind = 0; // carried for the readers of the list
    kxString text;
};

struct PlayerStartRecord
{
    int32_t entityId = 0;
    kxVector3 position;
    kxQuaternion orientation;
};

class kxGame : public kxEntity, public kxOneShotHandle
{
    KX_ENTITY_CLASS(kxGame, kxEntity)
public:
    static constexpr float kMessageShowTime = 6.0f;
    static constexpr float kNextMessageTime = 4.0f;

    explicit kxGame(kxGameScreen& screen);
    ~kxGame() override;

    // Empties the message list.
    virtual void Restart();
    virtual void StartScript() {}
    virtual void ReloadScript() {}
    virtual void RespawnCar(kxGameCar& car) { (void)car; }
    // 0: the game ends and destroys itself; 1: a new mission, a new player record.
    virtual void OnGameReset(const uint8_t& gameGoesOn);
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass) { (void)pass; }

    // The vehicle catalogue, then ReloadScript.
    void Reload();
    // The text alone in the message list, shown for six seconds.
    void ShowMessage(int32_t kind, const kxString& text);
    // ShowMessage with the language text of the key, spoken by "Audio\<key>.WAV" (the voice
    // still playing stops first) or, without that file, by "MessageBeep.WAV".
    void PlayMessageVoice(int32_t kind, int32_t textKey);
    // The first mission helper from start on whose name begins with the prefix (any case):
    // suffix, position, aim point and the direction from the aim point to the position, and
    // the index to continue from. -1 without one; then, for start 0 only, a warning and neutral
    // outputs (the prefix, the origin, direction (0, 0, 1)), so the caller can go on.
    int32_t FindMissionHelper(const kxString& prefix, kxString& suffix, kxVector3& position, kxVector3& aimPoint,
                              kxVector3& direction, int32_t start) const;

    // The local player's record; none without one.
    kxPlayerRecord* GetPlayer() const;
    // Makes the record with that id the local player (the create-human-driver node).
    void SetLocalPlayer(int32_t playerId) { m_playerId = playerId; }
    int32_t GetLocalPlayerId() const { return m_playerId; }
    kxGameScreen& GetScreen() const { return m_screen; }

    kxString scriptName;
    kxString scriptPath;
    uint8_t missionFlag = 0;
    std::vector<GameMessage> messages;
    float messageTimer = 0.0f;
    // The viewpoints of the game: the racers' cars, kept current by the cars themselves.
    std::vector<PlayerStartRecord> playerStarts;
    // Within 2000 units of a viewpoint; with no viewpoints every point is.
    bool IsNearViewpoint(const kxVector3& point) const;
    bool minimapVisible = true;
    // The player's HUD is drawn while set (Scroll Lock toggles it).
    bool hudVisible = true;
    // The player's HUD drew the minimap in the frame being drawn. What lies on the map (the
    // checkpoints' markers, the racers' dots, the HUD links' marks) is drawn only over it, so
    // nothing is left floating in its corner once the player's driver is gone or the HUD hidden.
    bool minimapDrawn = false;
    // A race's result screen was drawn in the frame being drawn: its lines fill the middle of
    // the screen, so the pause text goes below them.
    bool resultDrawn = false;

    std::unique_ptr<kxTexture> minimapMask;
    std::unique_ptr<kxShader> minimapMaskShader;
    std::unique_ptr<kxTexture> minimap;
    std::unique_ptr<kxShader> minimapShader;
    std::unique_ptr<kxTexture> minimapBorder;
    std::unique_ptr<kxTexture> minimapDot;

private:
    void TakeNewPlayer();
    void StopVoice();

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxGameScreen& m_screen;
    int32_t m_playerId = 0;
};
