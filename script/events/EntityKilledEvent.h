// The event nodes: branches of the mission graph that start when something happens in the
// world rather than when a node triggers them.
//
// kxEntityKilledEvent registers as a kill listener when triggered: with the node that
// triggered it when that one is itself a watchable entity, else with each of its subjects. On
// each reported kill it takes the victim (subject mode 0) or the killer (mode 1) as its subject
// and fires its links (fire mode 0), or fires only once the kill emptied its watched list (fire
// mode 1: the whole group is dead). kxEnterEvent and kxLeaveEvent fire when a volume node
// passes them an entity that entered or left; the subject is the entity (mode 0) or the entity
// the volume follows (mode 1). All three offer their subject downstream and fire with their own
// id as sender.
//
// The one thing to know: registering happens enabled or not, and the node never unregisters;
// an entity listed twice must be reported killed twice before fire mode 1 counts it gone.
// Subjects and watched lists are not saved. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

struct kxEntityKilled;
struct kxVolumeEnter;
struct kxVolumeLeave;

class kxEntityKilledEvent : public kxTrigger
{
    KX_ENTITY_CLASS(kxEntityKilledEvent, kxTrigger)
public:
    enum SubjectMode : int32_t
    {
        Victim = 0,
        Killer = 1,
    };
    enum FireMode : int32_t
    {
        EveryKill = 0,
        AllKilled = 1,
    };

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnGetTriggerTarget(void* list);
    virtual void OnEntityKilled(const kxEntityKilled& report);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    int32_t GetSubject() const { return m_subject; }
    const std::vector<int32_t>& GetWatched() const { return m_watched; }

    int32_t subjectMode = Victim;
    int32_t fireMode = EveryKill;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    int32_t m_subject = 0;
    std::vector<int32_t> m_watched;
};

// What the two volume event nodes share: the subject mode, the subject, the subject answer,
// the fields and the handler.
class kxVolumeEvent : public kxTrigger
{
    KX_ENTITY_CLASS(kxVolumeEvent, kxTrigger)
public:
    enum SubjectMode : int32_t
    {
        MovedEntity = 0,
        VolumeAnchor = 1,
    };

    virtual void OnGetTriggerTarget(void* list);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    int32_t GetSubject() const { return m_subject; }

    int32_t subjectMode = MovedEntity;

protected:
    void OnVolume(int32_t anchorId, int32_t entityId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    int32_t m_subject = 0;
};

class kxEnterEvent : public kxVolumeEvent
{
    KX_ENTITY_CLASS(kxEnterEvent, kxVolumeEvent)
public:
    virtual void OnVolumeEnter(const kxVolumeEnter& report);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

class kxLeaveEvent : public kxVolumeEvent
{
    KX_ENTITY_CLASS(kxLeaveEvent, kxVolumeEvent)
public:
    virtual void OnVolumeLeave(const kxVolumeLeave& report);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
