#include "tests/world/WorldTestSupport.h"

#include "engine/math/Camera.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "render/VertexFormat.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace wm = worldmaker;

namespace
{
// A shader that draws in every pass and knows its name (leaf shaders are found by name).
class PassingShader : public NamedTestShader
{
public:
    using NamedTestShader::NamedTestShader;
    bool Begin(int32_t, int32_t) override { return true; }
    int32_t PassCount(int32_t, int32_t) override { return 1; }
    int32_t GetPassMask(int32_t) override { return -1; }
    bool SelectStyleIndex(int32_t index) override
    {
        styleIndex = index;
        return true;
    }
    int32_t styleIndex = 0;
};

class PassingVideo : public kxNullVideo
{
public:
    kxShader* LoadShader(const kxString& name) override
    {
        kxNullVideo::LoadShader(name);
        return new PassingShader(kxString("Shaders\\") + name);
    }
};

class TestHooks : public kxHeadlessWorldRenderHooks
{
public:
    bool HasPlayer() override { return hasPlayer; }
    bool PlayerInCar() override { return inCar; }
    kxCamera* GetGameCamera() override { return gameCamera; }
    const kxMatrix4* GetShadowView() override { return &shadowView; }
    const kxMatrix4* GetShadowProjection() override { return &shadowProjection; }
    void PlaySound3D(const kxString& name, const kxVector3&, float nearRange, float farRange) override
    {
        sounds.push_back(name.ToNarrow());
        ranges.push_back(nearRange);
        ranges.push_back(farRange);
    }

