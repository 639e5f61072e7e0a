/*
 * Gives each kind of particle its starting look and its way of fading out. A particle's Reset sets
 * its quad and ageing fields, both when CreateParticle makes it and when AddParticle reuses it. On
 * each update the shared Update moves the group and then calls the maker's Age for the active
 * particles; those for which it returns true go to the free list. Each Age casts to the type its
 * own CreateParticle makes, so the two must change together.
 */
#include "effects/particles/ParticleMaker.h"

#include "effects/DecalRenderer.h"
#include "engine/core/Random.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

#include <cmath>

namespace
{

// One quad over the whole texture.
void SetSingleQuad(kxParticle& particle, float offset, float size)
{
    // Replaces whatever quads the particle had, then refreshes the radius, which depends on them.
    // The renderer doubles offsets and sizes: offset -5 and size 10 are drawn from -10 to 10.
    kxParticleQuad quad;
    quad.offsetX = quad.offsetY = offset;
    quad.sizeX = quad.sizeY = size;
    particle.quads.assign(1, quad);
    particle.UpdateRadius();
}

template <class Particle>
std::unique_ptr<kxParticle> NewReset()
{
    // AddParticle does not reset a particle it has just made, so this has to happen before the
    // particle is returned.
    auto particle = std::make_unique<Particle>();
    particle->Reset();
    return particle;
}

std::unique_ptr<kxTexture> Load(kxVideo* video, const kxString& name)
{
    // The caller owns the loaded texture; without a video the result is null.
    return std::unique_ptr<kxTexture>(video ? video->LoadTexture(name) : nullptr);
}

} // namespace

// --- kxParticleMaker -----------------------------------------------------------------------

kxParticleMaker::kxParticleMaker(kxParticleRenderer* renderer, std::unique_ptr<kxTexture> texture, uint16_t shaderIndex)
    : kxParticleGroupImpl(renderer, std::move(texture), shaderIndex)
{
}

void kxParticleMaker::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
}

void kxParticleMaker::Update(float dt)
{
    kxParticleGroup::Update(dt);
    // Ageing ignores the moving flag, so a particle that stands still also fades and ends.
    RetireWhere([this, dt](kxParticle& particle) { return Age(particle, dt); });
}

// --- Blood ---------------------------------------------------------------------------------

void kxBloodParticle::Reset()
{
    kxParticle::Reset();
    SetSingleQuad(*this, -0.625f, 1.25f);
    life = 1.0f;
}

BloodMaker::BloodMaker(kxParticleRenderer* renderer, kxVideo* video, kxDecalRenderer* decals, const kxVector3& gravity)
    : kxParticleMaker(renderer, Load(video, u"Blood.KXT"), kxParticleShader_Modulate)
{
    // A downward gravity of 9 becomes a pull of 1.5 on the drops.
    acceleration = gravity * (1.0f / 6.0f);
    if (decals)
    {
        m_splatMaterial.shader = decals->LoadShader(u"kxDecal_Mod.KXS");
        m_splatMaterial.texture = Load(video, u"BloodSplat.KXT");
        decals->AddMaterial(&m_splatMaterial);
    }
}

BloodMaker::~BloodMaker() = default;

std::unique_ptr<kxParticle> BloodMaker::CreateParticle()
{
    return NewReset<kxBloodParticle>();
}

bool BloodMaker::Age(kxParticle& particle, float dt)
{
    auto& blood = static_cast<kxBloodParticle&>(particle);
    blood.life -= dt;
    // The root keeps the drop dense for longer: life 0.25 still gives alpha 0.5. The clamp matters
    // in the last step, when life can fall below 0 and has no real root.
    blood.colour.a = std::sqrt(std::max(blood.life, 0.0f));
    return blood.life <= 0.0f;
}

// --- Fire ----------------------------------------------------------------------------------

void kxFireParticle::Reset()
{
    // The base reset comes first because it sets rotation and shader index to 0 and would wipe the
    // values chosen below.
    kxParticle::Reset();
    // With a non-negative draw k is 2, 3 or 4, so the fade rate is 0.75, 0.5 or 0.375, and a flame
    // starting at alpha 1 lasts about 1.3 to 2.7 seconds.
    const int k = kxRand() % 3 + 2;
    fadeRate = 1.5f / static_cast<float>(k);
    spin = static_cast<int8_t>(kxRand() % 20 - 10);
    rotation = RandomRange(0.0f, 1.0f) * 2.0f * kxPi;
    SetSingleQuad(*this, -5.0f, 10.0f);
    shaderIndex = kxParticleShader_Additive;
}

