// The action nodes that use their links as the things to act on, not as nodes to fire:
//
// - kxDestroyEntity removes every subject of every linked node from the game;
// - kxDestroyAIDriver removes the drivers of the subject cars, and with keep car set frees the
//   car first, so that it stays in the world (else it goes with its driver's player record);
// - kxDestroySound takes the kept channel of each linked sound node and stops it for good;
// - kxResetTrigger sends kxTriggerReset to each linked node.
//
// None of them fires anything afterwards. The destroy-entity, destroy-sound and reset nodes
// replicate their triggering, so each peer acts on what its own copy of the graph reports.
//
// The one thing to know: the destroy-AI-driver node works cars only; other subjects are passed
// over. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>

class kxDestroyEntity : public kxTrigger
{
    KX_ENTITY_CLASS(kxDestroyEntity, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

class kxDestroyAIDriver : public kxTrigger
{
    KX_ENTITY_CLASS(kxDestroyAIDriver, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    uint8_t keepCar = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

class kxDestroySound : public kxTrigger
{
    KX_ENTITY_CLASS(kxDestroySound, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

class kxResetTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxResetTrigger, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
