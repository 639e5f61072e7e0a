// The demo city on the OpenGL device (SDL's offscreen driver), drawn from the shipped sample data
// the way the game screen draws a frame: visibility, dynamic buffers, constants, the sky in pass
// 0 and the world pass. The frame is read back and checked at known pixels.
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"
#include "render/TextureFile.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLVideo.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/SceneFixtures.h"
#include "tests/world/RaceRoutePlaces.h"
#include "tools/datamaker/SampleData.h"
#include "tools/shadermaker/EngineShaders.h"
#include "tools/worldmaker/DemoCity.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>

namespace
{
// The search folders start-up gives the factories, for the life of a test.
struct SearchFolderScope
{
    SearchFolderScope()
        : textures(GetTextureFactory().searchFolders), shaders(GetShaderFactory().searchFolders),
          models(GetModelFactory().searchFolders)
    {
        GetTextureFactory().searchFolders = {kxString("Textures"), kxString("Menu")};
        GetShaderFactory().searchFolders = {kxString("Shaders")};
        GetModelFactory().searchFolders = {kxString("Models")};
    }
    ~SearchFolderScope()
    {
        GetTextureFactory().searchFolders = textures;
        GetShaderFactory().searchFolders = shaders;
        GetModelFactory().searchFolders = models;
    }
    std::vector<kxString> textures, shaders, models;
};

constexpr int32_t kWidth = 160, kHeight = 120;
constexpr int32_t kWorldPass = 1; // the pass the city's shader draws in

struct Rgb
{
    int r, g, b;
};

Rgb At(const std::vector<uint32_t>& pixels, int x, int y)
{
    const uint32_t p = pixels[static_cast<size_t>(y * kWidth + x)];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// Everything one frame needs, over the sample data folder with its "Data.KXP".
struct CityFrame
{
    // With the engine's shader files beside the sample data and the game screen's unit box
    // handed to the world, as the program does.
    void Load()
    {
        ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
        for (const EngineShaderFile& file : EngineShaderFiles())
            folder.Write("Shaders/" + std::string(file.name), std::vector<uint8_t>(file.text.begin(), file.text.end()));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder.Path()));
        RegisterTextureLoaders();
        video.CreateOrReset(nullptr, {width, height}, nullptr);
        ASSERT_TRUE(video.IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
        ASSERT_NO_FATAL_FAILURE(LoadWorld());
    }

    // The world (again) from the folder as it is now, as a new game loads it.
    void LoadWorld()
    {
        environment.Release();
        unitBox.reset();
        world.reset();
        world = std::make_unique<kxWorldScene>(&scene, &video, nullptr);
        unitBox = std::make_unique<kxStaticMeshInstance>(&video, u"Models\\UnitBox.KXM", u"");
        unitBox->SetParent(world.get());
        world->SetUnitBox(unitBox.get());
        world->LoadAll();
        ASSERT_FALSE(world->Failed());
        environment.LoadArea(&video, kxString("Skies\\Evening1"), world.get());
        world->GetRenderer()->SetEnvironment(&environment);
    }
    ~CityFrame()
    {
        environment.Release();
        unitBox.reset();
        world.reset();
    }

    // Standing in the street between the first two block columns, looking down it (+Z).
    std::vector<uint32_t> Draw(float far)
    {
        kxCamera camera;
        camera.SetViewport({0, 0, kWidth, kHeight});
        camera.SetPosition({520.0f, 15.0f, -40.0f});
        camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        camera.SetFarPlane(far);
        camera.Update();
        return Draw(camera, *world->GetVisibility());
    }

    // "View" and "Proj" of the camera, and the draw lists filled with what the visibility set
    // gathers for it, as the game screen's update prepares a frame.
    void Prepare(kxCamera& camera, kxVisibilitySet& visibility)
    {
        view = TransposeMatrix(camera.GetView());
        projection = TransposeMatrix(camera.GetProjection());
        world->SetMatrix(world->GetShaderVariable(kxString("View"), 1, false), &view.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(kxString("Proj"), 1, false), &projection.m[0][0]);
        kxWorldRender& render = *world->GetRenderer();
        render.ClearDrawLists();
        visibility.GatherVisible(&camera, 1, 0x1F);
        render.FillDynamicBuffers();
    }

    // The frame from a camera with what a visibility set gathers for it.
    std::vector<uint32_t> Draw(kxCamera& camera, kxVisibilitySet& visibility)
    {
        Prepare(camera, visibility);
        kxWorldRender& render = *world->GetRenderer();
        render.UpdateConstants(camera);
        return Picture([&] {
            environment.DrawSky(camera);
            render.DrawPass(kxRenderPass{&camera, kWorldPass, 1 << kWorldPass, 0});
        });
    }

    // The engine's draws of the last frame, replayed with plain GL (the benchmark's yardstick).
    std::vector<uint32_t> Replay(const GLDrawRecording& recording)
    {
        return Picture([&] { ReplayGLDraws(recording); });
    }

    // A frame cleared to black, drawn by draws, presented and read back.
    template <class Draws>
    std::vector<uint32_t> Picture(Draws draws)
    {
        video.BeginScene();
        video.Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        draws();
        video.EndScene();
        video.Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.GrabFrontBuffer(pixels));
        return pixels;
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    SearchFolderScope searchFolders;
    CountingScene scene{1000};
    GLVideo video;
    std::unique_ptr<kxStaticMeshInstance> unitBox;
    std::unique_ptr<kxWorldScene> world;
    kxEnvironment environment;
    kxMatrix4 view, projection;
    int32_t width = kWidth, height = kHeight;
};
} // namespace

