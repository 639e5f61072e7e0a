// kxScriptParameterImplBase and kxRushCreatePlayerParameter: named objects that code outside a
// mission script registers so that the script's nodes of the same name can be adjusted before
// they run.
//
// The game side (start-up's quick start, the front end's game starts, PCPATH) makes one racer
// description per racer, adds it to the game scene and appends its id to the global player list
// (GlobalPlayerList, kept by the game screen, which deletes them when the game ends). The Rush
// nodes of a script find them there by name and apply them to their linked create-car nodes.
//
// A mission script holds kxScriptParameter nodes with a name. Triggered, such a node hands its
// own link list to every registered object of exactly that name (ApplyScriptParameters), and
// the object does with those nodes what it is for; the node itself fires nothing.
//
// The one thing to know: the objects are entities of the game scene, not nodes: they are never
// saved and answer kxTriggerMessage by doing nothing. The list holds ids; stale ids (no entity,
// or an entity that is no parameter object) are pruned by the nodes that walk it.
#pragma once

#include "engine/scene/Entity.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxScriptParameterImplBase : public kxEntity
{
    KX_ENTITY_CLASS(kxScriptParameterImplBase, kxEntity)
public:
    // What the parameter does to the linked nodes of a script node of its name.
    virtual void Apply(const std::vector<int32_t>& nodeIds) { (void)nodeIds; }
    virtual void OnTrigger(const int32_t& senderId) { (void)senderId; }

    kxString name;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// A racer of a race: who drives which car.
class kxRushCreatePlayerParameter : public kxScriptParameterImplBase
{
    KX_ENTITY_CLASS(kxRushCreatePlayerParameter, kxScriptParameterImplBase)
public:
    // Sets the racer's gearbox, contact and lights on each create-car node among the ids (also
    // its car and skin when copy is set), then fires those nodes with this racer as sender
    // (script/rush/RushCreatePlayer.cpp).
    void ApplyToNodes(const std::vector<int32_t>& nodeIds, bool copy);
    // ApplyToNodes with the car and skin copied.
    void Apply(const std::vector<int32_t>& nodeIds) override { ApplyToNodes(nodeIds, true); }

    kxString displayName; // shown on the racer's car
    kxString carName;     // the vehicle's folder name
    int32_t skinIndex = 0;
    uint8_t automaticGearbox = 1;
    uint8_t computerRacer = 0; // driven by a race driver
    uint8_t local = 1;         // driven on this machine
    int32_t clientKey = 0;     // the network client of the racer's machine
};

// Walks the global list (GlobalPlayerList) in order: an id the scene holds no parameter object
// for is dropped from the list, and every object named exactly name (letter case counts) is
// applied to the node ids. Objects applied meanwhile may register or remove others.
void ApplyScriptParameters(kxScene* scene, const kxString& name, const std::vector<int32_t>& nodeIds);

// The mission node that lets the registered parameter objects of its name adjust its linked
// nodes.
class kxScriptParameter : public kxTrigger
{
    KX_ENTITY_CLASS(kxScriptParameter, kxTrigger)
public:
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    kxString name;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
