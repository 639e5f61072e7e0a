// The minimap's picture as it ships: the play data written by the same steps as
// scripts/play.sh (the program's own map bake made into "Textures\Map.KXT"), then the test quick
// start loading the demo town as a player's game does. Wherever the game's minimap frame puts a
// point of the town on the picture, the picture shows what stands there: the light street grey
// on the streets (the race's gates and the grid among them), dark blocks, each building in the
// shade of its own facade, and the dark outside beyond the town's edge.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/scene/Scene.h"
#include "script/race/Checkpoint.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "tools/playdata/PlayMap.h"
#include "tools/playdata/PlayVisibility.h"
#include "tools/worldmaker/DemoCity.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/DriverHud.h"
#include "world/game/Game.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// What the game shows of the minimap once the player has a car: its frame, the size of the map
// picture it loaded, the race's gates and the car on the grid.
class MinimapWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 20000)
            kxEngine::Get().SetRunning(false);
        kxCar* car = PlayingPlayerCar();
        kxGameScreen* screen = kxGameScreen::Get();
        if (car && screen && !seen)
        {
            seen = true;
            frame = screen->minimapFrame;
            if (kxScriptGame* game = screen->GetCurrentGame(); game && game->minimap)
            {
                mapWidth = game->minimap->GetWidth();
                mapHeight = game->minimap->GetHeight();
            }
            grid = car->GetPosition();
            if (kxScene* scene = car->GetScene())
                for (const auto& [id, entity] : scene->GetEntities())
                    if (auto* gate = dynamic_cast<kxCheckpoint*>(entity))
                        gates.push_back(gate->position);
            kxEngine::Get().SetRunning(false);
        }
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool seen = false;
    kxMinimapFrame frame;
    float mapWidth = 0.0f, mapHeight = 0.0f;
    kxVector3 grid;
    std::vector<kxVector3> gates;
};

using MinimapProgram = kxScriptedInputProgram<MinimapWatcher>;

// The picture as its file holds it: one level of 32-bit pixels, row 0 at the top.
struct MapPicture
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;

    uint32_t At(int32_t x, int32_t y) const
    {
        return argb[static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                    static_cast<size_t>(std::clamp(x, 0, width - 1))];
    }
};

MapPicture ReadMapPicture(const std::vector<uint8_t>& file)
{
    MapPicture picture;
    const auto int32At = [&file](size_t at) {
        int32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | file[at + static_cast<size_t>(i)];
        return v;
    };
    // "KX2", version, frames, LOD bias, unused, picture size, unused, format, levels, level 0.
    if (file.size() < 48 || file[0] != 'K' || file[31] != 0 || int32At(32) != 1)
        return picture;
    const int32_t width = int32At(36), height = int32At(40);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (static_cast<size_t>(int32At(44)) != bytes || file.size() < 48 + bytes)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.argb.resize(bytes / 4);
    for (size_t i = 0; i < picture.argb.size(); ++i)
        picture.argb[i] = static_cast<uint32_t>(int32At(48 + 4 * i));
    return picture;
}

int32_t Channel(uint32_t p, int shift)
{
    return static_cast<int32_t>((p >> shift) & 0xFFu);
}

bool IsStreetGrey(uint32_t p)
{
    return Channel(p, 16) > 0xA0 && Channel(p, 8) > 0xA0 && Channel(p, 0) > 0x98;
}

// Well below the streets in every channel.
bool IsDark(uint32_t p)
{
    return Channel(p, 16) < 0x70 && Channel(p, 8) < 0x70 && Channel(p, 0) < 0x70;
}

struct Box2
{
    float x0, z0, x1, z1;
    bool Contains(float x, float z, float margin) const
    {
        return x >= x0 + margin && x <= x1 - margin && z >= z0 + margin && z <= z1 - margin;
    }
    bool Near(float x, float z, float margin) const
    {
        return x >= x0 - margin && x <= x1 + margin && z >= z0 - margin && z <= z1 + margin;
    }
};

Box2 Footprint(const worldmaker::ObjectMeshRecord& mesh)
{
    return {mesh.centre.x - mesh.halfExtents.x, mesh.centre.z - mesh.halfExtents.z,
            mesh.centre.x + mesh.halfExtents.x, mesh.centre.z + mesh.halfExtents.z};
}

