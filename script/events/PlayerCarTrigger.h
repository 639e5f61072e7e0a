// kxPlayerCarTrigger: a relay of volume reports, not a kxTrigger.
//
// It carries the node box and enabled flag of every node and four node-id lists: the enter,
// leave and near relays, and a link list it only keeps. Each of kxVolumeEnter and kxVolumeLeave
// is passed on unchanged to every node of its relay list that exists in the scene, in list order.
// File layout: 16 bytes node box, then the four lists (count and references each) in that order.
//
// The one thing to know: it answers none of the common node messages (triggering, resets,
// enabling). Main thread only.
#pragma once

#include "engine/scene/Entity.h"

#include <cstdint>
#include <vector>

class kxSerializeLoad;
class kxSerializeSave;
struct kxVolumeEnter;
struct kxVolumeLeave;

class kxPlayerCarTrigger : public kxEntity
{
    KX_ENTITY_CLASS(kxPlayerCarTrigger, kxEntity)
public:
    virtual void OnVolumeEnter(const kxVolumeEnter& report);
    virtual void OnVolumeLeave(const kxVolumeLeave& report);
    virtual void Save(kxSerializeSave& writer);
    virtual void Load(kxSerializeLoad& reader);

    uint8_t nodeBox[16] = {};
    uint8_t enabled = 1;
    std::vector<int32_t> enterLinks;
    std::vector<int32_t> leaveLinks;
    std::vector<int32_t> nearLinks;
    std::vector<int32_t> links;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void Relay(const std::vector<int32_t>& list, int32_t messageType, const void* report, int32_t size);
};
