// kxMissionHost: what the mission nodes ask of the running game.
//
// The nodes sit above the world layer but need a few things of the game screen, the current
// game and the settings store, which live in layers of their own: the network role of this
// machine, the game scene and its physics world, the local player's car, the input device,
// one-shot sounds and language texts, the play-once flag, the hold at the start of a mission with its
// screen images and its dimming, a full-screen fill for the dimming, and the settings store's
// "mission played" mark. The program hands the script layer its implementation
// (frontend/FrontEndServices.h) with SetMissionHost, and that one answers every operation;
// kxHeadlessMissionHost answers "none" to all (an offline game without a scene), which is what
// the nodes see when no host was set (tools, tests).
//
// The one thing to know: the host is borrowed, not owned; whoever sets it clears it (null)
// before it goes. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class kxExplosionPool;
class kxInput;
class kxTexture;
class kxPhysicsWorld;
class kxProjectilePool;
class kxScene;
class kxServerScene;
class kxVolumeGroup;

// Where a time went in a record list: its index (-1 when it was not added) and whether the
// list was empty before.
struct kxRecordPlace
{
    int32_t index = -1;
    bool listWasEmpty = false;
};

// The rule of the record lists, for any entry with a float time: the entry goes before the
// first entry with a larger time, or at the end, and the list is cut back to capacity. A list
// with room keeps every time played; a full one keeps the fastest.
template <typename Entry>
kxRecordPlace InsertRecordTime(std::vector<Entry>& list, Entry entry, size_t capacity)
{
    kxRecordPlace place;
    place.listWasEmpty = list.empty();
    if (list.empty())
    {
        list.push_back(std::move(entry));
        place.index = 0;
        return place;
    }
    size_t at = 0;
    while (at < list.size() && list[at].time <= entry.time)
        ++at;
    if (at >= capacity)
        return place;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    if (list.size() > capacity)
        list.resize(capacity);
    place.index = static_cast<int32_t>(at);
    return place;
}

class kxMissionHost
{
public:
    virtual ~kxMissionHost() = default;

    // --- Network role ---

    // The network server scene while this machine hosts a network game, else none.
    virtual kxServerScene* GetNetServerScene() = 0;
    // The network client scene while this machine takes part in a network game; else none.
    virtual kxScene* GetNetClientScene() = 0;
    // True while this machine takes part in a network game as a client (the host has a client
    // to itself too, and a server scene).
    virtual bool HasNetClient() = 0;

    // --- The game ---

    // The game screen's entity scene, into which the loaders read scripts; none without a game.
    virtual kxScene* GetGameScene() = 0;
    // The current game's play-once flag.
    virtual void SetPlayOnce(uint8_t playOnce) = 0;
    // The game's physics world, in which volumes test what they watch; none without a game.
    virtual kxPhysicsWorld* GetPhysicsWorld() = 0;
    // The explosions of the game, in which wrecked cars go up; none without a game.
    virtual kxExplosionPool* GetExplosionPool() = 0;
    // The unguided rockets of the game, which the helicopter boss fires; none without a game.
    virtual kxProjectilePool* GetRocketPool() = 0;
    // The entity id of the local player's car; 0 without one.
    virtual int32_t GetLocalPlayerCarId() = 0;
    // The current game's HUD-visible flag (the race and checkpoint messages show only while
    // it is set).
    virtual bool IsHudVisible() = 0;
    // The player's HUD drew the minimap in this frame (markers on the map draw only then).
    virtual bool IsMinimapShown() = 0;

    // --- Input, sound and text ---

    // The engine's input device, asked by the fixed tick; none headless.
    virtual kxInput* GetInput() = 0;
    // A one-shot sound without position at the sound-effects volume.
    virtual void PlaySound2D(const kxString& name) = 0;
    // The volume group the game's music plays in (the music volume setting); none headless.
    virtual kxVolumeGroup* GetMusicGroup() = 0;
    // The current language's text of the key.
    virtual kxString GetText(int32_t key) = 0;

    // --- Holding the game at the start of a mission ---

    // The game screen's pause-at-start flag: while set the game stays paused and dims until a
    // key is pressed.
    virtual void SetPauseAtStart(bool pause) = 0;
    // Appends a node to the list of screen images the paused game keeps updating.
    virtual void AddPauseImage(int32_t nodeId) = 0;
    // The dimming of the held game, 0 (none) to 1.
    virtual float GetDimValue() = 0;
    // Fills the whole viewport with the colour through the 2-D overlay (nothing without video).
    virtual void FillScreen(const kxColour& colour) = 0;

    // --- Race drawing (the 800 x 600 overlay, nothing without video) ---

    // A race or checkpoint message: centred, 120 units above the middle, in the 45-high text
    // style, white with the alpha.
    virtual void DrawCentredMessage(const kxString& text, float alpha) = 0;
    // A minimap marker centred at the overlay point, tinted with the colour.
    virtual void DrawMinimapMarker(kxTexture* marker, float x, float y,
                                   const kxColour& colour = kxColour(1.0f, 1.0f, 1.0f, 1.0f)) = 0;

