// kxCreateCharacter: the mission node that puts an on-foot character of a named figure
// ("Player\<name>") into the game scene, with the node's health, and stands it at the node's
// pose when place-at-pose is set. It answers kxGetTriggerTarget with the characters it made
// that are still in the scene, so that later nodes can act on them; destroying the node
// removes them.
//
// kxModifyCharacter is the matching modifier: a node the editor places that does nothing when
// triggered and keeps only the common node fields.
//
// However a mission links its nodes, no character is made past what one firing may make
// (FiringMayCreate) nor while the game holds kMaxMissionCharacters characters; the refusal is
// a log line (once per node until it makes one again), and the node fires its links all the
// same.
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
    // The most on-foot characters the game holds at once; only these nodes make them.
    static constexpr int32_t kMaxMissionCharacters = 64;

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
    // A refusal was logged; the node says nothing more until it makes a character again.
    bool m_refusalReported = false;
};

class kxModifyCharacter : public kxTrigger
{
    KX_ENTITY_CLASS(kxModifyCharacter, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
