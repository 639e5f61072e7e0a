// NightStreet: the game screen on the GL device (ScreenOnGL) at night in a street of the demo
// city, with the sample vehicles: a car with its headlights on stands in the street, the game
// camera above and behind it, both looking down the street; more cars can be added and taken
// away, and a frame's pixel found for a point of the world.
//
// The one thing to know: the car-lights option is the test services' (0 until a test sets it);
// the light camera's matrices reach the world renderer through those services as in the game.
#pragma once

#include "tests/world/game/ScreenOnGL.h"

#include "tools/vehiclemaker/SampleVehicles.h"
#include "tools/worldmaker/AreaWriter.h"
#include "vehicles/Car.h"
#include "vehicles/CarLights.h"
#include "vehicles/VehicleDesc.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The sample vehicles and "Skies\Night": hardly any light but a faint blue, black fog.
inline std::map<std::string, std::vector<uint8_t>> NightFiles()
{
    worldmaker::AreaSettings night = worldmaker::EveningArea();
    for (worldmaker::AreaLight& light : night.staticLights)
    {
        light.ambient = kxColour(0.02f, 0.02f, 0.04f, 1.0f);
        light.diffuse = kxColour(0.03f, 0.03f, 0.06f, 1.0f);
    }
    night.dynamicLights = night.staticLights;
    night.fogColour = kxColour(0.0f, 0.0f, 0.0f, 1.0f);
    night.skyTop = 0xFF000008u;
    night.skyHorizon = 0xFF101020u;
    night.carLights = true;
    std::map<std::string, std::vector<uint8_t>> files;
    vehiclemaker::AddVehicleSamples(files);
    worldmaker::AddAreaFiles(files, "Skies/Night", night);
    return files;
}

struct NightStreet : ScreenOnGL
{
    void Build()
    {
        services.shadowView = &kxCarLight::GetLightView;
        services.shadowProjection = &kxCarLight::GetLightProjection;
        ScreenOnGL::Build("Skies\\Night", NightFiles());
        if (testing::Test::HasFatalFailure())
            return;
        ClearVehicleCatalogue();
        LoadVehicleCatalogue(false, video);

        // The game camera above and behind the car, both looking down the street (+Z).
        camera->camera.SetPosition({520.0f, 150.0f, -100.0f});
        camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.45f),
                                                          QuaternionFromAxisAngle(kxVector3::AxisY, kxPi)));
        camera->camera.Update();
        car = AddCar("Hatch", {520.0f, 5.0f, 20.0f}, true);
        ASSERT_NE(car, nullptr);
        ASSERT_TRUE(car->GetHeadlightProjector()->IsActive());
    }
    ~NightStreet()
    {
        for (kxCar* added : cars)
            screen->GetScene().DeleteEntity(added);
        ClearVehicleCatalogue();
    }

    // A car of the sample vehicle standing at the point, heading down the street (+Z); with lit,
    // allowed its headlight projector, its lights on and the projector placed.
    kxCar* AddCar(const char* vehicle, const kxVector3& at, bool lit)
    {
        const int32_t index = FindVehicleByName(kxString(vehicle), false);
        EXPECT_GE(index, 0) << vehicle;
        if (index < 0)
            return nullptr;
        kxCarServices carServices;
        carServices.physics = &screen->GetWorld().GetPhysicsWorld();
        carServices.video = video;
        auto* added = new kxCar(GetVehicleCatalogue()[static_cast<size_t>(index)].get(), 0, carServices);
        added->SetSpotLightAllowed(lit);
        if (!added->Spawn(&screen->GetScene(), at, QuaternionFromAxisAngle(kxVector3::AxisY, kxPi), kxVector3::Zero, 0))
        {
            ADD_FAILURE() << vehicle << " did not spawn";
            delete added;
            return nullptr;
        }
        cars.push_back(added);
        if (lit)
        {
            EXPECT_NE(added->GetHeadlightProjector(), nullptr) << vehicle;
            added->SetLightsOn(true);
            // One update places the projector at the headlights.
            float dt = 1.0f / 75.0f;
            added->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
        }
        return added;
    }
    // Takes an added car out of the street.
    void RemoveCar(kxCar* added)
    {
        cars.erase(std::remove(cars.begin(), cars.end(), added), cars.end());
        screen->GetScene().DeleteEntity(added);
    }

    // The mean colour of a 3 x 3 block around the world point's pixel.
    Rgb Around(const std::vector<uint32_t>& pixels, const kxVector3& point) const
    {
        const kxVector2 at = camera->camera.Project(point);
        const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
        EXPECT_TRUE(cx > 1 && cy > 1 && cx < ScreenOnGL::kWidth - 2 && cy < ScreenOnGL::kHeight - 2)
            << cx << ", " << cy;
        Rgb sum{0, 0, 0};
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
            {
                const Rgb p =
                    Unpack(pixels[static_cast<size_t>(std::clamp(y, 0, ScreenOnGL::kHeight - 1) * ScreenOnGL::kWidth +
                                                      std::clamp(x, 0, ScreenOnGL::kWidth - 1))]);
                sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
            }
        return {sum.r / 9, sum.g / 9, sum.b / 9};
    }

    kxCar* car = nullptr; // the lit car the camera follows
    std::vector<kxCar*> cars;
};