// The evening area from the street: sky between the buildings, the dark asphalt under the camera
// in the evening's warm light, a blue facade on the left. Drawn again with the far distance cut to 1200 (fog from 900), the
// buildings at the far end take the evening's dark fog colour; what is near keeps its colour.
TEST(WorldRenderGL, DemoCityStreetView)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    const std::vector<uint32_t> clear = city.Draw(20000.0f);
    ASSERT_EQ(clear.size(), static_cast<size_t>(kWidth * kHeight));

    const Rgb sky = At(clear, 75, 5);
    EXPECT_GT(sky.r, 120);
    EXPECT_GT(sky.r, sky.g);
    EXPECT_GT(sky.g, sky.b - 20);
    const Rgb road = At(clear, 80, 110);
    EXPECT_NEAR(road.r, road.g, 12);
    EXPECT_GE(road.r, road.g);
    EXPECT_GT(road.r, 25);
    EXPECT_LT(road.r, 80);
    const Rgb facade = At(clear, 20, 30);
    EXPECT_GT(facade.b, facade.g);
    EXPECT_GT(facade.g, facade.r);

    const std::vector<uint32_t> fogged = city.Draw(1200.0f);
    // Evening fog: (0.3, 0.22, 0.28) x intensity 0.9.
    const Rgb fogColour{69, 50, 64};
    // The far end of the street between the buildings (the buildings on the right are near).
    for (auto [x, y] : {std::pair{87, 40}, std::pair{87, 44}})
    {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const Rgb near = At(clear, x, y), far = At(fogged, x, y);
        EXPECT_NEAR(far.r, fogColour.r, 4);
        EXPECT_NEAR(far.g, fogColour.g, 4);
        EXPECT_NEAR(far.b, fogColour.b, 4);
        EXPECT_LT(far.r + far.g + far.b, near.r + near.g + near.b + 1);
    }
    for (auto [x, y] : {std::pair{80, 110}, std::pair{20, 30}, std::pair{75, 5}})
    {
        const Rgb a = At(clear, x, y), b = At(fogged, x, y);
        EXPECT_EQ(a.r + a.g * 256 + a.b * 65536, b.r + b.g * 256 + b.b * 65536) << x << ", " << y;
    }
}

