/*
 * Passes the enter and leave reports of a volume on to other nodes. The message map sends each
 * kind of report to its own handler, and both handlers end in Relay with their own list and
 * message type. Save and Load keep the node box and the four lists in one shared order; the near
 * list is stored but not relayed here.
 */
#include "script/events/PlayerCarTrigger.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/TriggerMessages.h"
#include "world/EntityQueries.h"

#include <cstring>

void kxPlayerCarTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnVolumeEnter>(kxVolumeEnter_Type());
    map.On<&ThisClass::OnVolumeLeave>(kxVolumeLeave_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxPlayerCarTrigger::OnVolumeEnter(const kxVolumeEnter& report)
{
    Relay(enterLinks, kxVolumeEnter_TypeId, &report, int32_t(sizeof(report)));
}

void kxPlayerCarTrigger::OnVolumeLeave(const kxVolumeLeave& report)
{
    Relay(leaveLinks, kxVolumeLeave_TypeId, &report, int32_t(sizeof(report)));
}

void kxPlayerCarTrigger::Relay(const std::vector<int32_t>& list, int32_t messageType, const void* report, int32_t size)
{
    // A relayed node may change the list; each entry is read afresh.
    for (size_t i = 0; i < list.size(); ++i)
        if (kxEntity* node = FindEntityInScene(GetScene(), list[i]))
        {
            // Each node gets a fresh copy, so what one receiver writes into it does not reach the
            // next one. The report has to fit in these 64 bytes; both handlers pass the sizeof of
            // their report.
            uint8_t copy[64];
            std::memcpy(copy, report, size_t(size));
            node->HandleMessage(messageType, copy, size, 0);
        }
}

void kxPlayerCarTrigger::Save(kxSerializeSave& writer)
{
    writer.GetStream().Write(nodeBox, sizeof(nodeBox));
    writer.WriteRefList(enterLinks);
    writer.WriteRefList(leaveLinks);
    writer.WriteRefList(nearLinks);
    writer.WriteRefList(links);
}

// Reads the fields in the order Save writes them; a field added to one has to be added at the same
// place in the other.
void kxPlayerCarTrigger::Load(kxSerializeLoad& reader)
{
    reader.GetStream().ReadBytes(nodeBox, sizeof(nodeBox));
    reader.ReadRefList(enterLinks);
    reader.ReadRefList(leaveLinks);
    reader.ReadRefList(nearLinks);
    reader.ReadRefList(links);
}
