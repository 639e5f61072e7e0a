// The effects on the OpenGL device (SDL's offscreen driver) over the demo city, drawn with the
// shipped shaders and textures of the sample data: a smoke burst, a blood splat decal, a skid
// strip and a car shadow on a street, and a street lamp's halo and pool of light, each seen in the
// frame read back.
//
// The world renderer is not part of this layer, so the test draws the city's static objects
// itself, sub-mesh by sub-mesh with their materials in every pass they have, and then the
// effects' passes (decals, shadows and skid marks in pass 1, particles in pass 4). Each effect is judged
// against the same frame drawn without effects.
#include "effects/CarShadow.h"
#include "effects/DecalRenderer.h"
#include "effects/SharedEffects.h"
#include "effects/SkidMarks.h"
#include "effects/particles/ParticleMaker.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "render/Shader.h"
#include "render/MeshInstance.h"
#include "render/StaticMesh.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/SceneFixtures.h"
#include "tools/datamaker/SampleData.h"
#include "tools/effectsmaker/EffectSamples.h"
#include "tools/meshmaker/MeshWriter.h"
#include "tools/meshmaker/SampleModels.h"
#include "world/WorldGeometry.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace
{

constexpr int32_t kWidth = 320, kHeight = 240;

// A street between the first two columns of blocks, its middle at y = 0.
const kxVector3 kStreet{520.0f, 0.0f, 260.0f};

void AppendSearchFolder(ResourceFactory& factory, const char16_t* folder)
{
    if (std::find(factory.searchFolders.begin(), factory.searchFolders.end(), kxString(folder)) ==
        factory.searchFolders.end())
        factory.searchFolders.push_back(folder);
}

struct Rgb
{
    int r, g, b;
    int Sum() const { return r + g + b; }
    int Spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
    int DistanceTo(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

class EffectsGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxSeedRand(1);
        const datamaker::SampleDataSet data = datamaker::BuildSampleDataSet();
        for (const auto* files : {&data.looseFiles, &data.packedFiles})
            for (const auto& [name, bytes] : *files)
                folder.Write(name, bytes);
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        RegisterTextureLoaders();
        AppendSearchFolder(GetTextureFactory(), u"Textures");
        AppendSearchFolder(GetShaderFactory(), u"Shaders");

        video.reset(CreateGLVideo());
        video->CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
        ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";

        world = std::make_unique<kxWorldScene>(&scene, video.get(), nullptr);
        world->SetPath(u"Maps\\World.KXW");
        world->LoadAll();
        ASSERT_FALSE(world->Failed());

        // The camera looks down the street from above and behind the spot.
        camera.SetViewport(kxRect{0, 0, kWidth, kHeight});
        camera.SetFarPlane(20000.0f);
        camera.SetPosition(kStreet + kxVector3(0.0f, 120.0f, 160.0f));
        camera.SetOrientation(QuaternionFromAxisAngle({1, 0, 0}, 0.6435f)); // atan(120 / 160) down
        camera.Update();
        const kxVector2 centre = camera.Project(kStreet);
        ASSERT_NEAR(centre.x, kWidth / 2, 2.0f);
        ASSERT_NEAR(centre.y, kHeight / 2, 2.0f);

        // What the world renderer would give every drawn thing: the camera's matrices, transposed
        // as shader variables hold them.
        view = TransposeMatrix(camera.GetView());
        projection = TransposeMatrix(camera.GetProjection());
        world->SetMatrix(world->GetShaderVariable(u"World", 3, false), &kxMatrix4::Identity.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(u"View", 3, false), &view.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(u"Proj", 3, false), &projection.m[0][0]);
        // The lights and fog (no area: the default lights).
        world->GetRenderer()->UpdateConstants(camera);
    }

    void TearDown() override
    {
        if (!video)
            return;
        video->SetVertexBuffer(0, nullptr);
        video->SetIndexBuffer(nullptr);
        video->SetShader(nullptr, 0, 0);
        world.reset();
        video.reset();
    }

    // The city's static objects, each sub-mesh with its material in every pass it has.
    void DrawCity()
    {
        for (int32_t pass = 0; pass < 32; ++pass)
            for (kxWorldObject& object : world->GetStaticObjects())
                if (object.mesh)
                    DrawObject(*object.mesh, pass);
    }
    void DrawObject(const ObjectMesh& mesh, int32_t pass)
    {
        for (const SubMesh& sub : mesh.subMeshes)
        {
            if (sub.streamSet < 0 || !sub.shader || !(sub.shader->GetPassMask(0) & (1 << pass)))
                continue;
            const VertexStreamSet& set = *world->GetStreamSets()[static_cast<size_t>(sub.streamSet)];
            for (size_t s = 0; s < set.streams.size(); ++s)
            {
                set.streams[s]->SetFirstVertex(0);
                video->SetVertexBuffer(static_cast<int32_t>(s), set.streams[s]);
            }
            video->SetIndexBuffer(set.indices);
            video->SetVertexFormat(set.format);
            video->SetShader(sub.shader, pass, 0);
            video->DrawIndexed({sub.firstIndex, sub.indexCount}, {sub.firstVertex, sub.vertexCount},
                               kxPrim_TriangleList);
        }
    }

    // One frame: the city, then (when given) the effects' passes, read back.
    std::vector<uint32_t> Frame(const std::vector<kxEntity*>& effects)
    {
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth, {0.4f, 0.6f, 0.9f, 1.0f}, 1.0f, 0);
        DrawCity();
        for (int32_t pass : {1, 4})
        {
            kxRenderPass record = RenderPass(pass, &camera);
            for (kxEntity* effect : effects)
                effect->HandleMessage(kxRender_TypeId, &record, sizeof(record), 0);
        }
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        return pixels;
    }

    // The mean colour of a 5 x 5 block around the world point's pixel.
    static Rgb MeanAround(const std::vector<uint32_t>& pixels, const kxVector2& at)
    {
        Rgb sum{0, 0, 0};
        const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
            {
                const uint32_t argb = pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
                sum.r += (argb >> 16) & 0xFF;
                sum.g += (argb >> 8) & 0xFF;
                sum.b += argb & 0xFF;
            }
        return {sum.r / 25, sum.g / 25, sum.b / 25};
    }

    // Keeps the frame for a look when KX_EFFECTS_FRAME names a file (raw ARGB words).
    static void KeepFrame(const std::vector<uint32_t>& pixels)
    {
        if (const char* path = std::getenv("KX_EFFECTS_FRAME"))
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 4));
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene scene{1000};
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxWorldScene> world;
    kxCamera camera;
    kxMatrix4 view, projection;
};

