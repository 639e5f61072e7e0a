// The particle makers: particle groups whose particles age by a rule of their own and end by
// it. kxParticleMaker is their common base; BloodMaker, FireMaker, SmokeMaker and SparkMaker
// are the four the world set-up makes once each and keeps for the life of the world.
//
// Effects add particles with AddParticle and set position, velocity and colour themselves:
// wounds use the blood maker, fires the fire maker, bullet hits, explosions, cars and bosses
// the smoke maker, and sparks the spark maker.
//
// The one thing to know: each update first moves the particles, then ages every active
// particle exactly once, in list order, and moves the ones whose rule ends them to the free
// list without disturbing the order of the rest. kxGameReset releases every particle.
// Makers draw like kxParticleGroupImpl in pass 4 and own their textures.
#pragma once

#include "effects/Decal.h"
#include "effects/particles/ParticleGroupImpl.h"

#include <memory>

class kxDecalRenderer;
class kxVideo;

class kxParticleMaker : public kxParticleGroupImpl
{
    KX_ENTITY_CLASS(kxParticleMaker, kxParticleGroupImpl)
public:
    kxParticleMaker(kxParticleRenderer* renderer, std::unique_ptr<kxTexture> texture, uint16_t shaderIndex);

    void Update(float dt) override;

protected:
    // Ages the particle by dt; true when it has ended.
    virtual bool Age(kxParticle& particle, float dt) = 0;
    // Makers leave the shader index to the particle's own reset.
    void PrepareParticle(kxParticle& particle) override { particle.texture = m_texture.get(); }

private:
    void OnGameReset() { ReleaseAll(); }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// --- Blood ---------------------------------------------------------------------------------

class kxBloodParticle : public kxParticle
{
public:
    // One 1.25-unit quad; life 1.
    void Reset() override;
    float life = 1.0f;
};

class BloodMaker : public kxParticleMaker
{
    KX_ENTITY_CLASS(BloodMaker, kxParticleMaker)
public:
    // Texture "Blood.KXT"; acceleration gravity / 6. The blood-splat material ("BloodSplat.KXT"
    // with "kxDecal_Mod.KXS") is registered with the decal renderer when one is given.
    BloodMaker(kxParticleRenderer* renderer, kxVideo* video, kxDecalRenderer* decals, const kxVector3& gravity);
    ~BloodMaker() override;

    // The material of blood splats on the ground.
    kxDecalMaterial* GetSplatMaterial() { return &m_splatMaterial; }

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;
    // Life down by dt, alpha = sqrt(life); ends at life 0.
    bool Age(kxParticle& particle, float dt) override;

private:
    kxDecalMaterial m_splatMaterial;
};

// --- Fire ----------------------------------------------------------------------------------

class kxFireParticle : public kxParticle
{
public:
    // k = rand() % 3 + 2, fade rate 1.5 / k, spin rand() % 20 - 10, a random rotation, one
    // 10-unit quad, additive.
    void Reset() override;
    float fadeRate = 0.0f;
    int8_t spin = 0; // radians per second
};

class FireMaker : public kxParticleMaker
{
    KX_ENTITY_CLASS(FireMaker, kxParticleMaker)
public:
    // Texture "Fire.KXT".
    FireMaker(kxParticleRenderer* renderer, kxVideo* video);

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;
    // Alpha down by the fade rate (not below 0), turning by the spin; ends at alpha 0.
    bool Age(kxParticle& particle, float dt) override;
};

// --- Smoke ---------------------------------------------------------------------------------

class kxSmokeParticle : public kxParticle
{
public:
    // k, spin and the first rotation are chosen when the particle is made and kept: a reused
    // particle starts at rotation 0 with its old k and spin.
    kxSmokeParticle();
    // Growth rate 0, one 10-unit quad.
    void Reset() override;
    uint8_t k = 2;
    int8_t spin = 0;
    float growthRate = 0.0f;
    float firstRotation = 0.0f;
};

class SmokeMaker : public kxParticleMaker
{
    KX_ENTITY_CLASS(SmokeMaker, kxParticleMaker)
public:
    SmokeMaker(kxParticleRenderer* renderer, kxVideo* video, const kxString& textureName);

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;
    // Alpha down by 3 dt / k, turning by the spin, quads growing by dt x growth rate of
    // themselves; ends at alpha 0.01 or below.
    bool Age(kxParticle& particle, float dt) override;
};

// --- Sparks --------------------------------------------------------------------------------

class kxSparkParticle : public kxParticle
{
public:
    // One quad of random size 0.25 .. 0.75, life 1, additive.
    void Reset() override;
    float life = 1.0f;
};

class SparkMaker : public kxParticleMaker
{
    KX_ENTITY_CLASS(SparkMaker, kxParticleMaker)
public:
    SparkMaker(kxParticleRenderer* renderer, kxVideo* video, const kxString& textureName, const kxVector3& gravity);

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;
    // Life down by dt, alpha = life squared; ends at life 0.
    bool Age(kxParticle& particle, float dt) override;
};
