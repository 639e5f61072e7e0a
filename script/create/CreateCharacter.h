// kxCreateCharacter: the mission node that puts an on-foot character of a named figure
// ("Player\<name>") into the game scene, with the node's health, and stands it at the node's
// pose when place-at-pose is set. It answers kxGetTriggerTarget with the characters it made
// that are still in the scene, so that later nodes can act on them; destroying the node
// removes them.
//
// kxModifyCharacter is the matching modifier: a node the editor places that does nothing when
// triggered and keeps only the common node fields.
//
// The one thing to know: the character is made whether or not the node is enabled, and it is
// not replicated (each machine that runs the graph makes its own). A pose that is not usable
// (not finite, a rotation that is not a unit quaternion) or numbers that are not finite make
// the node create nothing. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCreateCharacter : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateCharacter, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    // Destroys every created character still in the scene, then the node.
    virtual void DestroyNode();
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const std::vector<int32_t>& GetCreatedCharacters() const { return m_created; }

    kxString characterName;
    int32_t number = 0; // kept for the editor
    float health = 150.0f;
    float maxHealth = 150.0f;
    kxVector3 position;
    kxQuaternion rotation;
    uint8_t placeAtPose = 1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<int32_t> m_created;
    bool m_unusable = false;
};

class kxModifyCharacter : public kxTrigger
{
    KX_ENTITY_CLASS(kxModifyCharacter, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