// VISCOMPILE's work on a 2 x 2 grid over the city with the device's real occlusion queries: every
// query answers, every block sees world objects, and the city draws as before afterwards (the
// materials are back on their own style, the back buffer is the target again). Without a unit
// box no traffic node is seen and box-drawn objects (dynamic objects that stand in with a box)
// are listed only where they stand; with the shipped one, which draws in the queried pass,
// nodes are listed and box-drawn objects are seen from other blocks too.
TEST(WorldRenderGL, OcclusionCompileOnASmallGrid)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    const std::vector<uint32_t> before = city.Draw(20000.0f);

    GetVisibilitySettings().splitCount = 2;
    kxLogCapture log;
    kxVisibilitySet& visibility = *city.world->GetVisibility();
    const auto boxDrawnListed = [&] {
        size_t listed = 0;
        for (const VisBlock& block : visibility.GetBlocks())
            listed += static_cast<size_t>(std::count_if(block.entities.begin(), block.entities.end(), [](kxEntity* e) {
                const auto* object = dynamic_cast<kxDynamicObject*>(e);
                return object && object->kind != kxDynamic_None;
            }));
        return listed;
    };
    // What the world hands VISCOMPILE: its unit box among the rest.
    const VisCompileContext asLoaded = visibility.GetCompileContext();
    ASSERT_NE(asLoaded.unitBox, nullptr);
    VisCompileContext withoutBox = asLoaded;
    withoutBox.unitBox = nullptr;
    visibility.Compile(withoutBox);

    ASSERT_EQ(visibility.GetBlocks().size(), 4u);
    EXPECT_EQ(log.CountContaining("Occlusion completed after"), 4);
    EXPECT_EQ(log.Count("Occlusion test missed!!"), 0);
    for (const VisBlock& block : visibility.GetBlocks())
        EXPECT_GT(block.entities.size(), 10u);
    EXPECT_EQ(visibility.GetCompileSummary().nodesListed, 0);
    const size_t boxDrawnWithoutBox = boxDrawnListed();
    EXPECT_EQ(city.video.GetRenderTarget(), nullptr);
    EXPECT_EQ(city.Draw(20000.0f), before);

    visibility.Compile(asLoaded);
    GetVisibilitySettings() = VisibilitySettings{};
    EXPECT_EQ(log.Count("Occlusion test missed!!"), 0);
    EXPECT_GT(visibility.GetCompileSummary().nodesListed, 0);
    for (const VisBlock& block : visibility.GetBlocks())
        EXPECT_FALSE(block.nodes.empty());
    EXPECT_GT(boxDrawnListed(), boxDrawnWithoutBox);
    // The log says what each compile did in a few lines, none per camera.
    EXPECT_EQ(log.CountContaining("Visibility compile: 4 blocks in"), 2);
    EXPECT_EQ(log.CountContaining("Sector"), 0);
    EXPECT_EQ(city.Draw(20000.0f), before);
}

namespace
{
// Turns the camera about the up axis to face along the direction (no pitch) and updates it.
void FaceAlong(kxCamera& camera, const kxVector3& wanted)
{
    TurnCameraTowards(camera, camera.GetPosition() + wanted);
}
} // namespace

