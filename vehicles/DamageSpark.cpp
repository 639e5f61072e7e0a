/*
 * Throws, moves and draws tumbling pieces of debris taken from one shared pool. Create sets up a
 * free or new piece and puts it in the scene, whose messages then drive it: updates move it and
 * run down its life, renders draw it with the owner car's model. A spent life, a lost model or a
 * game reset sends it through Release, back to the free list.
 */
#include "vehicles/DamageSpark.h"

#include "effects/particles/EffectPool.h"
#include "engine/core/Random.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "vehicles/Car.h"
#include "world/WorldMessages.h"

namespace
{
constexpr float kSparkGravity = 98.1f;
constexpr float kDrag = 0.1f;
constexpr float kSpinRate = 5.0f;

const kxVector3 kAxisNegX{-1.0f, 0.0f, 0.0f};

// The program-wide pool: pieces outlive any one game.
kxEffectPool<kxDamageSpark>& Pool()
{
    static kxEffectPool<kxDamageSpark> pool{kxPoolOrder::LastReleasedFirst};
    return pool;
}
} // namespace

kxDamageSpark* kxDamageSpark::Create(kxScene* scene, int32_t ownerCarId, kxStaticMeshInstance* model,
                                     const kxVector3& position, const kxVector3& velocity)
{
    kxDamageSpark* spark = Pool().TakeFree();
    if (!spark)
        spark = Pool().Adopt(std::make_unique<kxDamageSpark>());
    spark->m_ownerCarId = ownerCarId;
    spark->m_model = model;
    spark->m_position = position;
    spark->m_velocity = velocity;
    // The turns add to whatever orientation the piece already has, so a reused one starts from its
    // last pose.
    RotateQuaternionAboutAxis(spark->m_orientation, kxVector3::AxisY, RandomRange(0.0f, 1.0f));
    RotateQuaternionAboutAxis(spark->m_orientation, kxVector3::AxisZ, RandomRange(0.0f, 1.0f));
    RotateQuaternionAboutAxis(spark->m_orientation, kAxisNegX, RandomRange(0.0f, 1.0f));
    spark->m_life = kLife;
    // Unit length gives every piece the same overall spin, kSpinRate, shared differently among the
    // axes.
    spark->m_spin = kxVector3{RandomRange(-0.5f, 0.5f), RandomRange(-0.5f, 0.5f), RandomRange(-0.5f, 0.5f)};
    spark->m_spin.Normalize();
    if (scene && !spark->GetScene())
        scene->AddEntity(spark);
    return spark;
}

int32_t kxDamageSpark::PoolCount()
{
    return Pool().Count();
}

int32_t kxDamageSpark::FreeCount()
{
    return Pool().FreeCount();
}

void kxDamageSpark::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::Release>(kxGameReset_Type());
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxDamageSpark::Release()
{
    // Leaving the scene clears the way for reuse: Create adds a piece only when it has no scene.
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
    m_model = nullptr;
    Pool().Release(this);
}

void kxDamageSpark::OnUpdate(float dt)
{
    // Velocity changes before position: from rest, a step of 0.1 gives a fall speed of 9.81 and
    // moves the piece down 0.981 at once.
    m_velocity -= m_velocity * (kDrag * dt);
    m_velocity.y -= kSparkGravity * dt;
    m_position += m_velocity * dt;
    RotateQuaternionAboutAxis(m_orientation, kxVector3::AxisY, m_spin.x * dt * kSpinRate);
    RotateQuaternionAboutAxis(m_orientation, kxVector3::AxisZ, m_spin.y * dt * kSpinRate);
    RotateQuaternionAboutAxis(m_orientation, kAxisNegX, m_spin.z * dt * kSpinRate);
    m_life -= dt;
    if (m_life < 0.0f || !m_model)
        Release();
}

void kxDamageSpark::OnRender(const kxRenderPass& pass)
{
    // The model is the car's: draw it only while that very car is still there. The render
    // list is being walked now, so the piece goes at its next update rather than here.
    const kxEntity* owner = FindEntityInScene(GetScene(), m_ownerCarId);
    // The id alone is not enough: the type check makes the cast valid, and the model must match
    // before the stored pointer is used.
    if (!owner || owner->GetTypeId() != kxCar::TypeId || static_cast<const kxCar*>(owner)->GetDebrisModel() != m_model)
    {
        m_model = nullptr;
        m_life = 0.0f;
        return;
    }
    // Still needed after the match above, since both models may be null.
    if (!m_model || (m_model->GetPassMask(pass.style) & pass.passBit) == 0)
        return;
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, m_orientation, m_position);
    m_model->DrawAt(placement, pass.pass, pass.style);
}
