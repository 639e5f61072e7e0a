/*
 * Flies ejected shells with their own integration and recycles them through a pool. Create takes a
 * free shell or makes one, puts it in the scene and sets its flight; the scene's messages then
 * drive OnUpdate and OnRender. OnUpdate bounces the shell on the planes its shared sensor last
 * gathered. Old age, a game reset and being out of view all end in the pool's Release. The pool
 * keeps owning a released shell, so a shell can release itself from inside its own handler.
 */
#include "effects/debris/Shell.h"

#include "effects/debris/ShellSensor.h"
#include "engine/files/FileSource.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "world/WorldMessages.h"

#include <vector>

namespace
{
// Shells out of view are dropped once they are this old (their life starts at 30 s).
constexpr float kOutOfViewLife = 25.0f;

// A point exactly on a plane counts as outside. Only the point is tested, not the model's extent.
bool InView(const kxFrustum& frustum, const kxVector3& point)
{
    for (const kxFrustumPlane& plane : frustum.planes)
        if (!(plane.normal.Dot(point) - plane.d > 0.0f))
            return false;
    return true;
}
} // namespace

// --- The shell ---

kxShell::kxShell(kxShellPool* pool) : m_pool(pool) {}

void kxShell::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxShell::LetSensorGo()
{
    if (!m_sensor)
        return;
    // This may send the sensor back to its pool, so the pointer is cleared right after; a second
    // call then gives nothing back twice.
    m_sensor->Release();
    m_sensor = nullptr;
}

void kxShell::OnGameReset()
{
    m_pool->Release(this);
}

void kxShell::OnUpdate(const float& dt)
{
    // 1. Falling.
    m_velocity += m_pool->GetGravity() * dt;
    // The velocity already includes this tick's gravity: from rest, with 98.1 down and dt 0.1, it
    // is -9.81 and the shell drops 0.981 units.
    m_position += m_velocity * dt;

    // 2. Turning. w grows by the plain tick length, so the spin fades as the shell flies.
    kxQuaternion& q = m_rotation;
    const float a = m_spin.x, b = m_spin.y, c = m_spin.z;
    // Each line below needs the components from before the tick; reading q instead would mix in
    // those already changed.
    const kxQuaternion was = q;
    q.x += 0.5f * (a * was.w + b * was.z - c * was.y) * dt;
    q.y += 0.5f * (b * was.w - a * was.z + c * was.x) * dt;
    q.z += 0.5f * (a * was.y - b * was.x + c * was.w) * dt;
    q.w += dt;
    q.Normalize();

    // 3. Bouncing on the sensor's planes until it is too slow to bounce.
    if (m_sensor)
        for (const kxShellSensor::Plane& plane : m_sensor->GetPlanes())
        {
            // Positive behind the plane. With normal (0, 1, 0), d = 2 and y = 1.5 it is 0.5, and
            // the push of 0.55 below leaves y at 2.05, just clear.
            const float penetration = plane.d - plane.normal.Dot(m_position);
            if (penetration <= 0.0f)
                continue;
            if (m_flags & kFlagBounceSound)
            {
                if (kxSoundChannel* sound = m_pool->NextBounceSound())
                {
                    // The ring may hand out a sound still playing for an earlier shell, so it is
                    // cut off and moved here.
                    sound->StopAndRewind();
                    sound->SetPosition(m_position);
                    sound->Play(false);
                }
                m_flags &= ~kFlagBounceSound;
            }
            // Mirrors the velocity at the plane, then halves all of it: (6, -20, 0) on a flat
            // floor becomes (3, 10, 0).
            m_velocity = (m_velocity - plane.normal * (2.0f * m_velocity.Dot(plane.normal))) * 0.5f;
            m_position += plane.normal * (penetration * 1.1f);
            if (m_velocity.LengthSquared() < 0.5f)
            {
                // Below a speed of about 0.7 the shell bounces no more and just keeps falling. The
                // loop has to end here, as the planes belong to the sensor just given back.
                LetSensorGo();
                break;
            }
        }

    // 4. Life.
    m_life -= dt;
    if (m_life < 0.0f)
        m_pool->Release(this);
}

void kxShell::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* model = m_pool->GetModel();
    if (!model || !(model->GetPassMask(pass.style) & pass.passBit))
        return;
    if (pass.camera && !InView(pass.camera->GetFrustum(), m_position))
    {
        // A younger shell is only skipped in this pass and is drawn again if it comes back into
        // view.
        if (m_life < kOutOfViewLife)
            m_pool->Release(this);
        return;
    }
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, m_rotation, m_position);
    model->DrawAt(placement, pass.pass, pass.style);
}

// --- The pool ---

kxShellPool::kxShellPool(const kxProjectileServices& services) : m_services(services)
{
    if (services.video)
    {
        m_model = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\Shell.KXM"), kxString());
        m_model->SetParent(services.worldParams);
    }
    // Without audio the ring holds only nulls, which OnUpdate checks for before playing.
    if (!services.audio)
        return;
    std::vector<kxString> files;
    FindFiles(files, kxString("Audio\\Shell*.WAV"), true, true);
    for (int32_t i = 0; i < kBounceSoundCount; ++i)
    {
        // Three files fill the eight places as 0, 1, 2, 0, 1, 2, 0, 1.
        const kxString name =
            files.empty() ? kxString("Audio\\Shell.WAV") : files[static_cast<size_t>(i) % files.size()];
        m_bounceSounds[static_cast<size_t>(i)] =
            CreateOwnedSound(services.audio, name, 25.0f, 250.0f, services.effectsGroup);
    }
}

kxShellPool::~kxShellPool() = default;

kxVector3 kxShellPool::GetGravity() const
{
    return m_services.physics ? m_services.physics->GetGravity() : kxVector3{0.0f, -98.1f, 0.0f};
}

kxSoundChannel* kxShellPool::NextBounceSound()
{
    kxSoundChannel* sound = m_bounceSounds[static_cast<size_t>(m_nextBounceSound)].get();
    m_nextBounceSound = (m_nextBounceSound + 1) % kBounceSoundCount;
    return sound;
}

kxShell* kxShellPool::Create(const kxVector3& position, const kxQuaternion& rotation, const kxVector3& velocity,
                             const kxVector3& spin, kxShellSensor* sensor)
{
    kxShell* shell = m_pool.TakeFree();
    if (!shell)
        shell = m_pool.Adopt(std::make_unique<kxShell>(this));
    if (m_services.scene)
        m_services.scene->AddEntity(shell);
    // A shell thrown again never keeps a reference from its last flight.
    shell->LetSensorGo();
    shell->m_position = position;
    shell->m_rotation = rotation;
    shell->m_velocity = velocity;
    shell->m_spin = spin;
    shell->m_flags |= kxShell::kFlagBounceSound;
    shell->m_life = kxShell::kLife;
    if (sensor)
    {
        // The shell's own reference, separate from the caller's; LetSensorGo gives it back.
        sensor->AddReference();
        shell->m_sensor = sensor;
    }
    return shell;
}

void kxShellPool::Release(kxShell* shell)
{
    if (!shell || m_pool.IsFree(shell))
        return;
    shell->LetSensorGo();
    if (kxScene* scene = shell->GetScene())
        scene->RemoveEntity(shell);
    m_pool.Release(shell);
}