// The town's visibility file as the tools compute it (the compile VISCOMPILE runs over a world
// loaded without one, written with each block's neighbours merged in) is read by the next world
// loading the town, as the game's world reads the shipped file, and culls nothing that can be
// seen: from places on every street of the town, each in a block of its own (street level and a
// chase camera's height, looking both ways along the street and across the junctions), the frame
// drawn with the lists of the camera's block differs from the frame drawn with every world
// object tested (the grid as loaded without a file) in at most 0.1 % of its pixels, while it
// draws fewer objects. The grid is half as fine as the shipped one's (split count 40 against 80,
// blocks of 70 units against 35), so the compile takes a quarter of its time.
TEST(WorldRenderGL, VisibilityFileCullsNothingThatCanBeSeen)
{
    CityFrame city;
    city.width = 320;
    city.height = 240;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    {
        kxVisibilitySet& compiled = *city.world->GetVisibility();
        ASSERT_FALSE(compiled.GetOccluders().empty()) << "a world without the file tests every object";
        GetVisibilitySettings().splitCount = 40;
        compiled.Compile(compiled.GetCompileContext());
        GetVisibilitySettings() = VisibilitySettings{};
        EXPECT_EQ(compiled.GetCompileSummary().missedBlocks, 0);
        ASSERT_TRUE(compiled.Write(kxString("Maps\\World.KXV"), true));
    }
    // The folder's "Maps" holds nothing but the file: the world itself is in the archive.
    ASSERT_TRUE(city.folder.Exists("Maps/World.KXV"));

    kxLogCapture log;
    ASSERT_NO_FATAL_FAILURE(city.LoadWorld());
    EXPECT_EQ(log.Count("Visibility: Maps\\World.KXV read, 40 x 40 blocks"), 1);
    kxVisibilitySet& lists = *city.world->GetVisibility();
    ASSERT_TRUE(lists.GetOccluders().empty());
    ASSERT_EQ(lists.GetBlocks().size(), 1600u);
    // Every world object of the same world, each tested every frame.
    kxVisibilitySet everything(&city.scene);
    for (kxWorldObject& object : city.world->GetStaticObjects())
        everything.AddOccluder(&object);
    for (const auto& object : city.world->GetDynamicObjects())
        everything.AddOccluder(object.get());
    ASSERT_TRUE(everything.SetupGrid(city.world->GetBounds()));

    const worldmaker::DemoCityOptions town;
    const float pitch = town.blockSize + town.roadWidth;
    int32_t places = 0, fewerDraws = 0;
    int64_t allDrawsTotal = 0, culledDrawsTotal = 0;
    std::set<int32_t> blocks;
    const auto look = [&](const kxVector3& eye, const kxVector3& direction) {
        kxCamera camera;
        camera.SetViewport({0, 0, city.width, city.height});
        camera.SetFarPlane(3000.0f);
        camera.SetPosition(eye);
        FaceAlong(camera, direction);
        SCOPED_TRACE(testing::Message() << "camera at " << eye.x << ", " << eye.y << ", " << eye.z << " facing "
                                        << direction.x << ", " << direction.z);
        const std::vector<uint32_t> all = city.Draw(camera, everything);
        const int32_t allDraws = city.video.GetStatistics().drawCalls;
        const std::vector<uint32_t> culled = city.Draw(camera, lists);
        const int32_t culledDraws = city.video.GetStatistics().drawCalls;
        ASSERT_EQ(all.size(), culled.size());
        ASSERT_FALSE(all.empty());
        const auto differ = std::inner_product(all.begin(), all.end(), culled.begin(), size_t{0}, std::plus<>(),
                                               [](uint32_t a, uint32_t b) { return a != b ? size_t{1} : size_t{0}; });
        EXPECT_LE(differ * 1000, all.size()) << differ << " pixels differ";
        fewerDraws += culledDraws < allDraws ? 1 : 0;
        allDrawsTotal += allDraws;
        culledDrawsTotal += culledDraws;
        blocks.insert(lists.BlockAt(eye));
        ++places;
    };
    for (int32_t street = 0; street <= town.blocksX; ++street)
        for (int32_t segment = 0; segment < town.blocksZ; ++segment)
            for (const bool northSouth : {true, false})
            {
                const float across = static_cast<float>(street) * pitch;
                const float along = (static_cast<float>(segment) + 0.3f) * pitch;
                const kxVector3 ground = northSouth ? kxVector3(across, 0.0f, along) : kxVector3(along, 0.0f, across);
                const kxVector3 direction = northSouth ? kxVector3(0.0f, 0.0f, 1.0f) : kxVector3(1.0f, 0.0f, 0.0f);
                const bool chase = (street + segment) % 2 == 0;
                const float sign = segment % 2 == 0 ? 1.0f : -1.0f;
                look(ground + kxVector3(0.0f, chase ? 20.0f : 4.0f, 0.0f), direction * sign);
            }
    // At the junctions, looking across them into the cross streets at an angle.
    for (int32_t i = 0; i <= town.blocksX; i += 2)
        for (int32_t j = 0; j <= town.blocksZ; ++j)
        {
            const kxVector3 junction(static_cast<float>(i) * pitch + 25.0f, 0.0f, static_cast<float>(j) * pitch - 25.0f);
            const float sx = i < town.blocksX ? 1.0f : -1.0f, sz = j < town.blocksZ ? 1.0f : -1.0f;
            look(junction + kxVector3(0.0f, (i + j) % 2 == 0 ? 4.0f : 20.0f, 0.0f), kxVector3(sx, 0.0f, sz * 0.6f));
        }
    EXPECT_EQ(places, 78);
    EXPECT_GE(blocks.size(), 70u) << "the places stand in many blocks";
    EXPECT_GT(fewerDraws, places / 2) << "the lists cull hardly anything";
    EXPECT_LT(culledDrawsTotal, allDrawsTotal);
}

// The benchmark compares a frame with a plain GL replay of the draws recorded from it; the
// replay must draw the same picture for the comparison to mean anything.
TEST(WorldRenderGL, RecordedDrawsReplayToTheSameFrame)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    GLDrawRecording recording;
    city.video.drawRecording = &recording;
    const std::vector<uint32_t> drawn = city.Draw(3000.0f);
    city.video.drawRecording = nullptr;
    EXPECT_GT(recording.draws.size(), 50u);
    const std::vector<uint32_t> replayed = city.Replay(recording);
    int differ = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != replayed[i])
        {
            if (differ++ == 0)
            {
                firstX = static_cast<int>(i) % kWidth;
                firstY = static_cast<int>(i) / kWidth;
            }
        }
    EXPECT_EQ(differ, 0) << firstX << ", " << firstY << ": " << std::hex
                         << drawn[static_cast<size_t>(firstY * kWidth + firstX)] << " "
                         << replayed[static_cast<size_t>(firstY * kWidth + firstX)];
    EXPECT_EQ(city.Draw(3000.0f), drawn); // and the device's own state survived the replay
}