TEST(MinimapPictureTest, ThePictureShowsTheTownWhereTheGameFramesIt)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    ASSERT_TRUE(playdata::WriteProgramMadeData(folder.Path(), false));
    ASSERT_TRUE(folder.Exists("Textures/Map.KXT"));
    const MapPicture map = ReadMapPicture(folder.Read("Textures/Map.KXT"));
    ASSERT_EQ(map.width, playdata::kMinimapSize);
    ASSERT_EQ(map.height, playdata::kMinimapSize);

    kxDataRootScope scope(folder);
    MinimapProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    ASSERT_NE(program.input, nullptr);
    const MinimapWatcher& game = *program.input;
    ASSERT_TRUE(game.seen) << "the game never gave the player a car";
    ASSERT_EQ(game.mapWidth, static_cast<float>(map.width)) << "the game did not load the shipped picture";
    ASSERT_EQ(game.mapHeight, static_cast<float>(map.height));
    ASSERT_GE(game.gates.size(), 3u);

    // The pixel the minimap centres on for a point of the world.
    const kxMinimapFrame& f = game.frame;
    const auto pixelAt = [&](float x, float z) {
        const kxVector2 p = MinimapPixel({x, 0.0f, z}, f.originX, f.originZ, f.scaleX, f.scaleZ, game.mapWidth,
                                         game.mapHeight);
        return map.At(static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)));
    };
    // A pixel is 12 world units across; points are taken at least this far from any edge.
    constexpr float kMargin = 16.0f;

    // The town as its world file was made: the asphalt plate, the blocks' pavement slabs and
    // the buildings on them with their facades.
    const worldmaker::WorldFile town = worldmaker::MakeDemoCity();
    const Box2 plate = Footprint(town.objectMeshes[static_cast<size_t>(town.staticObjects[0].mesh)]);
    std::vector<Box2> blocks;
    struct Building
    {
        Box2 box;
        int32_t material;
    };
    std::vector<Building> buildings;
    for (const worldmaker::StaticObjectRecord& object : town.staticObjects)
    {
        const worldmaker::ObjectMeshRecord& mesh = town.objectMeshes[static_cast<size_t>(object.mesh)];
        if (object.name.rfind("ROAD_Block", 0) == 0)
            blocks.push_back(Footprint(mesh));
        else if (object.name.rfind("Building", 0) == 0)
            buildings.push_back({Footprint(mesh), mesh.subMeshes[0].material});
    }
    ASSERT_EQ(blocks.size(), 25u);

    // The race's gates and the grid stand on streets.
    for (const kxVector3& gate : game.gates)
        EXPECT_TRUE(IsStreetGrey(pixelAt(gate.x, gate.z))) << "gate at " << gate.x << ", " << gate.z;
    EXPECT_TRUE(IsStreetGrey(pixelAt(game.grid.x, game.grid.z))) << "the grid";

    // Every 20 units over the world's box: street grey on the plate between the blocks, dark on
    // the blocks and beyond the plate (the edge wall stands on its rim).
    int32_t streets = 0, onBlocks = 0, outside = 0;
    for (float x = f.originX - f.scaleX + 10.0f; x < f.originX + f.scaleX; x += 20.0f)
    {
        for (float z = f.originZ - f.scaleZ + 10.0f; z < f.originZ + f.scaleZ; z += 20.0f)
        {
            const uint32_t p = pixelAt(x, z);
            const bool nearBlock =
                std::any_of(blocks.begin(), blocks.end(), [&](const Box2& b) { return b.Near(x, z, kMargin); });
            const bool inBlock =
                std::any_of(blocks.begin(), blocks.end(), [&](const Box2& b) { return b.Contains(x, z, kMargin); });
            if (inBlock)
            {
                ++onBlocks;
                EXPECT_TRUE(IsDark(p)) << "block at " << x << ", " << z << ": " << std::hex << p;
            }
            else if (!nearBlock && plate.Contains(x, z, kMargin + 10.0f))
            {
                ++streets;
                EXPECT_TRUE(IsStreetGrey(p)) << "street at " << x << ", " << z << ": " << std::hex << p;
            }
            else if (!plate.Near(x, z, kMargin))
            {
                ++outside;
                EXPECT_TRUE(IsDark(p)) << "outside at " << x << ", " << z << ": " << std::hex << p;
            }
        }
    }
    EXPECT_GT(streets, 6000);
    EXPECT_GT(onBlocks, 7000);
    EXPECT_GT(outside, 1000);

    // Each building in the shade of its facade: the mean over 5 x 5 pixels at its middle is close
    // to that of every other building with the same facade and far from those with another. A
    // picture turned or mirrored the wrong way would put other buildings' shades there.
    std::vector<std::array<int32_t, 3>> shades;
    for (const Building& building : buildings)
    {
        const kxVector2 centre = MinimapPixel({(building.box.x0 + building.box.x1) / 2, 0.0f,
                                               (building.box.z0 + building.box.z1) / 2},
                                              f.originX, f.originZ, f.scaleX, f.scaleZ, game.mapWidth, game.mapHeight);
        std::array<int32_t, 3> sum{};
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
            {
                const uint32_t p = map.At(static_cast<int32_t>(centre.x) + dx, static_cast<int32_t>(centre.y) + dy);
                for (int c = 0; c < 3; ++c)
                    sum[static_cast<size_t>(c)] += Channel(p, 16 - 8 * c);
            }
        for (int32_t& s : sum)
            s /= 25;
        shades.push_back(sum);
    }
    int32_t alike = 0, unlike = 0;
    for (size_t i = 0; i < buildings.size(); ++i)
        for (size_t j = i + 1; j < buildings.size(); ++j)
        {
            int32_t difference = 0;
            for (size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(shades[i][c] - shades[j][c]));
            if (buildings[i].material == buildings[j].material)
            {
                ++alike;
                EXPECT_LE(difference, 6) << "buildings " << i << " and " << j << " share a facade";
            }
            else
            {
                ++unlike;
                EXPECT_GE(difference, 12) << "buildings " << i << " and " << j << " differ";
            }
        }
    EXPECT_GT(alike, 50);
    EXPECT_GT(unlike, 200);
}

// Without a street to tell the streets' colour by, or without a bake, there is no picture.
TEST(MinimapPictureTest, NoPictureWithoutStreetsOrBake)
{
    playdata::TopDownBake blue{8, 8, std::vector<uint32_t>(64, 0xFF0000FFu)};
    EXPECT_EQ(playdata::MinimapFromBake(blue, {{0.0f, 0.0f}}).width, 0);
    EXPECT_EQ(playdata::MinimapFromBake(playdata::TopDownBake{}, {{0.0f, 0.0f}}).width, 0);
    playdata::TopDownBake grey{8, 8, std::vector<uint32_t>(64, 0xFF404040u)};
    EXPECT_EQ(playdata::MinimapFromBake(grey, {}).width, 0);
    const TextureWriterImage all = playdata::MinimapFromBake(grey, {{0.0f, 0.0f}});
    ASSERT_EQ(all.width, playdata::kMinimapSize);
    EXPECT_EQ(all.bgra[0], 0xB4); // all street
}

} // namespace
