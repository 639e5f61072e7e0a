// kxMissionHost: what the mission nodes ask of the running game.
//
// The nodes sit above the world layer but need a few things of the game screen, the current
// game and the settings store, which live in layers of their own: the network role of this
// machine, the game scene, the play-once flag, the hold at the start of a mission with its
// screen images and its dimming, a full-screen fill for the dimming, and the settings store's
// "mission played" mark. The program hands the script layer one implementation with
// SetMissionHost; every operation here has a do-nothing answer (an offline game without a
// scene), which is what the nodes see when no host was set.
//
// The one thing to know: the host is borrowed, not owned; whoever sets it clears it (null)
// before it goes. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>

class kxScene;
class kxServerScene;

class kxMissionHost
{
public:
    virtual ~kxMissionHost() = default;

    // --- Network role ---

    // The network server scene while this machine hosts a network game, else none.
    virtual kxServerScene* GetNetServerScene() { return nullptr; }
    // True while this machine takes part in a network game as a client (the host has a client
    // to itself too, and a server scene).
    virtual bool HasNetClient() { return false; }

    // --- The game ---

    // The game screen's entity scene, into which the loaders read scripts; none without a game.
    virtual kxScene* GetGameScene() { return nullptr; }
    // The current game's play-once flag.
    virtual void SetPlayOnce(uint8_t playOnce) { (void)playOnce; }

    // --- Holding the game at the start of a mission ---

    // The game screen's pause-at-start flag: while set the game stays paused and dims until a
    // key is pressed.
    virtual void SetPauseAtStart(bool pause) { (void)pause; }
    // Appends a node to the list of screen images the paused game keeps updating.
    virtual void AddPauseImage(int32_t nodeId) { (void)nodeId; }
    // The dimming of the held game, 0 (none) to 1.
    virtual float GetDimValue() { return 0.0f; }
    // Fills the whole viewport with the colour through the 2-D overlay (nothing without video).
    virtual void FillScreen(const kxColour& colour) { (void)colour; }

    // --- Settings store ---

    // Marks a linked mission as played and saves the settings.
    virtual void MarkMissionPlayed(const kxString& path) { (void)path; }
};

// The host set last, or a do-nothing host.
kxMissionHost& GetMissionHost();
// Borrows the host (null goes back to the do-nothing host).
void SetMissionHost(kxMissionHost* host);
