// A car's lamps: the halo sprites at its light markers as the game camera sees them, and the
// headlight projector it makes and places.
#include "vehicles/CarLights.h"
#include "effects/SharedEffects.h"
#include "effects/particles/Particle.h"
#include "engine/Engine.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "vehicles/EntityCamera.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Checks a car's lamp halos and its headlight projector, from the bare size formulas up to a
// spawned car. The halo tests set the car's brake, lights or health, tick the world to let the
// fades run, and send the car a visibility test naming one camera; the answer and the lamp sprites
// then show what that camera gets to see. Colour and brightness follow from the ticks, while that
// message places the sprites, so it comes before their positions are read. The projector tests use
// no camera: they read the projector's place and active state and ask it directly whether it
// draws.
TEST(CarLights, HalosFaceTheCameraAndGrowWithDistance)
{
    const struct
    {
        // The tail light values fit sqrt(d - 0.33): 1 - 0.33 gives 0.67 and 0.5 - 0.33 gives 0.17.
        // Headlights mirror this for negative d, and a lamp facing away gives 0.
        float d;
        float headlight, tailLight;
    } facing[] = {
        {-1.0f, std::sqrt(0.67f), 0.0f}, // seen from straight ahead
        {0.0f, 0.0f, 0.0f},              // from the side
        {1.0f, 0.0f, std::sqrt(0.67f)},  // from behind
        {0.5f, 0.0f, std::sqrt(0.17f)},
    };
    for (const auto& c : facing)
    {
        EXPECT_NEAR(HeadlightFacing(c.d), c.headlight, 1e-6f) << c.d;
        EXPECT_NEAR(TailLightFacing(c.d), c.tailLight, 1e-6f) << c.d;
    }
    EXPECT_NEAR(HeadlightFacing(-1.0f), 0.819f, 1e-3f);

    const struct
    {
        // k is the squared distance times 0.00001, held between 1.5 and 6: 500 gives 2.5, 100
        // would give 0.1 and is raised to 1.5, 775 gives just over 6 and is cut to 6.
        float distance, k;
    } sizes[] = {{500.0f, 2.5f}, {100.0f, 1.5f}, {0.0f, 1.5f}, {775.0f, 6.0f}, {2000.0f, 6.0f}};
    for (const auto& c : sizes)
        EXPECT_NEAR(LampDistanceFactor(c.distance * c.distance), c.k, 1e-5f) << c.distance;
}

// The shared halo groups, a game screen whose camera looks at the car from behind, and the car.
struct LightsRig
{
    LightsRig()
    {
        screen.GetScene().AddEntity(camera);
        screen.SetGameCamera(camera);
        // Spawned in the constructor's body, when all members below, the shared effects among
        // them, already exist.
        car = world.SpawnCar("Hatch", {0, 500, 0});
        // The camera is placed only once, so the car must not fall away from it while the tests
        // tick.
        car->GetBody().DisableGravity();
        camera->camera.SetViewport(kxRect{0, 0, 320, 240});
        camera->camera.SetFarPlane(20000.0f);
        // Identity looks along -Z, the car's forward: the camera sees the car's back.
        camera->camera.SetPosition(car->GetPosition() + kxVector3(0.0f, 0.0f, 500.0f));
        camera->camera.Update();
    }

    // The game camera's visibility test of the car; whether it answered visible.
    bool VisTest()
    {
        kxVisTestData test;
        test.camera = &camera->camera;
        car->HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
        return test.inView != 0;
    }

    // Declared first and so destroyed last: the effects below hold on to its game scene.
    VehicleWorld world;
    EffectsVideo video;
    kxShaderParams worldParams;
    kxSharedEffects effects{world.gameScene, worldParams, video, world.Physics().GetGravity()};
    kxEngine engine;
    kxGameScreen screen{engine, nullptr, nullptr, nullptr, nullptr};
    // Added to the screen's scene in the constructor; the rig itself never deletes it.
    TestCamera* camera = new TestCamera;
    kxCar* car = nullptr;
};

