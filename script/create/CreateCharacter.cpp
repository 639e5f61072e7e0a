/*
 * Creates characters on a trigger and keeps their ids, so that the node can report them as
 * subjects and take them away when it is destroyed itself. A character is built and checked
 * outside the scene and changes owner only once the scene has accepted it. When a limit or a
 * missing model prevents creation, the links still fire. Numbers from the file are checked once,
 * on loading, and bad ones bar the node from creating.
 */
#include "script/create/CreateCharacter.h"

#include "actors/Character.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/math/ValueChecks.h"
#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/spawn/CreateCar.h"

#include <cmath>

namespace
{
// Place-at-pose is in the file from the data version after this one. Older files stand their
// characters at the node's pose too: a character left where it was made (the world origin)
// is of no use to a mission.
constexpr int32_t kPlaceAtPoseGate = 9;
} // namespace

void kxCreateCharacter::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerDestroy_Type(), [](ThisClass& self) { self.DestroyNode(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_created, *static_cast<std::vector<int32_t>*>(query));
    });
    map.On<&EmptyMethod>(kxTriggerRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreateCharacter::OnTrigger(const int32_t&)
{
    kxScene* scene = GetScene();
    // Load has already logged why a node is unusable, so nothing is reported here.
    if (!scene || m_unusable)
        return;
    // Counted over the scene rather than taken from m_created, so characters from other nodes use
    // up the same limit.
    const int32_t held = CountEntitiesOfTypes(*scene, {kxCharacter::TypeId});
    // FiringMayCreate is asked only when the count leaves room.
    if (!GameMayHoldMore(GetId(), "kxCreateCharacter", "character", "characters", held, kMaxMissionCharacters,
                         m_refusalReported) ||
        !FiringMayCreate(GetId(), "kxCreateCharacter"))
    {
        FireOwnLinks(0);
        return;
    }
    // The name picks a folder: a characterName of Guard gives Player\Guard.
    const kxString folder = FormatWide("Player\\%s", characterName);
    auto character = std::make_unique<kxCharacter>(folder, GetGameCharacterServices());
    if (!character->HasUsableModel())
    {
        // The mission goes on without it, as it does past a car that could not be built.
        kxLog::Warning("kxCreateCharacter: node %d makes no character: %s has no usable body model", GetId(), folder);
        FireOwnLinks(0);
        return;
    }
    character->SetHealth(health, maxHealth);
    const int32_t id = scene->NextId();
    // The scene gets the bare pointer while the unique_ptr still owns the character, so a refusal
    // here frees it on return. Releasing it before the call would leak it in that case.
    if (!scene->AddEntityWithId(character.get(), id))
        return;
    kxCharacter* added = character.release(); // the scene holds it; it leaves through Destroy
    if (placeAtPose)
        added->PlaceAt(position, rotation, 1);
    // Recorded before the links fire, so that a node they trigger can already get this character
    // as a subject.
    m_created.push_back(id);
    // Reset after a success, so that a later refusal counts as a new one.
    m_refusalReported = false;
    // Firing comes last because the links may destroy this node.
    FireOwnLinks(0);
}

void kxCreateCharacter::DestroyNode()
{
    kxScene* scene = GetScene();
    // Characters that have already left the game no longer resolve and are skipped.
    for (int32_t id : m_created)
        if (kxEntity* character = FindEntityInScene(scene, id))
            character->Destroy();
    // With the list empty, a second destroy message finds nothing left to remove.
    m_created.clear();
    OnDestroy();
}

void kxCreateCharacter::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(characterName);
    stream.WriteInt32(number);
    stream.WriteFloat(health);
    stream.WriteFloat(maxHealth);
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    stream.WriteByte(placeAtPose);
    kxTrigger::Save(writer);
}

void kxCreateCharacter::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadString(characterName);
    number = stream.ReadInt32();
    health = stream.ReadFloat();
    maxHealth = stream.ReadFloat();
    position = ReadVector(stream);
    rotation = ReadQuaternion(stream);
    // A version 9 file has no such byte and gets 1; a version 10 file is the first to be read.
    // Reading it from an older file would take a byte of the base data.
    placeAtPose = reader.GetDataVersion() > kPlaceAtPoseGate ? stream.ReadByte() : uint8_t(1);
    kxTrigger::Load(reader);

    // Checked after everything has been read, so the stream stays in step for the next node and
    // this one keeps its place in the graph. A rotation has to be of unit length as well as
    // finite.
    m_unusable = !IsFinite(position) || !IsUnitQuaternion(rotation) || !std::isfinite(health) ||
                 !std::isfinite(maxHealth);
    if (m_unusable)
        kxLog::Warning("kxCreateCharacter: node %d places its character with numbers that are not usable; it "
                       "creates no character",
                       GetId());
}

void kxModifyCharacter::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    // This node has no fields of its own, so the message goes straight to the base class; naming
    // kxTrigger makes the call non-virtual.
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.kxTrigger::Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.kxTrigger::Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxModifyCharacter::OnTrigger(const int32_t&)
{
}
