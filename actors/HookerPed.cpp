/*
 * Keeps a pedestrian at a home point, where it plays one of two show animations until the
 * inherited ambient behaviour moves it. Place stores the home pose and points the path references
 * at the figure's own two nodes, so it has to run before a reset can restore anything. Joining the
 * scene and resetting both end in StartShow. For occlusion, the data comes from the home pose,
 * while drawing uses the current one.
 */
#include "actors/HookerPed.h"

#include "engine/core/Random.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/Animation.h"
#include "render/MeshInstance.h"
#include "render/Skeleton.h"
#include "world/WorldMessages.h"

void kxHookerPed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnOcclusionData>(kxOcclusionData_Type());
    map.On<&ThisClass::OnOcclusionRender>(kxOcclusionRender_Type());
}

kxHookerPed::kxHookerPed(const kxPedServices& services, const kxPedestrianKindPtr& kind)
    : kxAmbientPed(services, NoSetUp{}), m_ownNodes(2)
{
    // The base constructor is given NoSetUp, so the set-up runs here, ahead of the lines that use
    // m_skeleton.
    kxAmbientPed::SetUp(kind);
    m_skeleton->AttachAnimation(kind->show1.get());
    m_skeleton->AttachAnimation(kind->show2.get());
    m_health = m_maxHealth = kHealth;
    m_stands = true;
}

void kxHookerPed::Place(const kxVector3& point, const kxVector3& facingPoint)
{
    m_ownNodes[0].position = point;
    m_ownNodes[1].position = facingPoint;
    // Both references hold the address of m_ownNodes plus an index, so the vector must outlive
    // their use.
    m_previous = {&m_ownNodes, 0};
    m_next = {&m_ownNodes, 1};
    kxVector3 facing = facingPoint - point;
    // Dropping the height difference keeps the figure upright when the facing point lies higher or
    // lower.
    facing.y = 0.0f;
    m_homeRotation = FacingRotation(facing);
    m_homePosition = point;
    SetPosition(m_homePosition);
    SetRotation(m_homeRotation);
}

void kxHookerPed::Spawn(const kxVector3& point, const kxVector3& facingPoint)
{
    Place(point, facingPoint);
    if (m_services.scene)
        m_services.scene->AddEntity(this);
}

void kxHookerPed::StartShow()
{
    m_state = PedState_Show;
    kxAnimation* show = kxRand() % 2 == 0 ? m_kind->show1.get() : m_kind->show2.get();
    // The random start offset keeps neighbours playing the same show from moving in step.
    m_skeleton->PlayAnimation(show, RandomRange(0.0f, show->GetLength(false)), -1, 0.25f, 1.0f);
}

void kxHookerPed::OnSceneAdd()
{
    kxAmbientPed::OnSceneAdd();
    StartShow();
}

void kxHookerPed::OnGameReset()
{
    SetPosition(m_homePosition);
    SetRotation(m_homeRotation);
    // Its own nodes again, so that a fright after the reset starts from home.
    m_previous = {&m_ownNodes, 0};
    m_next = {&m_ownNodes, 1};
    m_health = m_maxHealth = kHealth;
    m_frightTimer = RandomRange(-1.0f, 0.0f);
    m_fleeCount = 0;
    m_falling = false;
    m_box.Enable();
    StartShow();
}

void kxHookerPed::OnOcclusionData(kxOcclusionDataRecord& data)
{
    data.centre = kxVector3();
    data.halfExtents = m_kind->size;
    MatrixFromQuaternionAndPosition(data.transform, m_homeRotation, m_homePosition);
    data.distanceFactor = 0.5f;
}

void kxHookerPed::OnOcclusionRender(const kxOcclusionRenderPass& pass)
{
    if (!pass.unitBox)
        return;
    kxMatrix4 world;
    // The scale goes in before the pose, so the box stretches along the figure's own axes.
    world.Scale(m_kind->size * 2.0f);
    kxMatrix4 pose;
    MatrixFromQuaternionAndPosition(pose, m_rotation, GetPosition());
    world.Multiply(pose);
    pass.unitBox->DrawAt(world, pass.pass, 0);
}
