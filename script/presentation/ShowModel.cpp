/*
 * Keeps at most one model instance and works out anew, in each pass that draws it, where it
 * stands. A trigger builds the instance through MakeModel and a reset or the node's removal drops
 * it, so an empty m_model is what "not shown" means to OnRender. Placements turns the node list
 * into matrices by asking the scene for each listed node's subjects and poses, so nothing about a
 * moving subject is stored between frames. The editor's node view takes its own route: it builds
 * the model when needed and asks the listed nodes for their poses.
 */
#include "script/presentation/ShowModel.h"

#include "engine/files/Stream.h"
#include "engine/scene/Scene.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"

namespace
{
kxMatrix4 Pose(const kxQuaternion& rotation, const kxVector3& position)
{
    kxMatrix4 matrix;
    MatrixFromQuaternionAndPosition(matrix, rotation, position);
    return matrix;
}

kxMatrix4 Product(const kxMatrix4& first, const kxMatrix4& second)
{
    kxMatrix4 product;
    MatrixMultiply(product, first, second);
    return product;
}
} // namespace

kxShowModel::kxShowModel() : modelName(u"Models\\Arrow.KXM") {}

kxShowModel::~kxShowModel() = default;

void kxShowModel::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnTriggerOrientation>(kxTriggerOrientation_Type());
    map.On<&ThisClass::OnNodeView>(kxTriggerRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

kxMatrix4 kxShowModel::NodeMatrix() const
{
    return Pose(rotation, position);
}

// The old instance goes first, so without a video device the node ends up with no model rather
// than a stale one. A non-null video implies a non-null screen, which is why the screen needs no
// second test below.
void kxShowModel::MakeModel()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    m_model.reset();
    if (!video)
        return;
    m_model = std::make_unique<kxStaticMeshInstance>(video, modelName, kxString());
    m_model->SetParent(&screen->GetWorld());
}

void kxShowModel::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    MakeModel();
    // The links are passed on even when no model could be made, so the mission goes on the same
    // without a video device.
    PassOnLinks(senderId, 0);
}

void kxShowModel::OnTriggerReset()
{
    m_model.reset();
}

void kxShowModel::OnTriggerDestroy()
{
    m_model.reset();
    kxTrigger::OnTriggerDestroy();
}

// A listed node without subjects adds no matrix, so the result can be shorter than nodeList and
// its indexes do not match the list's.
std::vector<kxMatrix4> kxShowModel::Placements()
{
    const kxMatrix4 node = NodeMatrix();
    if (nodeList.empty())
        return {node};
    std::vector<kxMatrix4> placements;
    for (int32_t listed : nodeList)
    {
        std::vector<int32_t> subjects;
        GetTriggerTargets(GetScene(), listed, subjects, 0);
        if (subjects.empty())
            continue;
        kxTargetMessage target;
        kxOrientation pose;
        kxMatrix4 subject; // the identity for a subject that tells neither
        if (SendTargetMessage(GetScene(), subjects.back(), target))
        {
            // Zero health counts as dead only with a non-zero maximum: health 0 of 100 is skipped,
            // while 0 of 0 still gets the model.
            if (target.health == 0.0f && target.maxHealth != 0.0f)
                continue; // dead: no model on it
            subject = Pose(target.rotation, target.position);
        }
        else if (SendOrientation(GetScene(), subjects.back(), pose))
        {
            subject = Pose(pose.rotation, pose.position);
        }
        // A matrix product depends on the order of its factors, so the subject must stay first and
        // the node second, as in OnNodeView.
        placements.push_back(Product(subject, node));
    }
    return placements;
}

void kxShowModel::OnRender(const kxRenderPass& pass)
{
    // The pass mask is tested before Placements is called, which spares the scene queries in
    // passes the model has no part in.
    if (!m_model || !(m_model->GetPassMask(0) & pass.passBit))
        return;
    for (const kxMatrix4& placement : Placements())
        m_model->DrawAt(placement, pass.pass, 0);
}

void kxShowModel::OnTriggerOrientation(kxTriggerOrientationRecord& record)
{
    record.position = position;
    record.rotation = rotation;
}

void kxShowModel::OnNodeView(const kxTriggerRenderPass& pass)
{
    if (!m_model)
        MakeModel();
    if (!m_model)
        return;
    const kxMatrix4 node = NodeMatrix();
    if (nodeList.empty())
    {
        m_model->DrawAt(node, pass.pass, 0);
        return;
    }
    for (int32_t listed : nodeList)
    {
        kxEntity* other = FindEntityInScene(GetScene(), listed);
        kxTriggerOrientationRecord pose;
        // A listed entity that is gone or does not answer the pose message is passed over.
        if (other && other->HandleMessage(kxTriggerOrientation_Type().id, &pose, sizeof(pose), 0))
            m_model->DrawAt(Product(Pose(pose.rotation, pose.position), node), pass.pass, 0);
    }
}

void kxShowModel::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(modelName);
    stream.WriteByte(collision);
    if (writer.GetDataVersion() >= kNodeListVersion)
        writer.WriteRefList(nodeList);
    else
        writer.WriteRef(nodeList.empty() ? 0 : nodeList.front());
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    kxTrigger::Save(writer);
}

void kxShowModel::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadString(modelName);
    collision = stream.ReadByte();
    if (reader.GetDataVersion() >= kNodeListVersion)
    {
        reader.ReadRefList(nodeList);
    }
    else
    {
        int32_t only = 0;
        reader.ReadRef(only);
        nodeList.clear();
        // A reference of 0 means no node, so the list must stay empty; a 0 in it would stop
        // OnRender from using the node's own pose.
        if (only != 0)
            nodeList.push_back(only);
    }
    position = ReadVector(stream);
    rotation.x = stream.ReadFloat();
    rotation.y = stream.ReadFloat();
    rotation.z = stream.ReadFloat();
    rotation.w = stream.ReadFloat();
    kxTrigger::Load(reader);
}
