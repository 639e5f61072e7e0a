/*
 * Builds the effects that the whole game shares, puts them into the game scene and takes them out
 * again at the end. The renderers come first, then the makers, halo groups and pools that are
 * given pointers to them. Lamps hand their halos and ground lights to kxHaloLightEffects, which
 * turns them into particles and decals. BeginFrame has to run before that in each frame, because
 * it empties the decal queues and hides the halos shown so far.
 */
#include "effects/SharedEffects.h"

#include "effects/projectiles/ExplosionMaker.h"

#include "effects/CarShadow.h"
#include "effects/DecalRenderer.h"
#include "effects/Fire.h"
#include "effects/SkidMarks.h"
#include "effects/SpeedTrail.h"
#include "effects/particles/ParticleMaker.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/scene/Scene.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"

#include <algorithm>
#include <cstring>

namespace
{
// Set by the first object built and cleared by that same object; a second one built meanwhile does
// not replace it.
kxSharedEffects* g_sharedEffects = nullptr;

// The caller owns the loaded texture through the returned pointer.
std::unique_ptr<kxTexture> LoadTexture(kxVideo& video, const char* name)
{
    return std::unique_ptr<kxTexture>(video.LoadTexture(kxString(name)));
}
} // namespace

// --- kxHaloLightEffects --------------------------------------------------------------------

kxHaloLightEffects::kxHaloLightEffects(kxVideo* video, kxDecalRenderer* decals) : m_video(video), m_decals(decals) {}

kxHaloLightEffects::~kxHaloLightEffects() = default;

// The name is kept as a pointer, not copied, so the text must live as long as this object.
void kxHaloLightEffects::AddHaloGroup(const char* texture, kxParticleGroupImpl* group)
{
    m_groups.push_back({texture, group, {}, 0});
}

// Compares the text of the names, not the pointers. The result points into m_groups, so a later
// AddHaloGroup can make it invalid.
kxHaloLightEffects::HaloGroup* kxHaloLightEffects::FindGroup(const char* texture)
{
    for (HaloGroup& group : m_groups)
        if (std::strcmp(group.texture, texture) == 0)
            return &group;
    return nullptr;
}

void kxHaloLightEffects::BeginFrame()
{
    // A halo not drawn (no particle pass ran) must not stay up into the next frame either.
    for (HaloGroup& group : m_groups)
    {
        // Particles from index used onward were not shown since the last call, so there is nothing
        // to hide on them.
        for (size_t i = 0; i < group.used; ++i)
            group.particles[i]->flags &= static_cast<uint16_t>(~kxParticle_Visible);
        // The particles stay in the list; ShowHalo hands them out again from index 0.
        group.used = 0;
    }
}

void kxHaloLightEffects::ShowHalo(const char* groupTexture, const kxHalo& halo)
{
    HaloGroup* group = FindGroup(groupTexture);
    if (!group || !group->group)
        return;
    // The list grows only when a frame shows more halos than any frame before. After a frame with
    // 3 halos, a frame with 5 reuses those 3 and adds 2.
    if (group->used == group->particles.size())
        group->particles.push_back(group->group->AddParticle(kxAdd_Grow));
    kxParticle& particle = *group->particles[group->used++];
    particle.position = halo.position;
    // A reused particle carries the state of another halo, so position, colour, texture, shader
    // and quads are all written anew.
    particle.velocity = kxVector3::Zero;
    // With groupColour the halo is plain white, which leaves the texture's own colour unchanged.
    particle.colour = halo.groupColour ? kxColour(1.0f, 1.0f, 1.0f, 1.0f) : halo.colour;
    particle.texture = group->group->GetTexture();
    particle.shaderIndex = group->group->GetShaderIndex();
    // Drawn in the next particle pass only; the renderer takes the visible bit off after it.
    particle.flags =
        static_cast<uint16_t>((particle.flags & ~kxParticle_Moving) | kxParticle_Visible | kxParticle_ShowOnce);
    kxParticleQuad quad;
    quad.uMin = halo.quad[0];
    quad.vMin = halo.quad[1];
    quad.uMax = halo.quad[2];
    quad.vMax = halo.quad[3];
    quad.offsetX = halo.quad[4];
    quad.offsetY = halo.quad[5];
    quad.sizeX = halo.quad[6];
    quad.sizeY = halo.quad[7];
    // Replaces whatever quads the particle had by this single one; the radius is updated
    // afterwards because the quad's size and offset have just changed.
    particle.quads.assign(1, quad);
    particle.UpdateRadius();
}

kxDecalMaterial* kxHaloLightEffects::GetGroundLightMaterial(const char* lightMap)
{
    if (!m_decals)
        return nullptr;
    // The search is by text, so equal names from different places share one material.
    for (GroundLightMaterial& entry : m_materials)
        if (std::strcmp(entry.lightMap, lightMap) == 0)
            return entry.material.get();
    auto material = std::make_unique<kxDecalMaterial>();
    material->shader = m_decals->LoadShader(kxString(kGroundLightShader));
    if (m_video)
        material->texture = LoadTexture(*m_video, lightMap);
    // The renderer is given a plain pointer while m_materials owns the material. Holding it by
    // unique_ptr keeps its address the same when the vector grows.
    m_decals->AddMaterial(material.get());
    // Only the pointer to the name is stored, so the light map's text must outlive this object.
    m_materials.push_back({lightMap, std::move(material)});
    return m_materials.back().material.get();
}