namespace
{
// Draws the world view from the route places twice through the world scene, with the sky first
// (RenderWorld with the sky, then the passes, as the off-screen views draw) and as the game's
// view draws it (RenderView); the number of pixels that differ over all places.
int64_t SkyFirstAgainstGameView(CityFrame& city)
{
    city.world->SetEnvironment(&city.environment);
    kxCamera camera;
    city.world->renderCamera = &camera;
    const auto picture = [&](bool gameView) {
        return city.Picture([&] {
            if (gameView)
                city.world->RenderView(&camera, 1, 31);
            else
            {
                city.world->RenderWorld(true);
                city.world->RenderPasses(&camera, 1, 31);
            }
        });
    };
    int64_t differing = 0;
    for (const RoutePlace& place : RaceRoutePlaces())
    {
        camera.SetViewport({0, 0, city.width, city.height});
        camera.SetPosition(place.eye);
        camera.SetFarPlane(3000.0f);
        TurnCameraTowards(camera, place.target);
        city.Prepare(camera, *city.world->GetVisibility());
        const std::vector<uint32_t> first = picture(false), game = picture(true);
        EXPECT_EQ(first.size(), static_cast<size_t>(city.width * city.height));
        EXPECT_EQ(game.size(), first.size());
        for (size_t i = 0; i < std::min(first.size(), game.size()); ++i)
            differing += first[i] != game[i] ? 1 : 0;
    }
    city.world->renderCamera = nullptr;
    return differing;
}
} // namespace

// The game's view fills the sky in behind the town (at the far plane, after the world pass's
// batches) instead of first: from the 48 places along the race's ring, the day and the evening
// area (the evening's fog on the far buildings), every pixel is the one the sky drawn first
// gives. A town whose material is drawn without writing depth would lose that material to a sky
// filled in behind it, and a player's own sky shader may write depth (its dome then hides the
// far streets) or draw whatever the depth (it covers the town): those views keep the sky first,
// and the picture is again the same.
TEST(WorldRenderGL, SkyBehindTheTownGivesThePictureOfTheSkyFirst)
{
    CityFrame city;
    city.width = 400;
    city.height = 300;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    EXPECT_TRUE(city.environment.SkyStaysBehind());
    EXPECT_EQ(SkyFirstAgainstGameView(city), 0) << "the evening";
    city.environment.Release();
    city.environment.LoadArea(&city.video, kxString("Skies\\Day1"), city.world.get());
    city.world->GetRenderer()->SetEnvironment(&city.environment);
    EXPECT_TRUE(city.environment.SkyStaysBehind());
    EXPECT_EQ(SkyFirstAgainstGameView(city), 0) << "the day";

    // The sample's sky shader with its fragment changed, in the data folder before the archive.
    const std::vector<uint8_t> shippedSky = datamaker::BuildSampleDataSet().packedFiles.at("Shaders/kxSky.KXS");
    const std::string skyShader(shippedSky.begin(), shippedSky.end());
    const std::string skyFragment = R"(Culling="None" ZWrite="0"/>)";
    ASSERT_NE(skyShader.find(skyFragment), std::string::npos);
    struct SkyCase
    {
        const char* what;
        const char* fragment;
    };
    const SkyCase skies[] = {
        {"a sky drawn whatever the depth", R"(Culling="None" ZWrite="0" ZTest="Always"/>)"},
        {"a sky that writes depth", R"(Culling="None"/>)"},
    };
    for (const SkyCase& sky : skies)
    {
        std::string changed = skyShader;
        changed.replace(changed.find(skyFragment), skyFragment.size(), sky.fragment);
        city.folder.Write("Shaders/kxSky.KXS", std::vector<uint8_t>(changed.begin(), changed.end()));
        city.environment.Release();
        city.environment.LoadArea(&city.video, kxString("Skies\\Day1"), city.world.get());
        city.world->GetRenderer()->SetEnvironment(&city.environment);
        EXPECT_FALSE(city.environment.SkyStaysBehind()) << sky.what;
        EXPECT_EQ(SkyFirstAgainstGameView(city), 0) << sky.what;
    }
    city.folder.Write("Shaders/kxSky.KXS", shippedSky);

    const std::vector<uint8_t> shipped = datamaker::BuildSampleDataSet().packedFiles.at("Shaders/kxWorld.KXS");
    std::string shader(shipped.begin(), shipped.end());
    const std::string opaque = R"(PShader="kxWorld.psh"/>)";
    ASSERT_NE(shader.find(opaque), std::string::npos);
    shader.replace(shader.find(opaque), opaque.size(), R"(PShader="kxWorld.psh" ZWrite="0"/>)");
    city.folder.Write("Shaders/kxWorld.KXS", std::vector<uint8_t>(shader.begin(), shader.end()));
    ASSERT_NO_FATAL_FAILURE(city.LoadWorld());
    EXPECT_EQ(SkyFirstAgainstGameView(city), 0) << "a town drawn without depth";
}