    bool hasPlayer = false, inCar = false;
    kxCamera* gameCamera = nullptr;
    kxMatrix4 shadowView, shadowProjection;
    std::vector<std::string> sounds;
    std::vector<float> ranges;
};

// The small world with two streamed sub-meshes on mesh 0: A (3 vertices from dynamic vertex 2,
// indices 2 3 4) and B (2 vertices, 4 indices), both of material 2.
wm::WorldFile RenderWorld()
{
    wm::WorldFile world = MakeSmallWorld();
    world.dynamicVertices.clear();
    for (int k = 0; k < 5; ++k)
        world.dynamicVertices.push_back({{static_cast<float>(k), 0, 1}, {0, 0, 1}, 0.5f, static_cast<float>(k)});
    world.dynamicIndices = {2, 3, 4, 0, 1, 1, 0};
    world.objectMeshes[0].subMeshes = {{0, 0, 0, 4, 0, 6}, {-1, 2, 2, 3, 0, 3}, {-1, 2, 0, 2, 3, 4}};
    return world;
}

struct RenderFixture
{
    explicit RenderFixture(const wm::WorldFile& file = RenderWorld())
    {
        folder.Write("Maps/World.KXW", wm::MakeWorldFile(file));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        world.LoadAll();
        render = world.GetRenderer();
        render->SetHooks(&hooks);
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene gameScene{1000};
    PassingVideo video;
    kxWorldScene world{&gameScene, &video, nullptr};
    TestHooks hooks;
    kxWorldRender* render = nullptr;
};

std::vector<uint16_t> Indices(const kxIndexBuffer& buffer, int32_t first, int32_t count)
{
    std::vector<uint16_t> values(static_cast<size_t>(count));
    std::memcpy(values.data(), buffer.GetContents() + first * 2, static_cast<size_t>(count) * 2);
    return values;
}

const WorldDynamicVertex& VertexAt(const kxVertexBuffer& buffer, int32_t index)
{
    return reinterpret_cast<const WorldDynamicVertex*>(buffer.GetContents())[index];
}

kxCamera CameraAt(const kxVector3& position, float far = 8192.0f)
{
    kxCamera camera;
    camera.SetPosition(position);
    camera.SetFarPlane(far);
    camera.Update();
    return camera;
}
} // namespace

// Items are copied last first; each sub-mesh's indices are rebased onto where its vertices
// landed, and its vertices moved by the object's transform.
TEST(WorldRender, FillDynamicBuffersRebasesAndTransforms)
{
    RenderFixture f;
    ASSERT_FALSE(f.world.Failed());
    auto& objects = f.world.GetStaticObjects();
    WorldDrawList& list = f.world.GetDrawLists()[2];
    list.AddItem(&objects[0], 1, 1.0f);
    list.AddItem(&objects[1], 1, 1.0f); // at (50, 0, 0)
    f.render->FillDynamicBuffers();

    EXPECT_EQ(list.firstDynamicVertex, 0);
    EXPECT_EQ(list.dynamicVertexCount, 6);
    EXPECT_EQ(list.dynamicIndexCount, 6);
    EXPECT_EQ(f.render->dynamicCopies, 2);
    const kxVertexBuffer& vertices = *f.render->GetDynamicVertexBuffer()->vertexBuffer;
    const kxIndexBuffer& indices = *f.render->GetDynamicIndexBuffer()->indexBuffer;
    const int32_t base = vertices.GetFirstVertex();
    EXPECT_EQ(Indices(indices, indices.GetFirstIndex(), 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(VertexAt(vertices, base + 0).position, kxVector3(52, 0, 1)); // object 1's copy of vertex 2
    EXPECT_EQ(VertexAt(vertices, base + 3).position, kxVector3(2, 0, 1));  // object 0's
    EXPECT_EQ(VertexAt(vertices, base + 5).v, 4.0f);

    // Only the items of this frame count: with no streamed item the ranges are zeroed.
    f.render->ClearDrawLists();
    f.render->FillDynamicBuffers();
    EXPECT_EQ(list.dynamicIndexCount, 0);
    EXPECT_EQ(list.dynamicVertexCount, 0);
}

// Exactly 131,072 indices (and 65,536 vertices) are copied; one sub-mesh more skips the copy and
// leaves no range to draw, rather than last frame's ranges over discarded contents.
TEST(WorldRender, FillDynamicBuffersLimits)
{
    RenderFixture f;
    kxWorldObject& object = f.world.GetStaticObjects()[0];
    WorldDrawList& list = f.world.GetDrawLists()[2];
    for (int k = 0; k < 32768; ++k)
        list.AddItem(&object, 2, 1.0f);
    f.render->FillDynamicBuffers();
    EXPECT_EQ(list.dynamicIndexCount, 131072);
    EXPECT_EQ(list.dynamicVertexCount, 65536);
    const kxIndexBuffer& indices = *f.render->GetDynamicIndexBuffer()->indexBuffer;
    EXPECT_EQ(Indices(indices, indices.GetFirstIndex() + 131068, 4),
              (std::vector<uint16_t>{65534, 65535, 65535, 65534}));

    list.AddItem(&object, 2, 1.0f);
    kxRenderPass pass{nullptr, 17, 1 << 17, 0};
    f.video.calls.clear();
    f.render->DrawPass(pass);
    EXPECT_EQ(f.video.CountCalls("DrawIndexed 4 " + std::to_string(indices.GetFirstIndex()) + " 131072"), 1);

    f.render->FillDynamicBuffers();
    EXPECT_EQ(list.dynamicIndexCount, 0);
    EXPECT_EQ(list.dynamicVertexCount, 0);
    f.video.calls.clear();
    f.render->DrawPass(pass);
    // No dynamic batch is left to draw.
    for (const std::string& call : f.video.calls)
        EXPECT_EQ(call.find(" 131072 "), std::string::npos) << call;
}

// A second view (a headlight's) gathers into a set of draw lists of its own: the world's
// objects queue there while it is named, its streamed geometry is copied after the world's own,
// and each set draws from where its own copy started, before and after the other's fill.
TEST(WorldRender, AnotherSetOfDrawListsFillsAndDrawsApartFromTheWorldsOwn)
{
    RenderFixture f;
    auto& objects = f.world.GetStaticObjects();
    std::vector<WorldDrawList> set;
    f.world.InitDrawLists(set);
    ASSERT_EQ(set.size(), f.world.GetDrawLists().size());
    for (size_t k = 0; k < set.size(); ++k)
        EXPECT_EQ(set[k].shader, f.world.GetDrawLists()[k].shader);

    objects[0].QueueSubMeshes();
    f.world.SetQueueLists(&set);
    objects[1].QueueSubMeshes();
    f.world.SetQueueLists(nullptr);
    ASSERT_EQ(f.world.GetDrawLists()[2].items.size(), 2u);
    ASSERT_EQ(set[2].items.size(), 2u);
    EXPECT_EQ(set[2].items[0].object, &objects[1]);

    const kxIndexBuffer& indices = *f.render->GetDynamicIndexBuffer()->indexBuffer;
    const kxVertexBuffer& vertices = *f.render->GetDynamicVertexBuffer()->vertexBuffer;
    f.render->FillDynamicBuffers();
    const int32_t ownIndex = indices.GetFirstIndex(), ownVertex = vertices.GetFirstVertex();
    f.render->FillDynamicBuffers(&set);
    const int32_t setIndex = indices.GetFirstIndex(), setVertex = vertices.GetFirstVertex();
    EXPECT_EQ(setIndex, ownIndex + 7);
    EXPECT_EQ(setVertex, ownVertex + 5);
    // Object 1's copy lies at (50, 0, 0) in the set's range.
    EXPECT_EQ(VertexAt(vertices, setVertex + 2).position, kxVector3(52, 0, 1));

    const kxRenderPass pass{nullptr, 1, 1 << 1, 0};
    const auto batch = [](int32_t first, int32_t base) {
        return "DrawIndexed 4 " + std::to_string(first) + " 7 " + std::to_string(base);
    };
    f.video.calls.clear();
    f.render->DrawPass(pass, &set);
    f.render->DrawPass(pass);
    EXPECT_EQ(f.video.CountCalls(batch(setIndex, setVertex)), 1);
    EXPECT_EQ(f.video.CountCalls(batch(ownIndex, ownVertex)), 1);

    // Clearing the set leaves the world's own lists as they were.
    f.render->ClearDrawLists(&set);
    EXPECT_TRUE(set[2].items.empty());
    EXPECT_EQ(f.world.GetDrawLists()[2].items.size(), 2u);
}

TEST(WorldRender, AddItemDropsLighterCopiesBeforeTheFirstFullItem)
{
    kxWorldObject a, b;
    WorldDrawList list;
    list.AddItem(&a, 0, 0.3f);
    list.AddItem(&b, 0, 0.3f);
    list.AddItem(&a, 0, 1.0f); // the lighter a before it goes
    list.AddItem(&a, 0, 1.0f); // after the first full item nothing is dropped
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].object, &b);
    EXPECT_EQ(list.items[1].object, &a);
    EXPECT_EQ(list.items[2].object, &a);
}

TEST(WorldRender, UpdateConstantsValues)
{
    RenderFixture f;
    kxEnvironment environment;
    environment.staticLights[0].intensity = std::nanf("");
    environment.staticLights[1].intensity = 2.0f;
    environment.staticLights[2].intensity = 0.5f;
    environment.staticLights[2].ambient = kxColour(0.2f, 0.2f, 0.2f, 1.0f);
    environment.dynamicLights[0].diffuse = kxColour(0.5f, 0.25f, 1.0f, 1.0f);
    environment.dynamicLights[0].intensity = 0.5f;
    environment.fogColour = kxColour(0.5f, 0.5f, 1.0f, 1.0f);
    environment.fogIntensity = 0.5f;
    environment.fogRange = 0.5f;
    f.render->SetEnvironment(&environment);
    kxShaderParams staticBlock, shaderOverStatic;
    shaderOverStatic.SetParent(&staticBlock);
    f.render->SetStaticLightBlock(&staticBlock);
    f.hooks.shadowView = kxMatrix4();
    f.hooks.shadowProjection = kxMatrix4();

    const kxCamera camera = CameraAt({1, 2, 3}, 100.0f);
    f.render->UpdateConstants(camera);
    kxWorldRender& r = *f.render;
    EXPECT_EQ(r.fogNearSquared, 5625.0f);
    EXPECT_EQ(r.fogFarSquared, 10000.0f);
    EXPECT_FLOAT_EQ(r.inverseFogRange, 1.0f / 4375.0f);
    // The small world's bounds: centre 0, half extents 1000 x 1000.
    EXPECT_EQ(r.minX, -1000.0f);
    EXPECT_EQ(r.maxZ, 1000.0f);
    EXPECT_FLOAT_EQ(r.negInverseExtentX, -1.0f / 2000.0f);
    EXPECT_EQ(r.cameraPosition, kxVector3(1, 2, 3));
    // Weights: NaN counts as 1, 2 is capped at 1, 0.5 stays.
    EXPECT_FLOAT_EQ(r.staticLights.ambient.r, 1.0f + 1.0f + 0.1f);
    EXPECT_FLOAT_EQ(r.staticLights.ambient.a, 1.0f + 1.0f + 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(r.staticLights.diffuse[2].g, 0.5f);
    EXPECT_FLOAT_EQ(r.dynamicLights.diffuse[0].g, 0.125f);
    EXPECT_EQ(r.fogColour.b, 0.5f);

    kxShaderParams& worldBlock = f.world;
    const auto value = [](kxShaderParams& block, const char* name) -> const float* {
        ShaderParamBinding* binding = nullptr;
        if (!block.LookupBinding(RegisterShaderVariable(kxString(name)), binding) || !binding->Data())
            return nullptr;
        return static_cast<const float*>(binding->Data());
    };
    ASSERT_NE(value(worldBlock, "FogRange"), nullptr);
    EXPECT_FLOAT_EQ(*value(worldBlock, "FogRange"), 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(*value(worldBlock, "RangeScale"), 0.001f);
    EXPECT_FLOAT_EQ(*value(worldBlock, "InvFogRange"), 1.0f / 4375.0f);
    // The static set reaches what hangs below the static-light block; the world's block carries
    // the dynamic set under the same names.
    ASSERT_NE(value(shaderOverStatic, "LightDiffuse[2]"), nullptr);
    EXPECT_FLOAT_EQ(value(shaderOverStatic, "LightDiffuse[2]")[1], 0.5f);
    ASSERT_NE(value(worldBlock, "LightDiffuse"), nullptr);
    EXPECT_FLOAT_EQ(value(worldBlock, "LightDiffuse")[1], 0.125f);

    // World (x, y, z) to dirt-map (z, x, y) / 1000.
    const kxVector3 dirt = kxVector3(1000, 2000, 3000).Transform(r.dirtMapMatrix);
    EXPECT_NEAR(dirt.x, 3.0f, 1e-5f);
    EXPECT_NEAR(dirt.y, 1.0f, 1e-5f);
    EXPECT_NEAR(dirt.z, 2.0f, 1e-5f);
}

// With identity shadow matrices the adjustment is clip space to texture space: the clip-space
// top-left corner is texel (0, 0), the centre exactly (0.5, 0.5) with no half-texel offset.
TEST(WorldRender, ShadowAdjustmentMapsClipSpaceToRenderTargetTexels)
{
    const struct
    {
        float x, y, u, v;
    } cases[] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {0, 0, 0.5f, 0.5f}};
    const kxMatrix4& a = kxWorldRender::kShadowTextureAdjust;
    for (const auto& c : cases)
    {
        const float w = 1.0f;
        const float u = c.x * a.m[0][0] + c.y * a.m[1][0] + w * a.m[3][0];
        const float v = c.x * a.m[0][1] + c.y * a.m[1][1] + w * a.m[3][1];
        EXPECT_EQ(u, c.u) << c.x << ", " << c.y;
        EXPECT_EQ(v, c.v) << c.x << ", " << c.y;
    }
}

TEST(WorldRender, CollisionCullByDistanceFromTheCamera)
{
    RenderFixture f;
    f.render->UpdateConstants(CameraAt({10, 0, 0}));
    const struct
    {
        float distance;
        uint32_t flags;
        uint8_t keep;
    } cases[] = {{2000.0f, 0, 1}, {2001.0f, 0, 0}, {2001.0f, kxPhysicsObject::FlagAlwaysTested, 1}};
    for (const auto& c : cases)
    {
        kxPhysicsSphere other(1.0f);
        other.SetPosition({10, 0, c.distance});
        other.SetFlags(c.flags);
        kxCollisionCull cull{nullptr, &other, 9};
        f.render->OnCollisionCull(cull);
        EXPECT_EQ(cull.keep, c.keep) << c.distance;
    }
}

// A knock-over object takes a pooled body when a vehicle-class object meets it, rests and is
// disabled after more than 0.75 s, and is reset (body back to the pool) once it and its
// placement are beyond its detail distance from the camera.
TEST(WorldRender, KnockOverObjectLifecycle)
{
    RenderFixture f;
    kxDynamicObject& object = *f.world.GetDynamicObjects()[1]; // PAAL_WOOD_3, kind 1 with a box
    object.kind = kxDynamic_KnockOver;
    kxCamera near = CameraAt({20, 0, 0});
    f.hooks.gameCamera = &near;
    f.render->UpdateConstants(near);

    kxPhysicsSphere pedestrian(1.0f), car(1.0f);
    pedestrian.SetCategoryBits(0x1);
    car.SetCategoryBits(0x200);
    kxCollision ignored{&object.collisionBox, &pedestrian, 1};
    object.OnCollision(ignored);
    EXPECT_EQ(object.body, nullptr);
    EXPECT_EQ(ignored.keep, 1);

    kxCollision hit{&object.collisionBox, &car, 1};
    object.OnCollision(hit);
    ASSERT_NE(object.body, nullptr);
    EXPECT_EQ(hit.keep, 0);
    EXPECT_TRUE(object.body->IsEnabled());
    EXPECT_EQ(object.body->GetMass(), 100.0f);
    EXPECT_EQ(f.render->GetActiveObjects(), std::vector<kxDynamicObject*>{&object});
    kxRigidBody* body = object.body;

    body->SetLinearVelocity({0, 0, 0});
    f.render->Update(0.5f);
    EXPECT_TRUE(body->IsEnabled());
    body->SetLinearVelocity({0, 0, 0});
    f.render->Update(0.3f);
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(object.restTime, 0.0f);

    kxCamera away = CameraAt({20000, 0, 0}, 1000.0f);
    f.hooks.gameCamera = &away;
    f.render->UpdateConstants(away);
    object.SetPosition({30, 5, 30});
    f.render->Update(0.1f);
    EXPECT_TRUE(f.render->GetActiveObjects().empty());
    EXPECT_EQ(object.body, nullptr);
    EXPECT_EQ(object.far, 0);
    EXPECT_EQ(object.GetPosition(), kxVector3(20, 0, 20));

    // The next knock takes the same body from the pool.
    object.OnCollision(hit);
    EXPECT_EQ(object.body, body);
}

// A car that meets a knock-over object in the world's collision pass: no body may join a geom
// while the pass walks its space, so the object takes its body once the pass is over.
TEST(WorldRender, KnockOverHitInACollisionPassFallsAfterThePass)
{
    RenderFixture f;
    kxDynamicObject& object = *f.world.GetDynamicObjects()[1]; // PAAL_WOOD_3, with a box
    object.kind = kxDynamic_KnockOver;
    kxCamera near = CameraAt({20, 0, 0});
    f.hooks.gameCamera = &near;
    f.render->UpdateConstants(near);

    kxPhysicsWorld& physics = f.world.GetPhysicsWorld();
    kxRigidBody body(&physics);
    kxPhysicsBox car({5.0f, 5.0f, 5.0f});
    car.SetCategoryBits(0x200);
    car.SetCollideBits(0xFFFFFFFF);
    car.AddToWorld(&physics);
    car.SetBody(&body);
    body.SetPosition(object.collisionBox.GetPosition());
    body.Enable();

    physics.Collide();
    EXPECT_NE(object.body, nullptr);
    EXPECT_EQ(f.render->GetActiveObjects(), std::vector<kxDynamicObject*>{&object});
    car.RemoveFromWorld(&physics);
    object.Reset();
}

// What a fall switches off and a reset switches on again (a lamp, a traffic signal).
struct SwitchedAttachment : kxObjectAttachment
{
    void SwitchOff() override { on = false; }
    void SwitchOn() override { on = true; }
    bool on = true;
};

// A new game puts a knocked-over object back: body returned to the pool, placement, transform
// and box as loaded, the collision box at the mesh's centre (not the object's origin), its
// attachments switched on, and out of the active list.
TEST(WorldRender, GameResetPutsAKnockedOverObjectBack)
{
    RenderFixture f;
    kxDynamicObject& object = *f.world.GetDynamicObjects()[1]; // PAAL_WOOD_3 at (20, 0, 20), mesh centre y 1
    object.kind = kxDynamic_KnockOver;
    SwitchedAttachment lamp;
    object.Attach(&lamp);
    kxCamera near = CameraAt({20, 0, 0});
    f.hooks.gameCamera = &near;
    f.render->UpdateConstants(near);
    const kxBox loadedBox = object.worldBox;
    ASSERT_EQ(object.collisionBox.GetPosition(), kxVector3(20, 1, 20));

    kxPhysicsSphere car(1.0f);
    car.SetCategoryBits(0x200);
    kxCollision hit{&object.collisionBox, &car, 1};
    object.OnCollision(hit);
    ASSERT_NE(object.body, nullptr);
    EXPECT_FALSE(lamp.on);
    kxRigidBody* body = object.body;
    body->SetPosition({60, -3, 45});
    body->SetOrientation(QuaternionFromAxisAngle({1, 0, 0}, 1.5f));
    f.render->Update(0.1f);

    uint8_t newGame = 0;
    f.render->HandleMessage(kxGameReset_Type().id, &newGame, 1, 0);
    object.HandleMessage(kxGameReset_Type().id, &newGame, 1, 0);
    EXPECT_EQ(object.body, nullptr);
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(object.GetPosition(), kxVector3(20, 0, 20));
    EXPECT_EQ(object.worldBox.centre, loadedBox.centre);
    EXPECT_EQ(object.collisionBox.GetPosition(), kxVector3(20, 1, 20));
    EXPECT_EQ(object.collisionBox.GetRigidBody(), nullptr);
    EXPECT_TRUE(lamp.on);
    EXPECT_TRUE(f.render->GetActiveObjects().empty());

    // The body is back in the pool: the next knock takes it again.
    object.OnCollision(hit);
    EXPECT_EQ(object.body, body);
    object.Reset();
    object.attachments = lamp.next; // the lamp goes before the object
}

// A leaf starts falling on its first contact (no contact joints), is drawn with the falling
// style while its timer runs and no more from 20 seconds on.
TEST(WorldRender, LeavesFallAndStopDrawing)
{
    RenderFixture f(MakeSmallWorld());
    kxDynamicObject& leaf = *f.world.GetDynamicObjects()[0]; // mesh 1: a leaf sub-mesh
    leaf.kind = kxDynamic_Leaf;
    kxPhysicsSphere car(1.0f);
    kxCollision hit{&leaf.collisionBox, &car, 1};
    leaf.OnCollision(hit);
    EXPECT_EQ(hit.keep, 0);
    EXPECT_EQ(leaf.fallTimer, 0.0001f);
    f.render->Update(19.0f);
    EXPECT_FLOAT_EQ(leaf.fallTimer, 19.0001f);

    const SubMesh& subMesh = leaf.mesh->subMeshes[0];
    ASSERT_NE(subMesh.leafBuffer, nullptr);
    f.world.GetDrawLists()[static_cast<size_t>(subMesh.material)].AddItem(&leaf, 0, 1.0f);
    kxRenderPass pass{nullptr, 17, 1 << 17, 0};
    f.video.calls.clear();
    f.render->DrawPass(pass);
    EXPECT_EQ(f.video.CountCalls("Draw "), 1);
    EXPECT_EQ(static_cast<PassingShader*>(subMesh.shader)->styleIndex, 1);

    f.render->Update(1.0f);
    f.video.calls.clear();
    f.render->DrawPass(pass);
    EXPECT_EQ(f.video.CountCalls("Draw "), 0);
}

TEST(WorldRender, WaterRespawnsWhatFallsIn)
{
    RenderFixture f;
    kxDynamicObject& water = *f.world.GetDynamicObjects()[2];
    water.kind = kxDynamic_Water;
    ProbeEntity owner(nullptr, "car");
    kxPhysicsSphere car(1.0f);
    car.SetOwner(&owner);
    kxCollision hit{&water.collisionBox, &car, 1};
    water.OnCollision(hit);
    EXPECT_EQ(hit.keep, 1);
    EXPECT_EQ(f.hooks.sounds, std::vector<std::string>{"Plons.WAV"});
    EXPECT_EQ(f.hooks.ranges, (std::vector<float>{100.0f, 250.0f}));
}

// A dynamic object in view is hidden for the player in a car or on foot by its own flags, and
// water is left out of views that exclude it.
TEST(WorldRender, DynamicObjectVisibilityRules)
{
    RenderFixture f;
    kxDynamicObject& object = *f.world.GetDynamicObjects()[1]; // at (20, 0, 20)
    kxCamera camera = CameraAt({20, 0, 400});
    const struct
    {
        const char* name;
        int32_t kind;
        bool hasPlayer, inCar;
        uint8_t hiddenInCar, hiddenOnFoot;
        int32_t exclusion;
        uint8_t inView;
    } cases[] = {
        {"plain", 1, false, false, 1, 1, 0, 1},
        {"no player ignores the flags", 1, false, true, 1, 1, 0, 1},
        {"in car, hidden in car", 1, true, true, 1, 0, 0, 0},
        {"in car, hidden on foot", 1, true, true, 0, 1, 0, 1},
        {"on foot, hidden on foot", 1, true, false, 0, 1, 0, 0},
        {"water excluded", 4, false, false, 0, 0, 1, 0},
        {"water in a normal view", 4, false, false, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        object.kind = c.kind;
        f.hooks.hasPlayer = c.hasPlayer;
        f.hooks.inCar = c.inCar;
        object.hiddenInCar = c.hiddenInCar;
        object.hiddenOnFoot = c.hiddenOnFoot;
        kxVisTestData test;
        test.camera = &camera;
        test.exclusion = c.exclusion;
        object.HandleMessage(kxVisTest_TypeId, &test, sizeof(test), 0);
        EXPECT_EQ(test.inView, c.inView);
        EXPECT_EQ(test.wantsRender, c.inView ? 0 : 1);
    }
}