FireMaker::FireMaker(kxParticleRenderer* renderer, kxVideo* video)
    : kxParticleMaker(renderer, Load(video, u"Fire.KXT"), kxParticleShader_Additive)
{
}

std::unique_ptr<kxParticle> FireMaker::CreateParticle()
{
    return NewReset<kxFireParticle>();
}

bool FireMaker::Age(kxParticle& particle, float dt)
{
    auto& fire = static_cast<kxFireParticle&>(particle);
    // The clamp lands on exactly 0, which the equality test below relies on.
    fire.colour.a = std::max(fire.colour.a - fire.fadeRate * dt, 0.0f);
    fire.rotation += static_cast<float>(fire.spin) * dt;
    return fire.colour.a == 0.0f;
}

// --- Smoke ---------------------------------------------------------------------------------

kxSmokeParticle::kxSmokeParticle()
    : k(static_cast<uint8_t>(kxRand() % 3 + 2)), spin(static_cast<int8_t>(kxRand() % 20 - 10)),
      firstRotation(RandomRange(0.0f, 1.0f) * 2.0f * kxPi)
{
}

void kxSmokeParticle::Reset()
{
    kxParticle::Reset();
    growthRate = 0.0f;
    SetSingleQuad(*this, -5.0f, 10.0f);
}

SmokeMaker::SmokeMaker(kxParticleRenderer* renderer, kxVideo* video, const kxString& textureName)
    : kxParticleMaker(renderer, Load(video, textureName), kxParticleShader_Modulate)
{
}

std::unique_ptr<kxParticle> SmokeMaker::CreateParticle()
{
    auto smoke = std::make_unique<kxSmokeParticle>();
    smoke->Reset();
    // Has to follow Reset, which would put the rotation back to 0.
    smoke->rotation = smoke->firstRotation;
    return smoke;
}

bool SmokeMaker::Age(kxParticle& particle, float dt)
{
    auto& smoke = static_cast<kxSmokeParticle&>(particle);
    // Smoke starting at alpha 1 with k 2 loses 1.5 a second and ends after about 0.66 seconds;
    // with k 4 it lasts twice as long.
    smoke.colour.a -= dt * 3.0f / static_cast<float>(smoke.k);
    smoke.rotation += static_cast<float>(smoke.spin) * dt;
    if (smoke.growthRate != 0.0f)
    {
        // Offset and size take the same factor, so a centred quad stays centred: rate 0.5 and dt
        // 0.1 give 1.05, turning offset -5 and size 10 into -5.25 and 10.5. The growth compounds
        // from update to update.
        const float factor = 1.0f + dt * smoke.growthRate;
        for (kxParticleQuad& quad : smoke.quads)
        {
            quad.offsetX *= factor;
            quad.offsetY *= factor;
            quad.sizeX *= factor;
            quad.sizeY *= factor;
        }
    }
    return smoke.colour.a <= 0.01f;
}

// --- Sparks --------------------------------------------------------------------------------

void kxSparkParticle::Reset()
{
    kxParticle::Reset();
    const float size = RandomRange(0.0f, 1.0f) * 0.5f + 0.25f;
    // An offset of minus half the size centres the quad; a random draw of 0.5 gives size 0.5 and
    // offset -0.25.
    SetSingleQuad(*this, -size * 0.5f, size);
    life = 1.0f;
    // Set here because the makers' PrepareParticle passes on only the texture.
    shaderIndex = kxParticleShader_Additive;
}

SparkMaker::SparkMaker(kxParticleRenderer* renderer, kxVideo* video, const kxString& textureName,
                       const kxVector3& gravity)
    : kxParticleMaker(renderer, Load(video, textureName), kxParticleShader_Additive)
{
    acceleration = gravity;
}

std::unique_ptr<kxParticle> SparkMaker::CreateParticle()
{
    return NewReset<kxSparkParticle>();
}

bool SparkMaker::Age(kxParticle& particle, float dt)
{
    auto& spark = static_cast<kxSparkParticle&>(particle);
    spark.life -= dt;
    // Squaring dims the spark early: at life 0.5 alpha is already 0.25. Below life 0 the square
    // would rise again, but the particle is retired in that same update.
    spark.colour.a = spark.life * spark.life;
    return spark.life <= 0.0f;
}
