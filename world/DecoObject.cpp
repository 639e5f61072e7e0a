/*
 * Moves a model from node to node through a decoration graph. Each update turns it towards the
 * target node, moves it along the way it now faces, picks the next target on arrival and eases the
 * speed towards the target's value. When no next node is found it starts again from the first.
 * Culling and drawing share one transform, so the tested box matches what is drawn.
 */
#include "world/DecoObject.h"

#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "world/WorldMessages.h"

#include <algorithm>

kxDecoObject::kxDecoObject(const std::vector<DecorationNode>* graph, std::unique_ptr<kxStaticMeshInstance> mesh,
                           std::vector<int32_t> nodeList)
    : model(std::move(mesh)), nodes(std::move(nodeList)), m_graph(graph)
{
}

kxDecoObject::~kxDecoObject() = default;

kxQuaternion kxDecoObject::FacingTarget() const
{
    kxMatrix3 basis;
    BasisFromDirectionWorldUp((Node(target).position - position).Normalized(), basis);
    kxQuaternion facing;
    facing.FromMatrix(basis);
    return facing;
}

// Needs at least two entries in nodes: the start and the first target. Position and target are set
// first because FacingTarget reads both.
void kxDecoObject::OnGameReset()
{
    speed = 0.0f;
    position = Node(nodes[0]).position;
    target = nodes[1];
    orientation = FacingTarget();
}

void kxDecoObject::OnSceneAdd()
{
    uint8_t newGame = 0;
    // Sent as a message rather than called directly, so the handler bound to the reset in the
    // message map runs.
    HandleMessage(kxGameReset_Type().id, &newGame, 1, 0);
}

void kxDecoObject::OnUpdate(float dt)
{
    orientation = InterpolateQuaternion(orientation, FacingTarget(), dt * 5.0f);

    kxMatrix3 rotation;
    MatrixFromQuaternion(rotation, orientation);
    // The step follows the facing just turned, not the straight line to the target, so the path
    // bends round corners.
    position += rotation.Row(2) * (speed * dt);

    // The arrival distance is compared with 2 x speed as it stands, not squared.
    const float boxSize = model ? VectorLengthSquared(model->GetBox().halfExtents) : 0.0f;
    // At speed 8 the limit is 16, so the node counts as reached within 4 units. Half extents of 2,
    // 1 and 4 give 21, which wins over 16 and widens that to about 4.6.
    if (VectorLengthSquared(Node(target).position - position) < std::max(2.0f * speed, boxSize))
    {
        const int32_t next = Node(target).PickFreeLink(*m_graph, 1);
        if (next >= 0)
            target = next;
        else
        {
            uint8_t restart = 0;
            HandleMessage(kxGameReset_Type().id, &restart, 1, 0);
        }
    }

    // Comes after the target choice, so a new node's value counts at once. With dt 0.1 a quarter
    // of the gap is closed, 0 to 2 for a value of 8; from dt 0.4 the clamp stops it overshooting.
    speed += Clamp(dt * 2.5f, 0.0f, 1.0f) * (Node(target).value - speed);
}

kxMatrix4 kxDecoObject::WorldTransform() const
{
    kxMatrix4 transform;
    MatrixFromQuaternionAndPosition(transform, orientation, position);
    // The half turn is only in this matrix; the orientation that OnUpdate moves along stays
    // unturned.
    MatrixPreRotateAxis(transform, kxVector3::AxisY, kxPi);
    return transform;
}

void kxDecoObject::OnVisTest(kxVisTestData& test)
{
    // Without a camera inView keeps the value it came with.
    if (!test.camera)
        return;
    const kxBox box = model ? model->GetBox() : kxBox{};
    test.inView = test.camera->GetFrustum().TestBox(TransformAabb(box, WorldTransform())) ? 1 : 0;
}

void kxDecoObject::OnRender(const kxRenderPass& pass)
{
    if (model)
        model->DrawAt(WorldTransform(), pass.pass, 0);
}

void kxDecoObject::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}
