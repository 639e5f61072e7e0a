#include "script/actions/DestroyEntity.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/create/CreateSound.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/Driver.h"

namespace
{
// The subjects of the linked node; empty when it has none or does not answer.
std::vector<int32_t> SubjectsOf(kxScene* scene, int32_t node)
{
    std::vector<int32_t> subjects;
    GetTriggerTargets(scene, node, subjects, 0);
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
    // A copy: a subject may be this node or one it links to.
    const std::vector<int32_t> links = GetLinks();
    for (int32_t link : links)
    {
        for (int32_t id : SubjectsOf(scene, link))
        {
            if (kxEntity* subject = FindEntityInScene(scene, id))
                subject->Destroy();
        }
    }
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
    const std::vector<int32_t> links = GetLinks();
    for (int32_t link : links)
    {
        for (int32_t id : SubjectsOf(scene, link))
        {
            kxEntity* subject = FindEntityInScene(scene, id);
            if (!subject || subject->GetTypeId() != kxCar::TypeId)
                continue;
            auto* driver = dynamic_cast<kxDriver*>(static_cast<kxCar*>(subject)->GetDriver());
            if (!driver)
                continue;
            if (keepCar)
                driver->AssignCar(nullptr);
            driver->Destroy();
        }
    }
}

void kxDestroyAIDriver::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteByte(keepCar);
    kxTrigger::Save(writer);
}

void kxDestroyAIDriver::Load(kxSerializeLoad& reader)
{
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
    kxScene* scene = GetScene();
    for (int32_t link : GetLinks())
    {
        kxEntity* node = FindEntityInScene(scene, link);
        if (!node)
            continue;
        // The channel handed over goes back to the sound device when the slot goes.
        kxSoundChannelPtr slot;
        node->HandleMessage(kxGetTriggerSound_Type().id, &slot, int32_t(sizeof slot), 0);
    }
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
    kxScene* scene = GetScene();
    const std::vector<int32_t> links = GetLinks();
    for (int32_t link : links)
    {
        if (kxEntity* node = FindEntityInScene(scene, link))
        {
            uint8_t payload = 0;
            node->HandleMessage(kxTriggerReset_Type().id, &payload, 1, 0);
        }
    }
}