TEST_F(EffectsGLTest, SmokeADecalASkidStripAndACarShadowShowOverTheCity)
{
    // The effects, as the game screen makes them, parented to the world.
    kxParticleRenderer particles(video.get());
    particles.SetParent(world.get());
    kxDecalRenderer decals(video.get());
    decals.SetParent(world.get());
    BloodMaker blood(&particles, video.get(), &decals, {0.0f, -98.1f, 0.0f});
    SmokeMaker smoke(&particles, video.get(), u"Smoke.KXT");
    kxCarShadow shadow(video.get());
    shadow.kxShaderParams::SetParent(world.get());
    kxSkidMarkPool skids(&scene, video.get(), world.get());

    // Smoke: a burst well above the street on the left.
    const kxVector3 smokeAt = kStreet + kxVector3(-30.0f, 25.0f, 0.0f);
    for (int i = 0; i < 24; ++i)
    {
        kxParticle* puff = smoke.AddParticle(kxAdd_Grow);
        puff->position = smokeAt + kxVector3(RandomRange(-6, 6), RandomRange(-6, 6), RandomRange(-6, 6));
        SetQuadSize(*puff, 8.0f);
    }
    // A blood splat on the street on the right.
    const kxVector3 decalAt = kStreet + kxVector3(30.0f, 0.2f, 0.0f);
    kxDecal* splat = decals.AddDecal(blood.GetSplatMaterial());
    const kxVector3 offsets[4] = {{-12, 0, -12}, {-12, 0, 12}, {12, 0, -12}, {12, 0, 12}};
    const kxVector2 uvs[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; ++k)
    {
        splat->corners[k] = decalAt + offsets[k];
        splat->uvs[k] = uvs[k];
    }
    // A skid strip along the street in the front.
    kxSkidMarks* strip = skids.Create();
    const kxVector3 skidFrom = kStreet + kxVector3(0.0f, 0.0f, 30.0f);
    for (int i = 0; i < 8; ++i)
        strip->AddPoint(skidFrom + kxVector3(0.0f, 0.0f, 5.0f * static_cast<float>(i)), {0, 1, 0}, {0, 0, 1}, 0.2f);
    // A car's shadow at the back.
    const kxVector3 shadowAt = kStreet + kxVector3(0.0f, 0.2f, -40.0f);
    const kxVector3 corners[4] = {shadowAt + kxVector3(-10, 0, -20), shadowAt + kxVector3(-10, 0, 20),
                                  shadowAt + kxVector3(10, 0, -20), shadowAt + kxVector3(10, 0, 20)};

    const std::vector<uint32_t> city = Frame({});
    ASSERT_TRUE(decals.QueueDecal(0));
    shadow.AddQuad(corners);
    const std::vector<uint32_t> withEffects = Frame({&decals, &shadow, strip, &smoke});
    KeepFrame(withEffects);

    struct Look
    {
        const char* what;
        kxVector3 at;
        std::function<bool(const Rgb& city, const Rgb& effect)> seen;
    };
    const Look looks[] = {
        {"the smoke (grey over the street)", smokeAt,
         [](const Rgb& before, const Rgb& after) { return after.DistanceTo(before) > 60 && after.Spread() < 30; }},
        {"the blood splat (redder)", decalAt,
         [](const Rgb& before, const Rgb& after) { return after.r - after.g > before.r - before.g + 20; }},
        {"the skid strip (darker)", skidFrom + kxVector3(0, 0, 15),
         [](const Rgb& before, const Rgb& after) { return after.Sum() < before.Sum() - 40; }},
        {"the car shadow (darker)", shadowAt,
         [](const Rgb& before, const Rgb& after) { return after.Sum() < before.Sum() - 60; }},
    };
    for (const Look& look : looks)
    {
        const kxVector2 pixel = camera.Project(look.at);
        ASSERT_GT(pixel.x, 3);
        ASSERT_GT(pixel.y, 3);
        ASSERT_LT(pixel.x, kWidth - 3);
        ASSERT_LT(pixel.y, kHeight - 3);
        const Rgb before = MeanAround(city, pixel), after = MeanAround(withEffects, pixel);
        EXPECT_TRUE(look.seen(before, after))
            << look.what << " at (" << pixel.x << ", " << pixel.y << "): city " << before.r << "," << before.g << ","
            << before.b << ", with effects " << after.r << "," << after.g << "," << after.b;
    }
    // Away from the effects the frame is the city's.
    const Rgb far = MeanAround(withEffects, {20, 20}), farCity = MeanAround(city, {20, 20});
    EXPECT_EQ(far.Sum(), farCity.Sum());
}

