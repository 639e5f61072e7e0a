// kxStartTrigger: the mission node, first root of every mission script, with the mission's
// settings.
//
// The front end's mission list reads the settings from a header read of the script (the node
// then reads only its own fields, see kxSerializeLoad's full-graph flag); the game reads them
// when the mission starts. Triggered, the node hands the play-once flag to the current game,
// passes the triggering on to its links and, when the mission pauses on start, holds the game
// paused with its linked screen images running; while the game is held it dims the screen in
// render pass 29. It answers no enabled test: a disabled mission node still starts.
//
// The one thing to know: fields were added to the file over the data versions; each is read
// only from the version that has it and keeps its start value in older files. Saving always
// writes the current layout. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <array>
#include <cstdint>
#include <vector>

struct kxRenderPass;

// Team colours: 0 red, 1 blue, 2 green, 3 gold.
struct kxMissionTeam
{
    int32_t colour = 0;
    int32_t name = 0; // language key
    std::vector<kxString> members;
};

struct kxForcedCar
{
    kxString carName;
    int32_t colour = 0;
};

struct kxMissionSettings
{
    uint8_t pauseOnStart = 0;
    uint8_t allowStart = 0;  // a linked script marks the mission as played
    int32_t name = 0;        // language key
    int32_t description = 0; // language key
    kxString internalName;
    kxString imageName;
    uint8_t multiplay = 0;
    std::vector<kxMissionTeam> teams;
    // Rush thresholds, read by the mission list.
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    std::array<kxForcedCar, 4> forcedCars;
    int32_t aiMode = 2;
    uint8_t playOnce = 1;
};

class kxStartTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxStartTrigger, kxTrigger)
public:
    // The render pass in which the held game is dimmed.
    static constexpr int32_t kDimPass = 29;

    kxStartTrigger() = default;

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const kxMissionSettings& GetSettings() const { return m_settings; }
    kxMissionSettings& Settings() { return m_settings; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxMissionSettings m_settings;
};
