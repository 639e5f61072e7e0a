// kxProjectileServices: what the projectiles and explosions of the game are made with.
//
// The world set-up fills one record when the game scene, its physics world and the shared
// particle makers exist, and hands it to the explosion and projectile pools
// (effects/Explosion.h, effects/Projectile.h). Every field may be none: without a video device
// nothing is drawn, without audio nothing sounds, without a physics world nothing collides,
// without makers no fireball or smoke appears, without the city's static geometry shells do not
// bounce and airstrikes find no ground, without a decal renderer bullets leave no holes; the game
// logic runs the same.
#pragma once

class kxAudio;
class kxDecalRenderer;
class kxExplosionMaker;
class kxParticleGroup;
class kxPhysicsObject;
class kxPhysicsWorld;
class kxScene;
class kxShaderParams;
class kxVideo;
class kxVolumeGroup;

struct kxProjectileServices
{
    kxScene* scene = nullptr; // the game scene
    kxPhysicsWorld* physics = nullptr;
    kxVideo* video = nullptr;
    kxShaderParams* worldParams = nullptr; // the parent of the shared models' parameters
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
    kxExplosionMaker* explosionMaker = nullptr;
    kxParticleGroup* smokeMaker = nullptr;
    kxPhysicsObject* staticGeometry = nullptr; // the city's static collision mesh
    kxDecalRenderer* decals = nullptr;
};