// Splats stuck on the city live in the decal ring and are drawn while the world's own list names
// them: the world geometry queues those its camera sees in the decal pass, and drops them once
// the ring has moved on.
TEST_F(EffectsGLTest, SplatsOnTheCityAreDrawnFromTheWorldsDecalListWhileTheyLast)
{
    kxParticleRenderer particles(video.get());
    particles.SetParent(world.get());
    kxDecalRenderer decals(video.get());
    decals.SetParent(world.get());
    BloodMaker blood(&particles, video.get(), &decals, {0.0f, -98.1f, 0.0f});
    kxWorldGeometry& geometry = *world->GetGeometry();

    const auto splatAt = [&](const kxVector3& at) {
        geometry.decals.push_back(decals.GetCounter());
        kxDecal* splat = decals.AddDecal(blood.GetSplatMaterial());
        const kxVector3 offsets[4] = {{-12, 0, -12}, {-12, 0, 12}, {12, 0, -12}, {12, 0, 12}};
        const kxVector2 uvs[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int k = 0; k < 4; ++k)
        {
            splat->corners[k] = at + offsets[k];
            splat->uvs[k] = uvs[k];
        }
    };
    const kxVector3 inView = kStreet + kxVector3(30.0f, 0.2f, 0.0f);
    splatAt(inView);
    splatAt(camera.GetPosition() + kxVector3(0.0f, -120.0f, 400.0f)); // behind the camera
    const auto frame = [&] {
        geometry.QueueVisibleDecals(camera, decals);
        return Frame({&decals});
    };
    const std::vector<uint32_t> city = Frame({});
    const std::vector<uint32_t> splatted = frame();
    EXPECT_EQ(decals.RingQueuedCount(), 1) << "only the splat in view is queued";
    const kxVector2 pixel = camera.Project(inView);
    const Rgb before = MeanAround(city, pixel), after = MeanAround(splatted, pixel);
    EXPECT_GT(after.r - after.g, before.r - before.g + 20) << "no splat at " << pixel.x << ", " << pixel.y;

    // The ring moves on: the splats leave the list and the street is as it was.
    decals.ClearRing();
    const std::vector<uint32_t> cleaned = frame();
    EXPECT_TRUE(geometry.decals.empty());
    EXPECT_EQ(MeanAround(cleaned, pixel).Sum(), before.Sum());
}

