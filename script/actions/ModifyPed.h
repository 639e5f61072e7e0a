// kxModifyPed: the mission node that gives script pedestrians a new command: the pedestrians
// are the subjects of its pedestrian nodes (or, when those report none alive, the subjects of
// the node that triggered it). Each living one gets a kxPedScript with whatever the node's set
// flags switch on: the behaviour mode, the action animation, health, maximum health; the target
// priority is set directly, and the target becomes the last subject of the target node. The
// node then fires its links and answers kxGetTriggerTarget with the pedestrians it changed.
//
// The one thing to know: it does not replicate; it changes the pedestrians of the machine that
// runs the graph. Subjects that are not script pedestrians are passed over. The list of changed
// pedestrians keeps every change (a pedestrian changed twice is listed twice) and drops the
// ones that have left the game whenever it is asked. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxAnimation;

class kxModifyPed : public kxTrigger
{
    KX_ENTITY_CLASS(kxModifyPed, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const std::vector<int32_t>& GetModifiedPedestrians() const { return m_modified; }

    int32_t targetNode = 0;
    std::vector<int32_t> pedestrianNodes;
    uint8_t setMode = 0;
    int32_t scriptMode = 0;
    uint8_t setAnimation = 0;
    kxString animationName;
    uint8_t setHealth = 0;
    float health = 25.0f;
    uint8_t setMaxHealth = 0;
    float maxHealth = 25.0f;
    uint8_t setPriority = 0;
    float targetPriority = 0.35f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<int32_t> m_modified;
    kxAnimation* m_actionAnimation = nullptr;
};
