/*
 * Answers pose and target queries for a point that may ride on another node. The stored position
 * and rotation are local to the attached node, and PlaceIn turns that position into a scene
 * position for the orientation answer, the target answer and the drawn marker.
 * OnTriggerOrientation is the exception: it hands out the stored pose without applying the
 * attachment. When the attached node is unset or does not answer, the stored pose is used
 * directly.
 */
#include "script/triggers/TriggerTarget.h"

#include "engine/files/Stream.h"
#include "engine/scene/Scene.h"
#include "render/Video.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"

#include <vector>

namespace
{
// The data version from which the rotation is in the file.
constexpr int32_t kRotationGate = 14;
constexpr float kMarkerLength = 10.0f;
} // namespace

void kxTriggerTarget::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnGetTriggerTarget>(kxGetTriggerTarget_Type());
    map.On<&ThisClass::OnTriggerOrientation>(kxTriggerOrientation_Type());
    map.On<&ThisClass::OnTriggerRender>(kxTriggerRender_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxTriggerTarget::OnTrigger(const int32_t& senderId)
{
    if (IsEnabledFlag())
        PassOnLinks(senderId, 0);
}

void kxTriggerTarget::OnGetTriggerTarget(void* list)
{
    // Adds itself and does not follow its links, so a target query ends at this node.
    static_cast<std::vector<int32_t>*>(list)->push_back(GetId());
}

void kxTriggerTarget::OnTriggerOrientation(kxTriggerOrientationRecord& record)
{
    record.position = position;
    record.rotation = rotation;
}

kxVector3 kxTriggerTarget::PlaceIn(const kxVector3& attachPosition, const kxQuaternion& attachRotation) const
{
    kxMatrix3 turn;
    MatrixFromQuaternion(turn, attachRotation);
    // The turn applies to the offset alone: with no attach rotation, an offset of (0, 5, 0) from
    // (100, 0, 0) lands at (100, 5, 0).
    return attachPosition + position.Rotated(turn);
}

void kxTriggerTarget::OnOrientation(kxOrientation& record)
{
    kxOrientation attach;
    if (attachNode && SendOrientation(GetScene(), attachNode, attach) != 0)
    {
        record.position = PlaceIn(attach.position, attach.rotation);
        // Quaternion products depend on order, so swapping the operands would give a different
        // rotation whenever both turn.
        record.rotation = MultiplyQuaternions(rotation, attach.rotation);
        return;
    }
    record.position = position;
    record.rotation = rotation;
}

void kxTriggerTarget::OnTargetMessage(kxTargetMessage& record)
{
    // The attached node answers into the caller's own record, and PlaceIn reads that pose before
    // the position is replaced.
    if (attachNode && SendTargetMessage(GetScene(), attachNode, record) != 0)
        record.position = PlaceIn(record.position, record.rotation);
    else
        record.position = position;
    // These come after the forwarded query so that they replace whatever the attached node put in
    // the same fields.
    record.object = nullptr;
    record.health = 1.0f;
    record.maxHealth = 0.0f;
    record.priority = 1.0f;
}

void kxTriggerTarget::OnTriggerRender(const kxTriggerRenderPass&)
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    if (!video)
        return;
    // This position stays in use if the attached node is missing or does not answer the query
    // below.
    kxVector3 marker = position;
    kxTriggerOrientationRecord attach;
    kxEntity* attached = FindEntityInScene(GetScene(), attachNode);
    if (attached && attached->HandleMessage(kxTriggerOrientation_Type().id, &attach, int32_t(sizeof attach), 0))
        marker = PlaceIn(attach.position, attach.rotation);
    kxMatrix3 own;
    MatrixFromQuaternion(own, rotation);
    const VideoColour white{1.0f, 1.0f, 1.0f, 1.0f};
    // The upright line marks the spot; the second follows the third row of the node's own rotation
    // matrix and shows its heading.
    video->DrawLine(marker, marker + kxVector3::AxisY * kMarkerLength, white);
    video->DrawLine(marker, marker + own.Row(2) * kMarkerLength, white);
}

void kxTriggerTarget::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    writer.WriteRef(attachNode);
    kxTrigger::Save(writer);
}

void kxTriggerTarget::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    position = ReadVector(stream);
    // The comparison is strict: data of version 14 has no rotation read from it, version 15 does.
    // Without one the member keeps its value and the reference is read straight after the
    // position.
    if (reader.GetDataVersion() > kRotationGate)
        rotation = ReadQuaternion(stream);
    reader.ReadRef(attachNode);
    kxTrigger::Load(reader);
}