void kxHaloLightEffects::QueueGroundLight(const char* lightMap, const kxGroundLight& light)
{
    // The material is null only without a decal renderer, so m_decals can be dereferenced further
    // down.
    kxDecalMaterial* material = GetGroundLightMaterial(lightMap);
    if (!material)
        return;
    kxDecal decal;
    decal.material = material;
    std::copy(std::begin(light.corners), std::end(light.corners), decal.corners);
    std::copy(std::begin(light.uv), std::end(light.uv), decal.uvs);
    decal.colour = light.colour;
    decal.Queue(*m_decals);
}

// --- kxSharedEffects -----------------------------------------------------------------------

kxSharedEffects* kxSharedEffects::Get()
{
    return g_sharedEffects;
}

kxSharedEffects::kxSharedEffects(kxScene& gameScene, kxShaderParams& world, kxVideo& video, const kxVector3& gravity)
    : m_scene(gameScene), m_world(world), m_video(video)
{
    // The renderers first: the makers and the halo groups draw through them.
    m_decals = std::make_unique<kxDecalRenderer>(&video);
    m_decals->SetParent(&world);
    m_scene.AddEntity(m_decals.get());
    // Unlike the decal renderer, this one is not added to the scene here, and the destructor does
    // not list it either.
    m_particles = std::make_unique<kxParticleRenderer>(&video);
    m_particles->SetParent(&world);

    m_fireMaker = std::make_unique<FireMaker>(m_particles.get(), &video);
    m_smokeMaker = std::make_unique<SmokeMaker>(m_particles.get(), &video, u"Smoke.KXT");
    m_sparkMaker = std::make_unique<SparkMaker>(m_particles.get(), &video, u"spark.kxt", gravity);
    m_bloodMaker = std::make_unique<BloodMaker>(m_particles.get(), &video, m_decals.get(), gravity);
    m_explosionMaker = std::make_unique<kxExplosionMaker>(m_particles.get(), &video);
    m_explosionMaker->BuildKindTable();
    // The makers join the scene after the explosion maker has built its kind table.
    for (kxEntity* maker : std::initializer_list<kxEntity*>{m_fireMaker.get(), m_smokeMaker.get(), m_sparkMaker.get(),
                                                            m_bloodMaker.get(), m_explosionMaker.get()})
        m_scene.AddEntity(maker);

    m_figureShadow = std::make_unique<kxDecalMaterial>();
    m_figureShadow->shader = m_decals->LoadShader(u"kxDecal_Mod.KXS");
    m_figureShadow->texture = LoadTexture(video, "PedShadow.KXT");
    m_decals->AddMaterial(m_figureShadow.get());

    m_lights = std::make_unique<kxHaloLightEffects>(&video, m_decals.get());
    for (size_t i = 0; i < kHaloTextures.size(); ++i)
    {
        // Slot i of m_halos belongs to name i of kHaloTextures; GetHaloGroup relies on this order.
        m_halos[i] = std::make_unique<kxParticleGroupImpl>(m_particles.get(), LoadTexture(video, kHaloTextures[i]),
                                                           kxParticleShader_Additive);
        m_scene.AddEntity(m_halos[i].get());
        m_lights->AddHaloGroup(kHaloTextures[i], m_halos[i].get());
    }

    // The pool keeps the fire maker's plain pointer, so it is built after the maker; as a later
    // member it is also destroyed before it.
    m_fires = std::make_unique<kxFirePool>(&gameScene, m_fireMaker.get());
    m_skidMarks = std::make_unique<kxSkidMarkPool>(&gameScene, &video, &world);
    m_speedTrails = std::make_unique<kxSpeedTrailPool>(&gameScene, &video, &world);

    if (!g_sharedEffects)
        g_sharedEffects = this;
}

kxSharedEffects::~kxSharedEffects()
{
    if (g_sharedEffects == this)
        g_sharedEffects = nullptr;
    // The pools take their instances out of the scene themselves; the single entities here.
    m_lights.reset();
    for (kxEntity* entity : std::initializer_list<kxEntity*>{
             m_carShadow.get(), m_halos[0].get(), m_halos[1].get(), m_halos[2].get(), m_halos[3].get(),
             m_halos[4].get(), m_explosionMaker.get(), m_bloodMaker.get(), m_sparkMaker.get(), m_smokeMaker.get(),
             m_fireMaker.get(), m_decals.get()})
    {
        // Asks each entity for its own scene instead of using m_scene, since the game scene may
        // already be gone. The car shadow is null when BuildCarShadow never ran.
        if (entity && entity->GetScene())
            entity->GetScene()->RemoveEntity(entity);
    }
}

void kxSharedEffects::BuildCarShadow()
{
    if (m_carShadow)
        return;
    m_carShadow = std::make_unique<kxCarShadow>(&m_video);
    m_carShadow->SetParent(&m_world);
    m_scene.AddEntity(m_carShadow.get());
}

void kxSharedEffects::BeginFrame()
{
    m_decals->ClearQueues();
    m_lights->BeginFrame();
}

kxParticleGroupImpl* kxSharedEffects::GetHaloGroup(const char* texture) const
{
    // Case counts: "Halo01.KXT" finds the fourth group, "halo01.KXT" finds none.
    for (size_t i = 0; i < kHaloTextures.size(); ++i)
        if (std::strcmp(kHaloTextures[i], texture) == 0)
            return m_halos[i].get();
    return nullptr;
}