TEST(CarLights, BrakeLightsFadeByTheBrakeAndTheLights)
{
    LightsRig rig;
    kxCar& car = *rig.car;
    const auto& brakeLights = car.GetLightSprites(kxCar::kBrakeLight);
    ASSERT_EQ(brakeLights.size(), car.GetDesc()->brakeLights.size());
    ASSERT_FALSE(brakeLights.empty());
    ASSERT_EQ(car.GetLightSprites(kxCar::kHeadlight).size(), car.GetDesc()->headlights.size());
    kxParticle& sprite = *brakeLights[0].sprite;
    ASSERT_TRUE(rig.VisTest()); // places the sprites

    // Brake 0.5: on, fading in at 10 per second, the brightness easing towards 0.75.
    car.SetLightsOn(false);
    car.SetControls(0.0f, 0.5f, 0.0f, 0.0f);
    for (int tick = 0; tick < 75; ++tick)
    {
        // Held still before each tick, so the distance to the camera stays close to the one the
        // size check below expects.
        car.GetBody().SetLinearVelocity(kxVector3::Zero);
        rig.world.Tick();
    }
    // The exact comparison holds because the fade stops at 1; a second at 10 per second would
    // otherwise run far past it.
    EXPECT_EQ(sprite.colour.a, 1.0f);
    EXPECT_NEAR(car.GetBrakeLightBrightness(), 0.75f, 1e-3f);
    // Seen from straight behind: f = sqrt(0.67), k by the distance, times the brightness.
    const float distance = VectorLength(rig.camera->camera.GetPosition() - sprite.position);
    // Beyond 400 units the distance factor is above its lower limit of 1.5 (400 squared x 0.00001
    // = 1.6), so the next line can use the plain product without the limits.
    ASSERT_GT(distance, 400.0f);
    const float size = std::sqrt(0.67f) * distance * distance * 0.00001f * car.GetBrakeLightBrightness();
    ASSERT_EQ(sprite.quads.size(), 1u);
    EXPECT_NEAR(sprite.quads[0].sizeX, 10.0f * size, 0.05f);
    // The offset is minus half the size, which centres the quad on the lamp.
    EXPECT_NEAR(sprite.quads[0].offsetX, -5.0f * size, 0.03f);

    // Brake 0.05 with the lights off: out at 5 per second.
    car.SetControls(0.0f, 0.05f, 0.0f, 0.0f);
    // 15 ticks at 75 a second are 0.2 s, and 0.2 x 5 is just enough to fade from 1 to 0.
    for (int tick = 0; tick < 15; ++tick)
        rig.world.Tick();
    EXPECT_NEAR(sprite.colour.a, 0.0f, 1e-4f);
    // The lights on them again.
    car.SetLightsOn(true);
    // 8 ticks at 10 per second add 8 x 10 / 75 = 1.07, enough to reach 1 again; 7 would stop at
    // 0.93.
    for (int tick = 0; tick < 8; ++tick)
        rig.world.Tick();
    EXPECT_EQ(sprite.colour.a, 1.0f);
    // Headlights are not seen from behind.
    for (const kxCar::LightSprite& headlight : car.GetLightSprites(kxCar::kHeadlight))
        EXPECT_EQ(headlight.sprite->quads[0].sizeX, 0.0f);
}

TEST(CarLights, OnlyALiveCarTheGameCameraSeesShowsItsLamps)
{
    LightsRig rig;
    kxCar& car = *rig.car;
    // A copy with the same place and view, so only its not being the game camera can make a
    // difference.
    kxCamera otherCamera = rig.camera->camera;
    const struct
    {
        const char* what;
        float health;
        bool gameCamera;
        bool shown;
    } cases[] = {
        {"seen by the game camera", 500.0f, true, true},
        {"seen by another camera", 500.0f, false, false},
        {"a wreck", 0.0f, true, false},
    };
    for (const auto& c : cases)
    {
        // Clears the visible flag on every lamp first, so that one shown in an earlier case can't
        // count for this one.
        for (const std::vector<kxCar::LightSprite>* lamps :
             {&car.GetLightSprites(kxCar::kHeadlight), &car.GetLightSprites(kxCar::kBrakeLight)})
            for (const kxCar::LightSprite& lamp : *lamps)
                lamp.sprite->flags &= uint16_t(~kxParticle_Visible);
        car.SetHealth(c.health);
        kxVisTestData test;
        test.camera = c.gameCamera ? &rig.camera->camera : &otherCamera;
        car.HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
        // The car itself is in view in all three cases; only its lamps are held back.
        EXPECT_EQ(test.inView, 1) << c.what;
        const kxCar::LightSprite& lamp = car.GetLightSprites(kxCar::kBrakeLight)[0];
        EXPECT_EQ((lamp.sprite->flags & kxParticle_Visible) != 0, c.shown) << c.what;
        if (c.shown)
        {
            EXPECT_LT(
                VectorLength(lamp.sprite->position - lamp.marker.Transform(car.GetSeatTransform(true, true, false))),
                1e-3f)
                << c.what;
        }
    }

    // While its own projector draws, the car is not there to be lit.
    car.SetHealth(500.0f);
    car.SetInProjectorPass(true);
    EXPECT_FALSE(rig.VisTest());
    car.SetInProjectorPass(false);
    EXPECT_TRUE(rig.VisTest());
}