    // A race text at an overlay point (x, y from the anchor) in the text style of that height.
    virtual void DrawRaceText(const kxString& text, int32_t styleHeight, float x, float y, int32_t anchor,
                              const kxColour& colour) = 0;

    // A race picture at an overlay offset from the anchor, at its own size.
    virtual void DrawRaceImage(kxTexture* texture, float x, float y, int32_t anchor) = 0;
    // The width of a race text in the text style of that height (0 without video).
    virtual float RaceTextWidth(const kxString& text, int32_t styleHeight) = 0;

    // --- The race's end ---

    // The game camera shows the finish (mode 9, unless it is the free camera).
    virtual void ShowFinishCamera() = 0;
    // The game camera follows the entity (mode 0, unless it is the free camera): a player who
    // finished a network race watches the others.
    virtual void FollowWithGameCamera(int32_t entityId) = 0;
    // Whether the open high-score panel asked to go on (its OK button was clicked).
    virtual bool HasPanelAskedToContinue() = 0;
    // Takes the high-score panel off the screen and out of the game scene.
    virtual void CloseHighScorePanel() = 0;
    // Opens the high-score panel for the mission; false when there is none to open.
    virtual bool OpenHighScorePanel(const kxString& mission) = 0;

    // The game is over: the credits screen comes in with a fade-in over it.
    virtual void ShowCredits() = 0;

    // A linked script has been read into the running game and its roots started (the program
    // may finish setting up what the script began, as after a mission's first load).
    virtual void OnLinkedScriptStarted(const kxString& path) = 0;

    // --- Settings store ---

    // Marks a linked mission as played and saves the settings.
    virtual void MarkMissionPlayed(const kxString& path) = 0;
    // The current mission's name (the script's base name), which names its record tables.
    virtual kxString GetMissionName() = 0;
    // Makes sure the mission has a record table.
    virtual void EnsureRecordTable(const kxString& mission) = 0;
    // Whether the mission's table holds any race or lap time.
    virtual bool HasRecords(const kxString& mission) = 0;
    // Files a time in the mission's race-time list (lapList false, at most 10) or lap-time list
    // (at most 5) by InsertRecordTime and saves the settings.
    virtual kxRecordPlace AddRecordTime(const kxString& mission, bool lapList, const kxString& name,
                                        const kxString& text, float time) = 0;
};

// The nodes without the layers above: no network, game, input, sound, texts, drawing, camera,
// panel or settings store; every question is answered "none" and every request does nothing.
class kxHeadlessMissionHost : public kxMissionHost
{
public:
    kxServerScene* GetNetServerScene() override { return nullptr; }
    kxScene* GetNetClientScene() override { return nullptr; }
    bool HasNetClient() override { return false; }
    kxScene* GetGameScene() override { return nullptr; }
    void SetPlayOnce(uint8_t) override {}
    kxPhysicsWorld* GetPhysicsWorld() override { return nullptr; }
    kxExplosionPool* GetExplosionPool() override { return nullptr; }
    kxProjectilePool* GetRocketPool() override { return nullptr; }
    int32_t GetLocalPlayerCarId() override { return 0; }
    bool IsHudVisible() override { return true; }
    bool IsMinimapShown() override { return true; }
    kxInput* GetInput() override { return nullptr; }
    void PlaySound2D(const kxString&) override {}
    kxVolumeGroup* GetMusicGroup() override { return nullptr; }
    kxString GetText(int32_t) override { return kxString(); }
    void SetPauseAtStart(bool) override {}
    void AddPauseImage(int32_t) override {}
    float GetDimValue() override { return 0.0f; }
    void FillScreen(const kxColour&) override {}
    void DrawCentredMessage(const kxString&, float) override {}
    void DrawMinimapMarker(kxTexture*, float, float, const kxColour&) override {}
    void DrawRaceText(const kxString&, int32_t, float, float, int32_t, const kxColour&) override {}
    void DrawRaceImage(kxTexture*, float, float, int32_t) override {}
    float RaceTextWidth(const kxString&, int32_t) override { return 0.0f; }
    void ShowFinishCamera() override {}
    void FollowWithGameCamera(int32_t) override {}
    bool HasPanelAskedToContinue() override { return false; }
    void CloseHighScorePanel() override {}
    bool OpenHighScorePanel(const kxString&) override { return false; }
    void ShowCredits() override {}
    void OnLinkedScriptStarted(const kxString&) override {}
    void MarkMissionPlayed(const kxString&) override {}
    kxString GetMissionName() override { return kxString(); }
    void EnsureRecordTable(const kxString&) override {}
    bool HasRecords(const kxString&) override { return false; }
    kxRecordPlace AddRecordTime(const kxString&, bool, const kxString&, const kxString&, float) override
    {
        return {};
    }
};

// The host set last, or the headless host.
kxMissionHost& GetMissionHost();
// Borrows the host (null goes back to the headless host).
void SetMissionHost(kxMissionHost* host);
