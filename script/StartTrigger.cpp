/*
 * Runs a mission's opening and moves its settings to and from the script file. A trigger message
 * goes through the host first, then along the links, and ends with the pause set-up, which reads
 * the same links once more. Rendering keeps no state of its own here: it asks the host for the dim
 * value in each matching pass. Save and Load must walk the fields in the same order, since the
 * stream carries no field names, and both hand over to kxTrigger for the node box and links.
 */
#include "script/StartTrigger.h"

#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/WorldMessages.h"

namespace
{
// The screen-image node is built elsewhere; the mission node only needs to know its class.
constexpr int32_t kScreenImageClassId = HashTypeName("kxScreenImage");

// The data version from which each field is in the file: a field is read when the file's
// version is above its gate.
constexpr int32_t kPauseOnStartGate = 19;
constexpr int32_t kSettingsGate = 12;
constexpr int32_t kTeamsGate = 17;
constexpr int32_t kRushGate = 24;
constexpr int32_t kAiModeGate = 26;
constexpr int32_t kPlayOnceGate = 30;
constexpr int32_t kForcedCarsGate = 32;
} // namespace

void kxStartTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxStartTrigger::OnTrigger(const int32_t& senderId)
{
    kxMissionHost& host = GetMissionHost();
    // Set before the links fire, because a handler run by them may destroy this node and
    // m_settings with it.
    host.SetPlayOnce(m_settings.playOnce);
    // Force 0 means a network client fires none of the links, yet the call still answers true
    // there, so the pause set-up below runs on the client too.
    if (!PassOnLinks(senderId, 0))
        return; // a linked node took the mission away
    if (!m_settings.pauseOnStart)
        return;
    host.SetPauseAtStart(true);
    for (int32_t link : GetLinks())
    {
        // Looked up only now, after the links have fired: a handler may have removed a linked
        // node, and such an id is skipped.
        const kxEntity* node = FindEntityInScene(GetScene(), link);
        if (node && node->GetTypeId() == kScreenImageClassId)
            host.AddPauseImage(link);
    }
}

void kxStartTrigger::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kDimPass)
        return;
    kxMissionHost& host = GetMissionHost();
    const float dim = host.GetDimValue();
    // The dim value is halved, so a value of 1 gives 0.5 and 0.6 gives 0.3; at zero nothing is
    // drawn.
    if (dim != 0.0f)
        host.FillScreen(kxColour(0.0f, 0.0f, 0.0f, 0.5f * dim));
}

void kxStartTrigger::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteByte(m_settings.pauseOnStart);
    stream.WriteByte(m_settings.allowStart);
    stream.WriteInt32(m_settings.name);
    stream.WriteInt32(m_settings.description);
    writer.WriteString(m_settings.internalName);
    writer.WriteString(m_settings.imageName);
    stream.WriteByte(m_settings.multiplay);
    stream.WriteInt32(static_cast<int32_t>(m_settings.teams.size()));
    for (const kxMissionTeam& team : m_settings.teams)
    {
        stream.WriteInt32(team.colour);
        stream.WriteInt32(team.name);
        stream.WriteInt32(static_cast<int32_t>(team.members.size()));
        for (const kxString& member : team.members)
            writer.WriteString(member);
    }
    stream.WriteInt32(m_settings.respect);
    stream.WriteInt32(m_settings.money);
    stream.WriteInt32(m_settings.contacts);
    stream.WriteInt32(m_settings.aiMode);
    stream.WriteByte(m_settings.playOnce);
    // No count is written, because the array always holds four entries, unused ones included.
    // Changing its size would shift the node box and links that follow in the file.
    for (const kxForcedCar& car : m_settings.forcedCars)
    {
        writer.WriteString(car.carName);
        stream.WriteInt32(car.colour);
    }
    kxTrigger::Save(writer);
}

// The gates split the file by age. Version 25, for example, passes the gates 19, 12, 17 and 24, so
// it reads everything up to contacts; aiMode then stays 2, playOnce stays 1 and the forced cars
// stay as they were.
void kxStartTrigger::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    const int32_t version = reader.GetDataVersion();
    // Written first, but read only from version 20 on: older files begin with allow start.
    if (version > kPauseOnStartGate)
        m_settings.pauseOnStart = stream.ReadByte();
    if (version > kSettingsGate)
    {
        m_settings.allowStart = stream.ReadByte();
        m_settings.name = stream.ReadInt32();
        m_settings.description = stream.ReadInt32();
        reader.ReadString(m_settings.internalName);
        reader.ReadString(m_settings.imageName);
    }
    if (version > kTeamsGate)
    {
        m_settings.multiplay = stream.ReadByte();
        // A team takes at least its colour, name and member count.
        m_settings.teams.resize(static_cast<size_t>(reader.ReadCount(12)));
        for (kxMissionTeam& team : m_settings.teams)
        {
            team.colour = stream.ReadInt32();
            team.name = stream.ReadInt32();
            team.members.resize(static_cast<size_t>(reader.ReadCount(4)));
            for (kxString& member : team.members)
                reader.ReadString(member);
        }
    }
    if (version > kRushGate)
    {
        m_settings.respect = stream.ReadInt32();
        m_settings.money = stream.ReadInt32();
        m_settings.contacts = stream.ReadInt32();
    }
    if (version > kAiModeGate)
        m_settings.aiMode = stream.ReadInt32();
    if (version > kPlayOnceGate)
        m_settings.playOnce = stream.ReadByte();
    if (version > kForcedCarsGate)
    {
        for (kxForcedCar& car : m_settings.forcedCars)
        {
            reader.ReadString(car.carName);
            car.colour = stream.ReadInt32();
        }
    }
    // A header read stops after the settings.
    if (reader.GetFullGraph())
        kxTrigger::Load(reader);
}