TEST(CarLights, ADriversSeatViewDoesNotShowItsOwnCar)
{
    VehicleWorld world;
    GameRig rig;
    kxScene& scene = rig.screen.GetScene();
    // Built by hand rather than with SpawnCar, because it has to stand in the screen's scene,
    // where the camera that targets its id lives.
    auto* car = new kxCar(&world.Desc("Hatch"), 0, world.Services());
    ASSERT_TRUE(car->Spawn(&scene, {0, 500, 0}, kxQuaternion(), kxVector3::Zero, 0));
    auto* camera = new kxEntityCamera;
    scene.AddEntity(camera);
    rig.screen.SetGameCamera(camera);
    camera->SetViewport(kxRect{0, 0, 320, 240});
    camera->SetMode(kxEntityCamera::kOwnSetupModeA);
    camera->SetTargetId(car->GetId());

    for (uint8_t showTarget : {uint8_t(0), uint8_t(1)})
    {
        camera->OwnSetup().showTarget = showTarget;
        camera->SnapToTarget();
        // Wherever the setup put it, the camera looks at the car from behind.
        camera->SetFarPlane(20000.0f);
        // Has to follow SnapToTarget, which would otherwise move the camera again. With the car
        // plainly in front of it, only showTarget decides the answer.
        camera->SetPosition(car->GetPosition() + kxVector3(0.0f, 0.0f, 500.0f));
        camera->SetOrientation(kxQuaternion());
        camera->Update();
        kxVisTestData test;
        test.camera = camera;
        car->HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
        EXPECT_EQ(test.inView, showTarget) << int(showTarget);
        EXPECT_EQ(car->IsVisible(), showTarget != 0) << int(showTarget);
    }
    scene.DeleteEntity(car);
}

TEST(CarLights, AProjectorSitsAtTheHeadlightsOfACarAllowedOne)
{
    VehicleWorld world;
    kxCar* plain = world.SpawnCar("Hatch", {0, 500, 0});
    EXPECT_EQ(plain->GetHeadlightProjector(), nullptr);

    kxCar* lit = new kxCar(&world.Desc("Hatch"), 0, world.Services());
    // Set before Spawn, after which the projector is expected to exist; SpawnCar would leave no
    // moment for it.
    lit->SetSpotLightAllowed(true);
    ASSERT_TRUE(lit->Spawn(&world.gameScene, {200, 500, 0}, kxQuaternion(), kxVector3::Zero, 0));
    kxCarLight* projector = lit->GetHeadlightProjector();
    ASSERT_NE(projector, nullptr);
    EXPECT_EQ(projector->GetScene(), &world.gameScene);
    lit->SetLightsOn(true);
    world.Tick();

    kxVector3 mean;
    for (const kxLightPoint& marker : lit->GetDesc()->headlights)
        mean += marker.position * (1.0f / float(lit->GetDesc()->headlights.size()));
    // Only the sideways and upward parts of the mean count: the projector sits at the car's origin
    // along its length, not out at the lamps.
    mean.z = 0.0f;
    const kxMatrix4 seat = lit->GetSeatTransform(true, true, true);
    EXPECT_LT(VectorLength(projector->GetPosition() - mean.Transform(seat)), 1e-3f);
    EXPECT_TRUE(projector->IsActive());
    lit->SetLightsOn(false);
    // The projector takes over the light switch during a tick, so each change needs one before it
    // is checked.
    world.Tick();
    EXPECT_FALSE(projector->IsActive());

    // Leaving the scene takes the projector along.
    lit->RemoveFromScene();
    // Read before the car is deleted below. Once out of the scene, the car is the test's own to
    // delete.
    EXPECT_EQ(projector->GetScene(), nullptr);
    delete lit;
}

TEST(CarLights, TheCarLightsOptionChoosesWhichProjectorsDraw)
{
    VehicleWorld world;
    kxCar car(&world.Desc("Hatch"), 0, world.Services());
    kxCarLight projector(&car);
    const struct
    {
        // 0 draws none, 1 and 2 only the local car's, 3 every active one. Simple depends on the
        // option alone, so it is true for 1 even where nothing draws.
        int32_t option;
        bool active, localCar, draws, simple;
    } cases[] = {
        {0, true, true, false, false},  {1, true, true, true, true},    {1, true, false, false, true},
        {2, true, true, true, false},   {2, true, false, false, false}, {3, true, false, true, false},
        {3, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        // Draws is asked only about the active state given here, so an empty place will do and the
        // car need not be spawned.
        projector.Place({}, {}, c.active);
        EXPECT_EQ(projector.Draws(c.option, c.localCar), c.draws) << c.option << c.active << c.localCar;
        EXPECT_EQ(kxCarLight::IsSimple(c.option), c.simple) << c.option;
    }
}

} // namespace
