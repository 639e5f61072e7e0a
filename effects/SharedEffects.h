// kxSharedEffects: the game-wide effects the game screen builds once and every game object
// reaches: the decal renderer, the particle renderer, the fire, smoke, spark and blood makers,
// the five light-halo groups, the fire, skid-mark and speed-trail pools, the car shadow, and the
// light effects that draw the city's lamp and signal halos and ground lights.
//
// The front end's services build one when the game screen asks (BuildSharedEffects) and keep it
// until the front end is released; vehicles and other effects find it with kxSharedEffects::Get
// and do nothing while there is none (tools, headless runs without a video device).
//
// The one thing to know: the entities here live in the game scene and draw through the world's
// parameter block, but the effects object owns them; it may outlive the game scene (a scene
// forgets its entities when it goes), never the video device. Main thread only.
#pragma once

#include "effects/Decal.h"
#include "effects/SkidMarks.h"
#include "effects/SpeedTrail.h"
#include "engine/math/Math.h"
#include "world/LightEffects.h"

#include <array>
#include <memory>
#include <vector>

class BloodMaker;
class FireMaker;
class SmokeMaker;
class SparkMaker;
class kxCarShadow;
class kxDecalRenderer;
class kxExplosionMaker;
class kxFirePool;
class kxParticle;
class kxParticleGroupImpl;
class kxParticleRenderer;
class kxScene;
class kxShaderParams;
class kxVideo;

// kxLightEffects over the halo groups and the decal renderer. Each halo shown takes one of the
// particles this object keeps per group; BeginFrame hides them all again, so a halo is drawn
// only in frames its lamp handed it over, and the particles are reused rather than piling up.
class kxHaloLightEffects : public kxLightEffects
{
public:
    // groups: the halo group of each texture name (none: that halo is not drawn).
    kxHaloLightEffects(kxVideo* video, kxDecalRenderer* decals);
    ~kxHaloLightEffects() override;

    void AddHaloGroup(const char* texture, kxParticleGroupImpl* group);
    // Hides the halos of the last frame (the ground lights go with the decal queues).
    void BeginFrame();

    void ShowHalo(const char* groupTexture, const kxHalo& halo) override;
    void QueueGroundLight(const char* lightMap, const kxGroundLight& light) override;

    // The ground-light material of a light map, made and registered on first use (none
    // without a decal renderer).
    kxDecalMaterial* GetGroundLightMaterial(const char* lightMap);

private:
    struct HaloGroup
    {
        const char* texture;
        kxParticleGroupImpl* group;
        std::vector<kxParticle*> particles; // taken from the group, kept for good
        size_t used = 0;                    // shown since BeginFrame
    };
    struct GroundLightMaterial
    {
        const char* lightMap;
        std::unique_ptr<kxDecalMaterial> material;
    };

    HaloGroup* FindGroup(const char* texture);

    kxVideo* m_video;
    kxDecalRenderer* m_decals;
    std::vector<HaloGroup> m_groups;
    std::vector<GroundLightMaterial> m_materials;
};

class kxSharedEffects
{
public:
    // The halo groups in the order they are made.
    static constexpr std::array<const char*, 5> kHaloTextures = {"Halo02.KXT", "halo_copred.KXT", "halo_copblue.KXT",
                                                                 "Halo01.KXT", "StreetHalo.KXT"};

    // The one set of shared effects; none before it is built and after it went.
    static kxSharedEffects* Get();

    // Builds every effect but the car shadow: each render object parented to world, each
    // entity added to the game scene. gravity pulls sparks and blood.
    kxSharedEffects(kxScene& gameScene, kxShaderParams& world, kxVideo& video, const kxVector3& gravity);
    ~kxSharedEffects();
    kxSharedEffects(const kxSharedEffects&) = delete;
    kxSharedEffects& operator=(const kxSharedEffects&) = delete;

    // The car shadow, parented to the world and added to the game scene; later calls do nothing.
    void BuildCarShadow();
    // The start of a frame's drawing work: the decal queues emptied, last frame's halos hidden.
    void BeginFrame();

    kxScene& GetScene() const { return m_scene; }
    kxDecalRenderer& GetDecalRenderer() const { return *m_decals; }
    kxParticleRenderer& GetParticleRenderer() const { return *m_particles; }
    FireMaker& GetFireMaker() const { return *m_fireMaker; }
    SmokeMaker& GetSmokeMaker() const { return *m_smokeMaker; }
    SparkMaker& GetSparkMaker() const { return *m_sparkMaker; }
    BloodMaker& GetBloodMaker() const { return *m_bloodMaker; }
    kxExplosionMaker& GetExplosionMaker() const { return *m_explosionMaker; }
    // The halo group of a texture of kHaloTextures; none for another name.
    kxParticleGroupImpl* GetHaloGroup(const char* texture) const;
    kxFirePool& GetFirePool() const { return *m_fires; }
    kxSkidMarkPool& GetSkidMarkPool() const { return *m_skidMarks; }
    kxSpeedTrailPool& GetSpeedTrailPool() const { return *m_speedTrails; }
    // None until BuildCarShadow.
    kxCarShadow* GetCarShadow() const { return m_carShadow.get(); }
    kxHaloLightEffects& GetLightEffects() const { return *m_lights; }
    // The ground shadow of figures on foot ("PedShadow.KXT" with "kxDecal_Mod.KXS"), one
    // material for all of them.
    kxDecalMaterial& GetFigureShadowMaterial() const { return *m_figureShadow; }

private:
    kxScene& m_scene;
    kxShaderParams& m_world;
    kxVideo& m_video;
    std::unique_ptr<kxDecalRenderer> m_decals;
    std::unique_ptr<kxParticleRenderer> m_particles;
    std::unique_ptr<FireMaker> m_fireMaker;
    std::unique_ptr<SmokeMaker> m_smokeMaker;
    std::unique_ptr<SparkMaker> m_sparkMaker;
    std::unique_ptr<kxExplosionMaker> m_explosionMaker;
    std::unique_ptr<BloodMaker> m_bloodMaker;
    std::array<std::unique_ptr<kxParticleGroupImpl>, kHaloTextures.size()> m_halos;
    std::unique_ptr<kxFirePool> m_fires;
    std::unique_ptr<kxSkidMarkPool> m_skidMarks;
    std::unique_ptr<kxSpeedTrailPool> m_speedTrails;
    std::unique_ptr<kxCarShadow> m_carShadow;
    std::unique_ptr<kxHaloLightEffects> m_lights;
    std::unique_ptr<kxDecalMaterial> m_figureShadow;
};
