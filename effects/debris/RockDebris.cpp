/*
 * Throws bursts of rock pieces that spin, fall and vanish when their time is up. The pool loads
 * the models once, and Spawn takes a free burst or makes a new one, puts it in the scene and fills
 * it with random pieces. The burst then moves and draws itself on scene messages and hands itself
 * back through Release, either at the end of its life or on a game reset. Bursts share the pool's
 * models and keep just an index, a place and a motion per piece.
 */
#include "effects/debris/RockDebris.h"

#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "world/WorldMessages.h"

// --- The burst ---

kxRockDebris::kxRockDebris(kxRockDebrisPool* pool) : m_pool(pool) {}

void kxRockDebris::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxRockDebris::OnGameReset()
{
    m_pool->Release(this);
}

void kxRockDebris::OnUpdate(const float& dt)
{
    // With the fallback gravity of -98.1 this is about -24.5 per second, added to the velocity
    // before the position moves.
    const kxVector3 fall = m_pool->GetGravity() * 0.25f * dt;
    for (Piece& piece : m_pieces)
    {
        // 1. Spin about Y, then Z, then -X.
        piece.rotation.MultiplyBy(QuaternionFromAxisAngle(kxVector3::AxisY, piece.spin.x * dt * 5.0f));
        piece.rotation.MultiplyBy(QuaternionFromAxisAngle(kxVector3::AxisZ, piece.spin.y * dt * 5.0f));
        piece.rotation.MultiplyBy(QuaternionFromAxisAngle(Vec3Negate(kxVector3::AxisX), piece.spin.z * dt * 5.0f));
        // 2.-3. A quarter of gravity, then on.
        piece.velocity += fall;
        piece.position += piece.velocity * dt;
    }
    m_life -= dt;
    // Release takes the burst out of its scene and frees it for reuse, so this stays the last
    // step.
    if (m_life <= 0.0f)
        m_pool->Release(this);
}

void kxRockDebris::OnRender(const kxRenderPass& pass)
{
    const auto& models = m_pool->GetModels();
    for (const Piece& piece : m_pieces)
    {
        kxStaticMeshInstance* model = models[static_cast<size_t>(piece.model)].get();
        if (pass.camera)
        {
            // A copy is shifted to the piece, because the model and its box are shared by other
            // pieces. Pieces outside the camera's view are skipped; without a camera all are
            // drawn.
            kxBox box = model->GetBox();
            box.centre = box.centre + piece.position;
            if (!pass.camera->GetFrustum().TestBox(box))
                continue;
        }
        kxMatrix4 placement;
        MatrixFromQuaternionAndPosition(placement, piece.rotation, piece.position);
        model->DrawAt(placement, pass.pass, pass.style);
    }
}

// --- The pool ---

kxRockDebrisPool::kxRockDebrisPool(const kxProjectileServices& services) : m_services(services)
{
    // Without video the model list stays empty, and Spawn then returns null.
    if (!services.video)
        return;
    std::vector<kxString> names;
    FindFiles(names, kxString("Models\\Debris*.kxm"), false, true);
    for (const kxString& name : names)
    {
        auto model = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\") + name, kxString());
        model->SetParent(services.worldParams);
        m_models.push_back(std::move(model));
    }
}

kxRockDebrisPool::~kxRockDebrisPool() = default;

kxVector3 kxRockDebrisPool::GetGravity() const
{
    return m_services.physics ? m_services.physics->GetGravity() : kxVector3{0.0f, -98.1f, 0.0f};
}

kxRockDebris* kxRockDebrisPool::Spawn(const kxVector3& position, float life, int32_t minimumCount, int32_t maximumCount,
                                      float speed, bool playSound, const kxString& soundName)
{
    // Without a model there is nothing to throw; no instance is taken for it.
    if (m_models.empty())
        return nullptr;
    kxRockDebris* burst = m_pool.TakeFree();
    if (!burst)
        burst = m_pool.Adopt(std::make_unique<kxRockDebris>(this));
    if (m_services.scene)
        m_services.scene->AddEntity(burst);

    // Release leaves the old pieces in place, so a reused burst has to be emptied here.
    burst->m_pieces.clear();
    // The cast cuts off the fraction: limits of 3 and 6 give 3, 4 or 5, and 6 only if the random
    // value reaches the upper limit itself. A count of zero or less leaves an empty burst that
    // still runs out its life.
    const int32_t count =
        static_cast<int32_t>(RandomRange(static_cast<float>(minimumCount), static_cast<float>(maximumCount)));
    for (int32_t i = 0; i < count; ++i)
    {
        kxRockDebris::Piece piece;
        piece.model = kxRand() % static_cast<int32_t>(m_models.size());
        piece.position = position;
        const float qx = RandomRange(0.0f, 1.0f) - 0.5f;
        const float qy = RandomRange(0.0f, 1.0f) - 0.5f;
        const float qz = RandomRange(0.0f, 1.0f) - 0.5f;
        const float qw = RandomRange(0.0f, 1.0f) - 0.5f;
        piece.rotation = kxQuaternion{qx, qy, qz, qw};
        piece.rotation.Normalize();
        const float vx = RandomRange(-0.25f, 0.25f);
        const float vy = RandomRange(0.02f, 0.2f);
        const float vz = RandomRange(-0.25f, 0.25f);
        // The upward part is at least 0.02 before normalizing, so with a positive speed each piece
        // starts upwards. The ranges shape the direction alone; the length is set by speed.
        piece.velocity = kxVector3{vx, vy, vz}.Normalized() * speed;
        const float sx = RandomRange(0.0f, 1.0f) - 0.5f;
        const float sy = RandomRange(0.0f, 1.0f) - 0.5f;
        const float sz = RandomRange(0.0f, 1.0f) - 0.5f;
        // Unit length keeps each component within 1, so a piece turns by at most 5 * dt about one
        // axis per update.
        piece.spin = kxVector3{sx, sy, sz}.Normalized();
        burst->m_pieces.push_back(piece);
    }
    burst->m_life = life;
    if (playSound && m_services.audio)
        m_services.audio->PlaySound2D(soundName, m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f,
                                      nullptr);
    return burst;
}

void kxRockDebrisPool::Release(kxRockDebris* burst)
{
    // Null and already free bursts are ignored, so a second release cannot put the same burst in
    // the free list twice.
    if (!burst || m_pool.IsFree(burst))
        return;
    if (kxScene* scene = burst->GetScene())
        scene->RemoveEntity(burst);
    m_pool.Release(burst);
}