TEST_F(EffectsGLTest, AStreetLampsHaloAndGroundLightShowThroughTheSharedEffects)
{
    kxSharedEffects effects(scene, *world, *video, {0.0f, -98.1f, 0.0f});
    kxLightEffects& lights = effects.GetLightEffects();
    // The bulb above the street on the left, its light pool on the street on the right.
    kxHalo halo;
    halo.position = kStreet + kxVector3(-30.0f, 30.0f, 0.0f);
    halo.groupColour = true;
    kxGroundLight ground;
    const kxVector3 groundAt = kStreet + kxVector3(30.0f, 0.2f, 0.0f);
    LayOutGroundLight(groundAt, kxMatrix4::Identity, ground);
    const std::vector<kxEntity*> drawn = {&effects.GetDecalRenderer(), effects.GetHaloGroup(kStreetLampHalo)};

    const std::vector<uint32_t> city = Frame(drawn);
    effects.BeginFrame();
    lights.ShowHalo(kStreetLampHalo, halo);
    lights.QueueGroundLight(kLampLightMap, ground);
    const std::vector<uint32_t> lit = Frame(drawn);
    KeepFrame(lit);
    // The next frame without the lamp handing them over shows neither.
    effects.BeginFrame();
    const std::vector<uint32_t> unlit = Frame(drawn);

    for (const auto& [what, at] : {std::pair{"the halo", halo.position}, std::pair{"the ground light", groundAt}})
    {
        const kxVector2 pixel = camera.Project(at);
        const Rgb before = MeanAround(city, pixel), after = MeanAround(lit, pixel), later = MeanAround(unlit, pixel);
        EXPECT_GT(after.Sum(), before.Sum() + 60) << what << " at (" << pixel.x << ", " << pixel.y << ")";
        EXPECT_EQ(later.Sum(), before.Sum()) << what;
    }
}

// A traffic signal's red pool laid as the world reader lays it (a patch 300 to 450 units wide),
// with its light map: the street under the lamp turns red, while the street 100 units on and
// the blocks beside it stay as they were.
TEST_F(EffectsGLTest, ASignalsPoolOfLightKeepsToTheCornerItStandsOn)
{
    kxSharedEffects effects(scene, *world, *video, {0.0f, -98.1f, 0.0f});
    kxLightEffects& lights = effects.GetLightEffects();
    kxGroundLight pool;
    pool.colour.a = 1.0f;
    LayOutGroundLight(kStreet + kxVector3(0.0f, 0.2f, 0.0f), kxMatrix4::Identity, pool);
    const float half = std::abs(pool.corners[3].x - pool.corners[0].x) * 0.5f;
    ASSERT_GE(half, 150.0f);
    ASSERT_LE(half, 225.0f);
    const std::vector<kxEntity*> drawn = {&effects.GetDecalRenderer()};

    const std::vector<uint32_t> city = Frame(drawn);
    effects.BeginFrame();
    lights.QueueGroundLight(kRedLightMap, pool);
    const std::vector<uint32_t> lit = Frame(drawn);
    KeepFrame(lit);

    const kxVector2 underLamp = camera.Project(kStreet);
    const Rgb before = MeanAround(city, underLamp), after = MeanAround(lit, underLamp);
    EXPECT_GT(after.r, before.r + 40) << "under the lamp";
    EXPECT_LT(after.g, before.g + 20) << "red light";
    for (const kxVector3& away : {kStreet + kxVector3(0.0f, 0.0f, -100.0f), kStreet + kxVector3(-100.0f, 0.0f, 0.0f),
                                  kStreet + kxVector3(100.0f, 0.0f, 0.0f)})
    {
        const kxVector2 at = camera.Project(away);
        ASSERT_TRUE(at.x >= 2 && at.y >= 2 && at.x < kWidth - 2 && at.y < kHeight - 2) << at.x << ", " << at.y;
        EXPECT_EQ(MeanAround(lit, at).DistanceTo(MeanAround(city, at)), 0)
            << "100 units from the lamp at (" << at.x << ", " << at.y << ")";
    }
}

