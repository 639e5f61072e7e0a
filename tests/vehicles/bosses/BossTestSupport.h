// Fixtures of the boss tests: a target that moves at a constant velocity and answers
// kxTargetMessage, and a boss world: the bosses' shipped models and sounds in a data folder, the
// headless video device, a physics world with gravity, a game scene, the game's rocket pool and
// a smoke group, and the game screen's tick.
#pragma once

#include "effects/particles/ParticleGroupImpl.h"
#include "effects/projectiles/Projectile.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/scene/FrameMessages.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/BossMission.h"
#include "vehicles/bosses/BossServices.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Answers kxTargetMessage with its state; moves along its velocity on kxUpdate.
class TargetDummy : public kxEntity
{
    KX_ENTITY_CLASS(TargetDummy, kxEntity)
public:
    TargetDummy(const kxVector3& position, const kxVector3& velocity, float priority = 1.0f)
        : position(position), velocity(velocity), priority(priority)
    {
    }

    kxVector3 position;
    kxVector3 velocity;
    float priority;
    float health = 100.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& answer) {
            answer.position = self.position;
            answer.velocity = self.velocity;
            answer.health = self.health;
            answer.maxHealth = 100.0f;
            answer.priority = self.priority;
        });
        map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.position += self.velocity * dt; });
    }
};

// The bosses' shipped models, textures and sounds in a data folder, and the headless video
// device that loads the models.
struct BossFiles
{
    BossFiles()
    {
        EXPECT_TRUE(missionmaker::WriteBossMission(folder.Path()));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        ResourceFactory& sounds = GetSoundFactory();
        if (std::find(sounds.searchFolders.begin(), sounds.searchFolders.end(), kxString("Audio")) ==
            sounds.searchFolders.end())
            sounds.searchFolders.push_back(kxString("Audio"));
        kxRegisterSoundLoaders();
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxNullVideo video;
};

// One machine's game for the bosses over a game scene: a physics world with gravity, the rocket
// pool and a smoke group. The bosses and rockets in the scene leave on kxGameReset when it goes.
struct BossSide
{
    BossSide(kxScene& scene, kxVideo* video) : scene(scene), video(video)
    {
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
        physics.SetGravity({0.0f, -98.1f, 0.0f});
    }
    ~BossSide()
    {
        uint8_t zero = 0;
        scene.Broadcast(kxGameReset_TypeId, &zero, 1, 0);
    }

    kxProjectileServices RocketServices()
    {
        kxProjectileServices services;
        services.scene = &scene;
        services.physics = &physics;
        return services;
    }

    kxBossServices Services()
    {
        kxBossServices services;
        services.physics = &physics;
        services.video = video;
        services.rockets = &rockets;
        services.smoke = &smoke;
        return services;
    }

    // The rockets flying now.
    std::vector<kxRocket*> Rockets() { return CollectOfClass<kxRocket>(scene); }

    void Tick()
    {
        physics.Collide();
        physics.Step(kTick);
        float dt = kTick;
        scene.Broadcast(kxUpdate_TypeId, &dt, sizeof dt, 0);
    }
    void Run(float seconds)
    {
        for (int i = 0; i < int(seconds / kTick + 0.5f); ++i)
            Tick();
    }

    kxScene& scene;
    kxVideo* video;
    kxPhysicsWorld physics;
    kxProjectilePool rockets{kxProjectileKind::Rocket, RocketServices(), nullptr};
    kxParticleGroupImpl smoke{nullptr, nullptr, 0};
};

// An offline game with the shipped boss data.
struct BossWorld
{
    BossFiles files;
    CountingScene scene{1000};
    BossSide side{scene, &files.video};
};
