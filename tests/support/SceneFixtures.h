// Test entities and scenes: a scene whose ids count up, entities that write what happens to
// them into a shared journal, and a listener that records what the scene tells it.
#pragma once

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneListener.h"

#include <functional>
#include <string>
#include <vector>

KX_TYPE_RECORD(kxTestPing)
KX_TYPE_RECORD(kxTestPong)
KX_TYPE_RECORD(kxTestUnused)

// A scene whose new ids count up from a start value.
class CountingScene : public kxScene
{
public:
    explicit CountingScene(int32_t firstId = 1) { m_nextId = firstId; }
    int32_t NextId() override { return m_nextId++; }
};

using Journal = std::vector<std::string>;

// Accepts kxTestPing, kxSceneAdd and kxSceneDel. Writes "<name>" for each ping handled and
// "<name> deleted" when destroyed; onPing runs after the journal line.
class ProbeEntity : public kxEntity
{
    KX_ENTITY_CLASS(ProbeEntity, kxEntity)
public:
    ProbeEntity(Journal* journal, std::string name) : journal(journal), name(std::move(name)) {}
    ~ProbeEntity() override
    {
        if (journal)
            journal->push_back(name + " deleted");
    }

    Journal* journal;
    std::string name;
    std::function<void(ProbeEntity&)> onPing;
    int pings = 0;
    int sceneAdds = 0;
    int sceneDels = 0;

private:
    void OnPing()
    {
        ++pings;
        if (journal)
            journal->push_back(name);
        if (onPing)
            onPing(*this);
    }
    void OnSceneAdd() { ++sceneAdds; }
    void OnSceneDel() { ++sceneDels; }

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnPing>(kxTestPing_Type());
        map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
        map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    }
};

// A probe that also accepts kxTestPong (journal line "<name> pong").
class PongProbeEntity : public ProbeEntity
{
    KX_ENTITY_CLASS(PongProbeEntity, ProbeEntity)
public:
    using ProbeEntity::ProbeEntity;

private:
    void OnPong()
    {
        if (journal)
            journal->push_back(name + " pong");
    }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&ThisClass::OnPong>(kxTestPong_Type()); }
};

// Accepts nothing.
class SilentEntity : public kxEntity
{
    KX_ENTITY_CLASS(SilentEntity, kxEntity)
};

// Records every call from its scene as "offer <id>", "withdraw-if <id>", "withdraw <id>",
// "clear".
class RecordingListener : public kxSceneListener
{
public:
    void Offer(kxEntity* entity) override { calls.push_back("offer " + std::to_string(entity->GetId())); }
    void WithdrawIfAccepted(kxEntity* entity) override
    {
        calls.push_back("withdraw-if " + std::to_string(entity->GetId()));
    }
    bool Withdraw(kxEntity* entity) override
    {
        calls.push_back("withdraw " + std::to_string(entity->GetId()));
        return false;
    }
    void Clear() override { calls.push_back("clear"); }

    std::vector<std::string> calls;
};
