/*
 * Reports from the world are turned into firings of the node's links. For kills, OnTrigger
 * registers the listener and fills m_watched, and OnEntityKilled takes the victim off that list
 * and decides whether to fire. For volumes, the enter and leave nodes only unpack their report and
 * hand it to the shared OnVolume. In both cases m_subject is set before the links fire, so a node
 * reached by them can already ask for it.
 */
#include "script/events/EntityKilledEvent.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <algorithm>

namespace
{
// Id 0 means there is no subject yet, and the list is left as it was. The cast is unchecked, so
// the query must carry a std::vector<int32_t>.
void AnswerSubject(int32_t subject, void* list)
{
    if (subject != 0)
        static_cast<std::vector<int32_t>*>(list)->push_back(subject);
}
} // namespace

void kxEntityKilledEvent::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnGetTriggerTarget>(kxGetTriggerTarget_Type());
    map.On<&ThisClass::OnEntityKilled>(kxEntityKilled_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxEntityKilledEvent::OnTrigger(const int32_t& senderId)
{
    // A nonzero result means the sender took the listener itself; its subjects are then not asked
    // for.
    kxScene* scene = GetScene();
    // The sender itself may be the entity to watch (a car, a player record).
    if (SendAddEntityListener(scene, senderId, GetId()) != 0)
    {
        m_watched.push_back(senderId);
        return;
    }
    std::vector<int32_t> subjects;
    if (!GetTriggerTargets(scene, senderId, subjects, 0))
        return;
    for (int32_t id : subjects)
    {
        m_watched.push_back(id);
        SendAddEntityListener(scene, id, GetId());
    }
}

void kxEntityKilledEvent::OnGetTriggerTarget(void* list)
{
    AnswerSubject(m_subject, list);
}

void kxEntityKilledEvent::OnEntityKilled(const kxEntityKilled& report)
{
    // A report that arrives while the node is disabled changes nothing: the victim stays in
    // m_watched and the subject is kept.
    if (!IsEnabledFlag())
        return;
    const auto listed = std::find(m_watched.begin(), m_watched.end(), report.victimId);
    if (listed != m_watched.end())
        m_watched.erase(listed);
    if (subjectMode == Victim)
        m_subject = report.victimId;
    else if (subjectMode == Killer)
        m_subject = report.killerId;
    // The victim has to be erased before this test. With 7 and 9 watched under AllKilled, the
    // death of 7 leaves one entry and fires nothing; the death of 9 empties the list and fires.
    if (fireMode == EveryKill || (fireMode == AllKilled && m_watched.empty()))
        FireOwnLinks(0);
}

void kxEntityKilledEvent::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteInt32(subjectMode);
    writer.GetStream().WriteInt32(fireMode);
    kxTrigger::Save(writer);
}

void kxEntityKilledEvent::Load(kxSerializeLoad& reader)
{
    subjectMode = reader.GetStream().ReadInt32();
    fireMode = reader.GetStream().ReadInt32();
    kxTrigger::Load(reader);
}

void kxVolumeEvent::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGetTriggerTarget>(kxGetTriggerTarget_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxVolumeEvent::OnGetTriggerTarget(void* list)
{
    AnswerSubject(m_subject, list);
}

// For anchor 3 and entity 8 the subject becomes 8 in MovedEntity mode and 3 in VolumeAnchor mode.
// Another value read from a file matches neither, so the earlier subject stays and the links still
// fire.
void kxVolumeEvent::OnVolume(int32_t anchorId, int32_t entityId)
{
    if (!IsEnabledFlag())
        return;
    if (subjectMode == MovedEntity)
        m_subject = entityId;
    else if (subjectMode == VolumeAnchor)
        m_subject = anchorId;
    FireOwnLinks(0);
}

void kxVolumeEvent::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteInt32(subjectMode);
    kxTrigger::Save(writer);
}

void kxVolumeEvent::Load(kxSerializeLoad& reader)
{
    subjectMode = reader.GetStream().ReadInt32();
    kxTrigger::Load(reader);
}

void kxEnterEvent::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    // Only the enter report is mapped here; the subject answer, loading and saving are mapped in
    // kxVolumeEvent.
    map.On<&ThisClass::OnVolumeEnter>(kxVolumeEnter_Type());
}

void kxEnterEvent::OnVolumeEnter(const kxVolumeEnter& report)
{
    OnVolume(report.anchorId, report.entityId);
}

void kxLeaveEvent::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnVolumeLeave>(kxVolumeLeave_Type());
}

// Differs from the enter handler only in the report it takes, so a change to the shared behaviour
// belongs in OnVolume.
void kxLeaveEvent::OnVolumeLeave(const kxVolumeLeave& report)
{
    OnVolume(report.anchorId, report.entityId);
}
