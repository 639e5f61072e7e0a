// Fixtures of the world tests: a small world described with the world writer, a video device
// whose shaders carry their file names (so the leaf test sees them), recording world services,
// and a loader that runs the steps with a data folder holding the file.
#pragma once

#include "engine/files/FileSource.h"
#include "engine/scene/Scene.h"
#include "render/Shader.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tools/worldmaker/WorldWriter.h"
#include "world/WorldScene.h"
#include "world/WorldServices.h"

#include <memory>
#include <string>
#include <vector>

// A shader that only knows its name.
class NamedTestShader : public kxShader
{
public:
    explicit NamedTestShader(kxString name) : m_name(std::move(name)) {}
    int32_t StyleIndexForId(int32_t) override { return -2; }
    bool Begin(int32_t, int32_t) override { return false; }
    int32_t PassCount(int32_t, int32_t) override { return 0; }
    void BeginPass(int32_t, int32_t, int32_t) override {}
    kxString GetName() override { return m_name; }

private:
    kxString m_name;
};

class NamedShaderVideo : public kxNullVideo
{
public:
    kxShader* LoadShader(const kxString& name) override
    {
        kxNullVideo::LoadShader(name);
        return new NamedTestShader(kxString("Shaders\\") + name);
    }
};

class RecordingServices : public kxHeadlessWorldServices
{
public:
    std::unique_ptr<kxEntity> CreatePickup(kxDynamicObject&, kxPickupKind kind) override
    {
        pickups.push_back(kind);
        return std::make_unique<ProbeEntity>(nullptr, "pickup");
    }
    int32_t LoadPedestrianKinds() override { return hookerKinds; }
    kxLightEffects* GetLightEffects() override { return lightEffects; }
    const kxCamera* GetGameCamera() override { return camera; }
    std::unique_ptr<kxEntity> CreateStandingPedestrian(int32_t kind, const kxVector3&, const kxVector3&) override
    {
        hookers.push_back(kind);
        return std::make_unique<ProbeEntity>(nullptr, "hooker");
    }

    int32_t hookerKinds = 0;
    kxLightEffects* lightEffects = nullptr;
    const kxCamera* camera = nullptr;
    std::vector<kxPickupKind> pickups;
    std::vector<int32_t> hookers;
};

// A flat 1000 x 1000 square of ground at y = 0 (two triangles owned by static object 0, whose
// name is "ROAD_Main Street"), every graph kind, one stream set, three materials (one of them a
// leaf), two object meshes, two static and three dynamic objects, and four helpers.
worldmaker::WorldFile MakeSmallWorld();

// Writes the world as "Maps/World.KXW" into the folder and points the file sources at it.
struct WorldFixture
{
    explicit WorldFixture(const std::vector<uint8_t>& bytes);

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene gameScene{1000};
    NamedShaderVideo video;
    RecordingServices services;
    kxWorldScene world{&gameScene, &video, &services};
};

// Runs every step; each step's progress values in order.
std::vector<std::vector<float>> RunSteps(kxWorldScene& world);