TEST_F(EffectsGLTest, EveryShippedEffectShaderTranslatesAndDrawsInItsPass)
{
    for (const effectsmaker::EffectShaderFile& file : effectsmaker::EffectShaderFiles())
    {
        if (file.name.find(".KXS") == std::string::npos)
            continue;
        std::unique_ptr<kxShader> shader(video->LoadShader(kxString(file.name.c_str())));
        ASSERT_NE(shader, nullptr) << file.name;
        shader->SetParent(world.get());
        EXPECT_EQ(shader->Validate(), 0) << file.name;
        const bool particles =
            file.name.find("Particle") != std::string::npos || file.name.find("Trail") != std::string::npos;
        const bool model = file.name.rfind("kxMesh_", 0) == 0;
        const int32_t pass = model ? effectsmaker::kFadingModelPass
                                   : particles ? effectsmaker::kParticlePass : effectsmaker::kDecalPass;
        EXPECT_EQ(shader->GetPassMask(0), 1 << pass) << file.name;
        // The decal renderer names its style by id.
        if (file.name.rfind("kxDecal_", 0) == 0)
        {
            EXPECT_EQ(shader->GetPassMask(kxDecalRenderer::kShaderStyle), 1 << effectsmaker::kDecalPass) << file.name;
        }
    }
}

// The effect models that fade (an explosion's shock rings, muzzle flashes, flames, exhausts): a
// box over the street in each of the two shaders, with the fire picture, is drawn as far as its
// "AlphaFader" lets it: not at all at 0, plainly at 1.
TEST_F(EffectsGLTest, AFadingModelShowsAsFarAsItsAlphaFaderLets)
{
    const kxVector3 boxAt = kStreet + kxVector3(0.0f, 25.0f, 0.0f);
    const kxVector2 pixel = camera.Project(boxAt);
    kxMatrix4 placement;
    placement.SetRow(3, boxAt);
    const auto frame = [&](kxStaticMeshInstance* model) {
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth, {0.4f, 0.6f, 0.9f, 1.0f}, 1.0f, 0);
        DrawCity();
        if (model)
            for (int32_t pass = 1; pass < 32; ++pass)
                model->DrawAt(placement, pass, 0);
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        return MeanAround(pixels, pixel);
    };
    const Rgb street = frame(nullptr);
    for (const char* shader : {"kxMesh_Fade.KXS", "kxMesh_Glow.KXS"})
    {
        SCOPED_TRACE(shader);
        meshmaker::MeshFile box = meshmaker::MakeBoxMesh(12.0f, shader);
        box.materials.front().parameters.push_back({"DiffuseMap", 1, "Fire.KXT", {}});
        const std::string name = std::string("Models/") + shader + ".KXM";
        folder.Write(name, meshmaker::MakeMeshFile(box));
        kxStaticMeshInstance model(video.get(), kxString(name.c_str()), kxString());
        model.SetParent(world.get());
        EXPECT_EQ(model.GetPassMask(0), 1 << effectsmaker::kFadingModelPass);
        const int32_t fader = model.GetShaderVariable(kxString("AlphaFader"), 0, false);
        model.SetFloat(fader, 0.0f);
        EXPECT_EQ(frame(&model).DistanceTo(street), 0) << "hidden at 0";
        model.SetFloat(fader, 1.0f);
        const Rgb shown = frame(&model);
        EXPECT_GT(shown.r - shown.b, street.r - street.b + 40) << "the fire's colour at 1";
    }
}

} // namespace
