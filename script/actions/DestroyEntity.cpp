/*
 * Four trigger handlers share one walk over the node's links: each link id is resolved in the
 * scene, and the node found is either asked for its subjects or sent a message. Ids that no longer
 * resolve are skipped, for links and subjects alike. Only the driver node has data of its own to
 * save, one byte ahead of the base class data.
 */
#include "script/actions/DestroyEntity.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/create/CreateSound.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/Driver.h"

namespace
{
// Runs act on each linked node that exists, over a copy of the links: what it does may take
// nodes away.
template <typename Act>
void ForEachLinkedNode(kxTrigger& node, Act act)
{
    const std::vector<int32_t> links = node.GetLinks();
    for (int32_t link : links)
    {
        if (kxEntity* linked = FindEntityInScene(node.GetScene(), link))
            act(*linked);
    }
}

// The subjects of a linked node; empty when it has none or does not answer.
std::vector<int32_t> SubjectsOf(kxEntity& node)
{
    std::vector<int32_t> subjects;
    // The size is that of the vector object, not of its contents, because the receiver appends to
    // this very object. The result of the call is not needed: no answer leaves the list empty.
    node.HandleMessage(kxGetTriggerTarget_TypeId, &subjects, int32_t(sizeof subjects), 0);
    return subjects;
}
} // namespace

void kxDestroyEntity::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxDestroyEntity::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    kxScene* scene = GetScene();
    ForEachLinkedNode(*this, [scene](kxEntity& linked) {
        for (int32_t id : SubjectsOf(linked))
        {
            // Resolved one at a time, just before use, since destroying one subject may take a
            // later one out of the scene.
            if (kxEntity* subject = FindEntityInScene(scene, id))
                subject->Destroy();
        }
    });
}

void kxDestroyAIDriver::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxDestroyAIDriver::OnTrigger(const int32_t&)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    ForEachLinkedNode(*this, [this, scene](kxEntity& linked) {
        for (int32_t id : SubjectsOf(linked))
        {
            kxEntity* subject = FindEntityInScene(scene, id);
            // The exact type match is what makes the static_cast below valid.
            if (!subject || subject->GetTypeId() != kxCar::TypeId)
                continue;
            // The cast gives null both for a car without a driver and for one whose driver is of
            // another type.
            auto* driver = dynamic_cast<kxDriver*>(static_cast<kxCar*>(subject)->GetDriver());
            if (!driver)
                continue;
            // The car has to be let go while the driver still exists, so this comes before
            // Destroy.
            if (keepCar)
                driver->AssignCar(nullptr);
            driver->Destroy();
        }
    });
}

void kxDestroyAIDriver::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteByte(keepCar);
    kxTrigger::Save(writer);
}

void kxDestroyAIDriver::Load(kxSerializeLoad& reader)
{
    // Same order as Save: the own byte first, then the base data.
    keepCar = reader.GetStream().ReadByte();
    kxTrigger::Load(reader);
}

void kxDestroySound::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxDestroySound::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    ForEachLinkedNode(*this, [](kxEntity& linked) {
        // The channel handed over goes back to the sound device when the slot goes.
        kxSoundChannelPtr slot;
        linked.HandleMessage(kxGetTriggerSound_Type().id, &slot, int32_t(sizeof slot), 0);
    });
}

void kxResetTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void kxResetTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    ForEachLinkedNode(*this, [](kxEntity& linked) {
        // The slot of one byte matches what kxTriggerReset carries; its value does not matter.
        uint8_t payload = 0;
        linked.HandleMessage(kxTriggerReset_Type().id, &payload, 1, 0);
    });
}
