#include "tools/worldmaker/DemoCity.h"

#include "render/VertexFormat.h"
#include "tools/meshmaker/SampleModels.h"
#include "tools/texturemaker/TextureWriter.h"

#include <cstdio>
#include <string>

namespace worldmaker
{
namespace
{

// Parked cars stand this far from the middle of their street, clear of the traffic lanes.
constexpr float kParkedKerbOffset = 42.0f;
// Each way's traffic lane runs this far from the middle of its street.
constexpr float kLaneOffset = 22.0f;
// The blocks the sample races lap, the same in both directions: the second and third of each row.
constexpr int32_t kRaceBlocksFirst = 1, kRaceBlocksLast = 2;

// The data generator's own 15-bit LCG, so a seed gives the same town on every machine.
class CityRandom
{
public:
    explicit CityRandom(uint32_t seed) : m_state(seed) {}
    int32_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFFu);
    }
    float Range(float low, float high) { return low + (high - low) * static_cast<float>(Next()) / 32767.0f; }

private:
    uint32_t m_state;
};

std::string Numbered(const char* prefix, int32_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

// Geometry collected for one stream set of plain vertices and for the collision mesh at once.
struct GeometryBuilder
{
    WorldFile* world;
    std::vector<meshmaker::PlainVertex> vertices;
    std::vector<int32_t> indices;

    // A box from min to max: four side faces and the top (the ground carries no bottom), drawn
    // and, when collides, added to the collision mesh owned by `owner`.
    SubMeshRecord AddBox(const kxVector3& low, const kxVector3& high, int32_t material, int32_t owner, bool collides,
                         float textureScale)
    {
        SubMeshRecord sub;
        sub.streamSet = 0;
        sub.material = material;
        sub.firstVertex = static_cast<int32_t>(vertices.size());
        sub.firstIndex = static_cast<int32_t>(indices.size());
        const kxVector3 c[8] = {{low.x, low.y, low.z},    {high.x, low.y, low.z}, {high.x, low.y, high.z},
                                {low.x, low.y, high.z},   {low.x, high.y, low.z}, {high.x, high.y, low.z},
                                {high.x, high.y, high.z}, {low.x, high.y, high.z}};
        // Faces as corner quads, counter-clockwise seen from outside in the left-handed world.
        const int faces[5][4] = {{4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
        const kxVector3 normals[5] = {{0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
        for (int f = 0; f < 5; ++f)
        {
            const int32_t base = static_cast<int32_t>(vertices.size());
            const int32_t collisionBase = static_cast<int32_t>(world->collisionVertices.size());
            const float width = VectorLength(c[faces[f][1]] - c[faces[f][0]]) / textureScale;
            const float height = VectorLength(c[faces[f][3]] - c[faces[f][0]]) / textureScale;
            const float uv[4][2] = {{0, height}, {0, 0}, {width, 0}, {width, height}};
            for (int k = 0; k < 4; ++k)
            {
                vertices.push_back({c[faces[f][k]], normals[f], uv[k][0], uv[k][1]});
                if (collides)
                    world->collisionVertices.push_back(c[faces[f][k]]);
            }
            // Drawn front faces wind clockwise seen from outside (the default culling drops
            // counter-clockwise ones), so the drawn triangles take the corners in reverse.
            for (int32_t i : {0, 2, 1, 0, 3, 2})
                indices.push_back(base + i);
            if (collides)
            {
                // The collider takes a triangle's front from the other winding, (b - a) x (c - a)
                // pointing out of the box; a face wound the drawn way would let bodies fall through.
                world->collisionTriangles.push_back({{collisionBase, collisionBase + 2, collisionBase + 1}, owner});
                world->collisionTriangles.push_back({{collisionBase, collisionBase + 3, collisionBase + 2}, owner});
            }
        }
        sub.vertexCount = static_cast<int32_t>(vertices.size()) - sub.firstVertex;
        sub.indexCount = static_cast<int32_t>(indices.size()) - sub.firstIndex;
        return sub;
    }
};

ObjectMeshRecord MeshAround(const kxVector3& low, const kxVector3& high, std::vector<SubMeshRecord> subMeshes)
{
    ObjectMeshRecord mesh;
    mesh.centre = (low + high) * 0.5f;
    mesh.halfExtents = (high - low) * 0.5f;
    mesh.subMeshes = std::move(subMeshes);
    return mesh;
}

// Material indices.
enum : int32_t
{
    kAsphalt,
    kPavement,
    kFacadeFirst, // four facade colours
    kLeaf = kFacadeFirst + 4,
    kProp,
    kWater,
    kWall,
    kMaterialCount,
};

meshmaker::MeshMaterial TexturedMaterial(const char* shader, const char* texture)
{
    meshmaker::MeshMaterial material;
    material.shader = shader;
    material.parameters.push_back({"DiffuseMap", 1, texture, {}});
    return material;
}

} // namespace

WorldFile MakeDemoCity(const DemoCityOptions& options)
{
    CityRandom random(options.seed);
    WorldFile world;
    GeometryBuilder geometry{&world, {}, {}};

    const int32_t nx = options.blocksX, nz = options.blocksZ;
    const float pitch = options.blockSize + options.roadWidth;
    // Junctions sit at x = i * pitch, z = j * pitch for i in 0..nx, j in 0..nz; the outermost
    // ones form the ring road. Blocks lie between them.
    const float size = nx * pitch;
    const float depth = nz * pitch;
    const float margin = options.roadWidth;

    world.materials.resize(kMaterialCount);
    world.materials[kAsphalt] = TexturedMaterial("kxWorld.KXS", "City_Asphalt.KXT");
    world.materials[kPavement] = TexturedMaterial("kxWorld.KXS", "City_Pavement.KXT");
    for (int i = 0; i < 4; ++i)
        world.materials[static_cast<size_t>(kFacadeFirst + i)] =
            TexturedMaterial("kxWorld.KXS", Numbered("City_Facade", i).append(".KXT").c_str());
    world.materials[kLeaf] = TexturedMaterial("kxDynamic_Leaf.KXS", "City_Leaf.KXT");
    world.materials[kProp] = TexturedMaterial("kxWorld.KXS", "City_Prop.KXT");
    world.materials[kWater] = TexturedMaterial("kxWorld.KXS", "City_Water.KXT");
    world.materials[kWall] = TexturedMaterial("kxWorld.KXS", "City_Wall.KXT");

    // Static object 0: the streets (the asphalt under everything), named for the drop points.
    const kxVector3 groundLow(-margin, -2.0f, -margin), groundHigh(size + margin, 0.0f, depth + margin);
    world.objectMeshes.push_back(
        MeshAround(groundLow, groundHigh, {geometry.AddBox(groundLow, groundHigh, kAsphalt, 0, true, 40.0f)}));
    world.staticObjects.push_back({"ROAD_Ring Road", "", {}, {}, 0});

    // Blocks: a pavement slab (the sidewalks) and one to four buildings each.
    for (int32_t bx = 0; bx < nx; ++bx)
        for (int32_t bz = 0; bz < nz; ++bz)
        {
            const float x0 = bx * pitch + options.roadWidth * 0.5f, z0 = bz * pitch + options.roadWidth * 0.5f;
            const float x1 = x0 + options.blockSize, z1 = z0 + options.blockSize;
            const int32_t slabOwner = static_cast<int32_t>(world.staticObjects.size());
            const kxVector3 slabLow(x0, 0.0f, z0), slabHigh(x1, 1.5f, z1);
            world.objectMeshes.push_back(
                MeshAround(slabLow, slabHigh, {geometry.AddBox(slabLow, slabHigh, kPavement, slabOwner, true, 20.0f)}));
            world.staticObjects.push_back({Numbered("ROAD_Block Street ", bx * nz + bz),
                                           "",
                                           {},
                                           {},
                                           static_cast<int32_t>(world.objectMeshes.size()) - 1});
            const int32_t split = 1 + random.Next() % 2; // 1 x 1 or 2 x 2 lots
            const float lot = (options.blockSize - 40.0f) / static_cast<float>(split);
            for (int32_t lx = 0; lx < split; ++lx)
                for (int32_t lz = 0; lz < split; ++lz)
                {
                    const float height = random.Range(60.0f, 420.0f);
                    const kxVector3 low(x0 + 20.0f + lx * lot + 8.0f, 1.5f, z0 + 20.0f + lz * lot + 8.0f);
                    const kxVector3 high(low.x + lot - 16.0f, 1.5f + height, low.z + lot - 16.0f);
                    const int32_t owner = static_cast<int32_t>(world.staticObjects.size());
                    const int32_t facade = kFacadeFirst + random.Next() % 4;
                    world.objectMeshes.push_back(
                        MeshAround(low, high, {geometry.AddBox(low, high, facade, owner, true, 60.0f)}));
                    world.staticObjects.push_back(
                        {Numbered("Building", owner), "", {}, {}, static_cast<int32_t>(world.objectMeshes.size()) - 1});
                }
        }

    // The town's edge: a wall round the plate beyond the ring road's outer kerb, so that no
    // street leads off the world. Plain concrete slabs: a window pattern on a wall this long and
    // low shimmers when seen along it.
    const float wallLow = -margin, wallHigh = size + margin, wallFar = depth + margin;
    const float thick = options.edgeWallThickness, tall = options.edgeWallHeight;
    const kxVector3 walls[4][2] = {
        {{wallLow, 0.0f, wallLow}, {wallHigh, tall, wallLow + thick}},
        {{wallLow, 0.0f, wallFar - thick}, {wallHigh, tall, wallFar}},
        {{wallLow, 0.0f, wallLow + thick}, {wallLow + thick, tall, wallFar - thick}},
        {{wallHigh - thick, 0.0f, wallLow + thick}, {wallHigh, tall, wallFar - thick}},
    };
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t owner = static_cast<int32_t>(world.staticObjects.size());
        world.objectMeshes.push_back(MeshAround(
            walls[k][0], walls[k][1], {geometry.AddBox(walls[k][0], walls[k][1], kWall, owner, true, 80.0f)}));
        world.staticObjects.push_back(
            {Numbered("Wall", k), "", {}, {}, static_cast<int32_t>(world.objectMeshes.size()) - 1});
    }

    // Prop meshes in object space: a post, a lamp pole, a leaf, a pool of water.
    const int32_t postMesh = static_cast<int32_t>(world.objectMeshes.size());
    world.objectMeshes.push_back(
        MeshAround({-2, 0, -2}, {2, 12, 2}, {geometry.AddBox({-2, 0, -2}, {2, 12, 2}, kProp, -1, false, 4.0f)}));
    const int32_t poleMesh = postMesh + 1;
    world.objectMeshes.push_back(
        MeshAround({-1, 0, -1}, {1, 40, 1}, {geometry.AddBox({-1, 0, -1}, {1, 40, 1}, kProp, -1, false, 4.0f)}));
    const int32_t leafMesh = postMesh + 2;
    world.objectMeshes.push_back(
        MeshAround({-3, 0, -3}, {3, 1, 3}, {geometry.AddBox({-3, 0, -3}, {3, 1, 3}, kLeaf, -1, false, 6.0f)}));
    const int32_t waterMesh = postMesh + 3;
    world.objectMeshes.push_back(MeshAround(
        {-60, 0, -60}, {60, 0.5f, 60}, {geometry.AddBox({-60, 0, -60}, {60, 0.5f, 60}, kWater, -1, false, 30.0f)}));

    meshmaker::MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    set.vertexCount = static_cast<int32_t>(geometry.vertices.size());
    set.streams.push_back(meshmaker::PlainVertexStream(geometry.vertices));
    set.indices = geometry.indices;
    world.streamSets.push_back(std::move(set));
    world.dynamicElements = PositionNormalTexCoordElements();

    world.boundsCentre = {size * 0.5f, 0.0f, depth * 0.5f};
    world.boundsExtents = {size * 0.5f + margin * 2.0f, 1000.0f, depth * 0.5f + margin * 2.0f};

    // Road graph: one node per junction, linked to its neighbours; ids count from 100.
    const auto junction = [&](int32_t i, int32_t j) { return i * (nz + 1) + j; };
    for (int32_t i = 0; i <= nx; ++i)
        for (int32_t j = 0; j <= nz; ++j)
        {
            RoadNodeRecord node;
            node.id = 100 + junction(i, j);
            node.position = {i * pitch, 0.0f, j * pitch};
            if (i > 0)
                node.links.push_back(junction(i - 1, j));
            if (i < nx)
                node.links.push_back(junction(i + 1, j));
            if (j > 0)
                node.links.push_back(junction(i, j - 1));
            if (j < nz)
                node.links.push_back(junction(i, j + 1));
            world.roadGraph.push_back(node);
        }
    // Traffic graph: two lanes per junction, one for each way, both related to the junction.
    // The lanes keep a car's width clear of the street's middle, where the racers drive.
    for (int32_t r = 0; r < static_cast<int32_t>(world.roadGraph.size()); ++r)
        for (int32_t lane = 0; lane < 2; ++lane)
        {
            const RoadNodeRecord& road = world.roadGraph[static_cast<size_t>(r)];
            RoadNodeRecord node;
            node.id = 1000 + r * 2 + lane;
            node.position = road.position + kxVector3(lane ? kLaneOffset : -kLaneOffset, 0.0f,
                                                      lane ? -kLaneOffset : kLaneOffset);
            node.related = r;
            for (int32_t link : road.links)
                if ((lane == 0) == (link > r))
                    node.links.push_back(link * 2 + lane);
            // Where a lane runs out (two corners of the grid) it turns into the other one, so
            // traffic never comes to a dead end.
            if (node.links.empty())
                node.links.push_back(r * 2 + 1 - lane);
            world.trafficGraph.push_back(node);
        }

    // Path graph: the corners of every block's sidewalk, walked around the block.
    for (int32_t bx = 0; bx < nx; ++bx)
        for (int32_t bz = 0; bz < nz; ++bz)
        {
            const float x0 = bx * pitch + options.roadWidth * 0.5f + 8.0f,
                        z0 = bz * pitch + options.roadWidth * 0.5f + 8.0f;
            const float x1 = x0 + options.blockSize - 16.0f, z1 = z0 + options.blockSize - 16.0f;
            const int32_t base = static_cast<int32_t>(world.pathGraph.size());
            const kxVector3 corners[4] = {{x0, 1.5f, z0}, {x1, 1.5f, z0}, {x1, 1.5f, z1}, {x0, 1.5f, z1}};
            for (int k = 0; k < 4; ++k)
                world.pathGraph.push_back({corners[k], {base + (k + 1) % 4, base + (k + 3) % 4}});
        }

    // Decoration graph: a loop round the ring road with two movers on it, at a brisk walk.
    const int32_t loop = 8;
    const float decorationSpeed = 40.0f;
    for (int32_t k = 0; k < loop; ++k)
    {
        const float t = static_cast<float>(k) / loop;
        const kxVector3 p = t < 0.25f   ? kxVector3(size * t * 4.0f, 0, -margin * 0.5f)
                            : t < 0.5f  ? kxVector3(size + margin * 0.5f, 0, depth * (t - 0.25f) * 4.0f)
                            : t < 0.75f ? kxVector3(size * (0.75f - t) * 4.0f, 0, depth + margin * 0.5f)
                                        : kxVector3(-margin * 0.5f, 0, depth * (1.0f - t) * 4.0f);
        world.decorationGraph.push_back({p, decorationSpeed, {(k + 1) % loop}});
    }
    world.decorations = {{0, {0, 1, 2, 3, 4, 5, 6, 7}}, {1, {4, 5, 6, 7, 0, 1, 2, 3}}};

    // Traffic lights at the inner junctions: two phases, one signal per phase.
    int32_t crossing = 0;
    for (int32_t i = 1; i < nx; ++i)
        for (int32_t j = 1; j < nz; ++j, ++crossing)
        {
            const kxVector3 centre(i * pitch, 0.0f, j * pitch);
            char group[8];
            std::snprintf(group, sizeof group, "%03d", crossing % 1000);
            const int32_t id = 100 + junction(i, j);
            const float offset = options.roadWidth * 0.5f - 4.0f;
            world.dynamicObjects.push_back({std::string("TRAFFICLITE") + group + "STATE0BOX" + std::to_string(id),
                                            "",
                                            centre + kxVector3(-offset, 1.5f, -offset),
                                            {},
                                            poleMesh,
                                            1,
                                            {},
                                            {1, 20, 1},
                                            1});
            world.dynamicObjects.push_back({std::string("TRAFFICLITE") + group + "STATE1BOX" + std::to_string(id),
                                            "",
                                            centre + kxVector3(offset, 1.5f, offset),
                                            {0, 1, 0, 0},
                                            poleMesh,
                                            1,
                                            {},
                                            {1, 20, 1},
                                            1});
        }

    // Street lamps along the streets: ground-lit poles and a few bare bulbs.
    int32_t lampCount = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j <= nz; ++j)
        {
            const kxVector3 p(i * pitch + pitch * 0.5f, 1.5f, j * pitch - options.roadWidth * 0.5f + 3.0f);
            world.dynamicObjects.push_back(
                {Numbered("LAMPPOST", lampCount++), "STREETLAMP-LIGHTDECAL", p, {}, poleMesh, 1, {}, {1, 20, 1}, 2});
        }
    world.dynamicObjects.push_back(
        {"BULB_PORCH", "", {pitch * 0.5f, 30.0f, options.roadWidth * 0.5f}, {}, poleMesh, 0});
    world.dynamicObjects.push_back(
        {"SIGN-LIGHTFLARE", "NEON-LIGHTFLARE", {pitch * 1.5f, 30.0f, options.roadWidth * 0.5f}, {}, poleMesh, 0});

    // Bonuses of every letter, street furniture with its hit sounds, leaves and the pond.
    const char* const bonuses[] = {"BONUS_A", "BONUS_B", "BONUS_C", "BONUS_X"};
    for (int k = 0; k < 4; ++k)
        world.dynamicObjects.push_back(
            {bonuses[k], "", {pitch * (k + 0.5f), 10.0f, depth * 0.5f + pitch * 0.5f}, {}, postMesh, 0});
    const char* const furniture[] = {
        "PAAL_WOOD_01", "DYNAMIC_BARREL_WOOD_01", "DYNAMIC_PHONECELL_01", "DYNAMIC_PARKMTRA_01",
        "PION_01",      "BARRICADE_01",           "DYNAMIC_BIN_01"};
    for (int k = 0; k < 7; ++k)
    {
        const kxVector3 p(options.roadWidth * 0.5f + 10.0f + k * 30.0f, 1.5f, options.roadWidth * 0.5f + 4.0f);
        world.dynamicObjects.push_back({furniture[k], "", p, {}, postMesh, 1, {0, 6, 0}, {2, 6, 2}, 1 + k % 2});
    }
    for (int k = 0; k < 6; ++k)
        world.dynamicObjects.push_back(
            {Numbered("DYNAMIC_LEAF_", k),
             "",
             {pitch * 2.5f + random.Range(-80, 80), 120.0f, pitch * 2.5f + random.Range(-80, 80)},
             {},
             leafMesh,
             2,
             {0, 0.5f, 0},
             {3, 0.5f, 3},
             3});
    world.dynamicObjects.push_back(
        {"WATER_POND", "", {pitch * 0.5f, 1.5f, pitch * 0.5f}, {}, waterMesh, 2, {0, 0.25f, 0}, {60, 0.25f, 60}, 4});

    // Mission helpers.
    const float mid = pitch * 0.5f;
    world.missionHelpers = {
        {"SOUND_Traffic", {size * 0.5f, 20, depth * 0.5f}, {size * 0.5f + 300, 20, depth * 0.5f}},
        {"SOUND_NIGHT_Crickets", {mid, 5, mid}, {mid + 150, 5, mid}},
        {"SOUND_MORNING_Birds", {size - mid, 5, depth - mid}, {size - mid + 150, 5, depth - mid}},
        {"DROPPOINT", {-options.roadWidth * 0.5f, 5, mid}, {}},
        {"DROPPOINT Depot", {0, 5, 0}, {}},
        {"HOOKER_1", {pitch + 70, 1.5f, pitch + 70}, {pitch, 1.5f, pitch}},
        {"PARKING_1", {mid, 2, options.roadWidth * 0.25f}, {mid + 40, 2, options.roadWidth * 0.25f}},
        {"PARKING_2", {mid + pitch, 2, options.roadWidth * 0.25f}, {mid + pitch + 40, 2, options.roadWidth * 0.25f}},
        {"START_1", {0, 5, mid}, {0, 5, mid + 100}},
        {"START_2", {30, 5, mid}, {30, 5, mid + 100}},
    };
    // Parked cars at the kerbs of the inner north-south streets, one beside each block, alternately
    // on either side and facing the way of their lane; but none on the streets round the blocks
    // the sample races lap, where a racer swerving past the traffic ran onto one at speed.
    for (int32_t i = 1; i < nx; ++i)
        for (int32_t j = 0; j < nz; ++j)
        {
            const bool raceStreet = (i == kRaceBlocksFirst || i == kRaceBlocksLast + 1) &&
                                    j >= kRaceBlocksFirst && j <= kRaceBlocksLast;
            if (raceStreet)
                continue;
            const float side = (i + j) % 2 == 0 ? 1.0f : -1.0f;
            const kxVector3 spot(i * pitch + side * kParkedKerbOffset, 2, j * pitch + mid);
            world.missionHelpers.push_back(
                {"PARKED_" + std::to_string(world.missionHelpers.size()), spot, spot - kxVector3(0, 0, side * 40.0f)});
        }
    return world;
}

namespace
{
// A facade: a wall colour with a grid of darker windows.
TextureWriterImage FacadeImage(uint32_t wall, uint32_t window)
{
    TextureWriterImage image = SolidImage(64, 64, wall);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (x % 16 >= 4 && x % 16 < 12 && y % 16 >= 4 && y % 16 < 12)
                for (int32_t b = 0; b < 4; ++b)
                    image.bgra[static_cast<size_t>((y * 64 + x) * 4 + b)] = static_cast<uint8_t>(window >> (8 * b));
    return image;
}

// The city's material: drawn in pass 1 (under the motion blur, before the headlights' pass 6);
// the occlusion styles of the visibility compile; and the headlights' styles in the off-screen
// pass 0: "GenShadow" writes the distance from the light into its shadow map (the engine's
// kxGenShadow programs), "CarLight" and "CarLightSimple" add the light where it falls.
const char* const kWorldShader = R"(<Shader>
  <Style Name="Default"/>
  <Technique>
    <Pass Index="1">
      <Fragment VShader="kxWorld.vsh" PShader="kxWorld.psh"/>
    </Pass>
  </Technique>
  <Style Name="OcclusionTest"/>
  <Technique>
    <Pass Index="0">
      <Fragment VShader="kxWorld.vsh" PShader="kxWorld.psh" AlphaBlend="1" SrcBlend="Zero" DestBlend="One"/>
    </Pass>
    <Pass Index="1">
      <Fragment VShader="kxWorld.vsh" PShader="kxWorld.psh" ZWrite="0" AlphaBlend="1" SrcBlend="Zero" DestBlend="One"/>
    </Pass>
  </Technique>
  <Style Name="GenShadow"/>
  <Technique>
    <Pass Index="0">
      <Fragment VShader="kxGenShadow.vsh" PShader="kxGenShadow.psh"/>
    </Pass>
  </Technique>
  <Style Name="CarLight"/>
  <Technique>
    <Pass Index="0">
      <Fragment VShader="kxWorld_CarLight.vsh" PShader="kxWorld_CarLight.psh" ZWrite="0" AlphaBlend="1" SrcBlend="One" DestBlend="One"/>
    </Pass>
  </Technique>
  <Style Name="CarLightSimple"/>
  <Technique>
    <Pass Index="0">
      <Fragment VShader="kxWorld_CarLight.vsh" PShader="kxWorld_CarLightSimple.psh" ZWrite="0" AlphaBlend="1" SrcBlend="One" DestBlend="One"/>
    </Pass>
  </Technique>
</Shader>
)";

const char* const kLeafShader = R"(<Shader>
  <Style Name="Default"/>
  <Technique>
    <Pass Index="1">
      <Fragment VShader="kxDynamic_Leaf.vsh" PShader="kxWorld.psh" Culling="None"/>
    </Pass>
  </Technique>
</Shader>
)";

const char* const kWorldVertex =
    R"(// World geometry: positions through the world, view and projection matrices, lit by the
// area's main light ("LightDir" points towards it) over its ambient light; the fog grows with
// the squared distance from the camera between FogNear and FogFar, per pixel (the ground is a
// few large quads). Each value has a register of its own (the engine binds constants register
// by register).
float4x4 World;
float4x4 View;
float4x4 Proj;
float4 CamPos;
float4 LightDir;
float4 LightDiffuse;
float4 LightAmbient;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 light : TEXCOORD1; float3 eye : TEXCOORD2; };
VOut main(VIn i)
{
    VOut o;
    float4 world = mul(float4(i.pos, 1), World);
    o.pos = mul(mul(world, View), Proj);
    o.uv = i.uv;
    float3 normal = normalize(mul(float4(i.normal, 0), World).xyz);
    o.light = LightAmbient.rgb + LightDiffuse.rgb * saturate(dot(normal, normalize(LightDir.xyz)));
    o.eye = world.xyz - CamPos.xyz;
    return o;
}
)";

// The headlights' light: the texture coordinate into the light's pattern and shadow map
// ("ShadowAdjustment", projective) and the distance along the light's view ("ShadowMatrix").
// The position is computed exactly as kxWorld.vsh does, so the added light meets the drawn
// world at equal depth.
const char* const kCarLightVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float4x4 ShadowMatrix;
float4x4 ShadowAdjustment;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 light : TEXCOORD1; float depth : TEXCOORD2; };
VOut main(VIn i)
{
    VOut o;
    float4 world = mul(float4(i.pos, 1), World);
    o.pos = mul(mul(world, View), Proj);
    o.uv = i.uv;
    o.light = mul(world, ShadowAdjustment);
    o.depth = mul(world, ShadowMatrix).w * 0.002;
    return o;
}
)";

// The surface's colour times the light pattern, faded with the distance; nothing behind the
// light or outside its view. With shadowTest, a surface farther from the light than what the
// shadow map holds (plus a unit) is in shadow.
std::string CarLightPixel(bool shadowTest)
{
    std::string text = R"(sampler2D DiffuseMap;
sampler2D CarLight;
sampler2D CarLightFade;
sampler2D LightMap;
float4 main(float2 uv : TEXCOORD0, float4 light : TEXCOORD1, float depth : TEXCOORD2) : COLOR
{
    if (light.w <= 0.0)
        return float4(0, 0, 0, 0);
    float2 p = light.xy / light.w;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0)
        return float4(0, 0, 0, 0);
    float3 beam = tex2D(CarLight, p).rgb * tex2D(CarLightFade, float2(saturate(depth), 0.5)).rgb;
)";
    if (shadowTest)
        text += R"(    float nearest = dot(tex2D(LightMap, p).rgb, float3(1.0, 1.0 / 255.0, 1.0 / 65025.0));
    if (depth > nearest + 0.002)
        return float4(0, 0, 0, 0);
)";
    text += R"(    return float4(tex2D(DiffuseMap, uv).rgb * beam * 2.0, 0);
}
)";
    return text;
}

const char* const kLeafVertex = R"(// Falling leaves: each triangle drifts down with its own random pair in TEXCOORD1.
float4x4 World;
float4x4 View;
float4x4 Proj;
float FallTimer;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; float2 rnd : TEXCOORD1; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 light : TEXCOORD1; float3 eye : TEXCOORD2; };
VOut main(VIn i)
{
    VOut o;
    float3 p = i.pos + float3(sin(FallTimer * 3.0 + i.rnd.x * 6.28) * 4.0, -FallTimer * (20.0 + 20.0 * i.rnd.y), 0);
    o.pos = mul(mul(mul(float4(p, 1), World), View), Proj);
    o.uv = i.uv;
    o.light = float3(1, 1, 1);
    o.eye = float3(0, 0, 0);
    return o;
}
)";

const char* const kWorldPixel = R"(sampler2D DiffuseMap;
float4 FogColor;
float4 FogNear;
float4 InvFogRange;
float4 main(float2 uv : TEXCOORD0, float3 light : TEXCOORD1, float3 eye : TEXCOORD2) : COLOR
{
    float4 c = tex2D(DiffuseMap, uv);
    float fog = saturate((dot(eye, eye) - FogNear.x) * InvFogRange.x);
    return float4(lerp(c.rgb * light, FogColor.rgb, fog), c.a);
}
)";

std::vector<uint8_t> Text(const char* text)
{
    const std::string s(text);
    return std::vector<uint8_t>(s.begin(), s.end());
}
} // namespace

void AddDemoCitySamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    files["Maps/World.KXW"] = MakeWorldFile(MakeDemoCity());

    const TextureWriterOptions options;
    files["Textures/City_Asphalt.KXT"] = MakeTextureFile(CheckerImage(64, 64, 8, 0xFF3A3A3Eu, 0xFF404044u), options);
    files["Textures/City_Pavement.KXT"] = MakeTextureFile(CheckerImage(64, 64, 16, 0xFF9A968Eu, 0xFF8A867Eu), options);
    const uint32_t walls[4] = {0xFFB5553Cu, 0xFFD8C8A0u, 0xFF6E8CA8u, 0xFF9AA07Au};
    for (int i = 0; i < 4; ++i)
        files["Textures/" + Numbered("City_Facade", i) + ".KXT"] =
            MakeTextureFile(FacadeImage(walls[i], 0xFF20283Au), options);
    files["Textures/City_Leaf.KXT"] = MakeTextureFile(SolidImage(16, 16, 0xFF5A8A2Au), options);
    files["Textures/City_Prop.KXT"] = MakeTextureFile(CheckerImage(16, 16, 4, 0xFFC0C0C0u, 0xFFE0A020u), options);
    files["Textures/City_Water.KXT"] = MakeTextureFile(SolidImage(16, 16, 0xFF2A5A9Au), options);
    files["Textures/City_Wall.KXT"] = MakeTextureFile(CheckerImage(64, 64, 32, 0xFF8C8880u, 0xFF84807Au), options);

    files["Shaders/kxWorld.KXS"] = Text(kWorldShader);
    files["Shaders/kxDynamic_Leaf.KXS"] = Text(kLeafShader);
    files["Shaders/kxWorld.vsh"] = Text(kWorldVertex);
    files["Shaders/kxDynamic_Leaf.vsh"] = Text(kLeafVertex);
    files["Shaders/kxWorld.psh"] = Text(kWorldPixel);
    files["Shaders/kxWorld_CarLight.vsh"] = Text(kCarLightVertex);
    files["Shaders/kxWorld_CarLight.psh"] = Text(CarLightPixel(true).c_str());
    files["Shaders/kxWorld_CarLightSimple.psh"] = Text(CarLightPixel(false).c_str());

    // The decoration movers, in the street furniture's paint (their shader samples a
    // "DiffuseMap").
    meshmaker::MeshFile box = meshmaker::MakeBoxMesh(8.0f);
    meshmaker::MeshFile ball = meshmaker::MakeSphereMesh(6.0f, 6, 8);
    for (meshmaker::MeshFile* mover : {&box, &ball})
        mover->materials[0].parameters.push_back({"DiffuseMap", 1, "City_Prop.KXT", {}});
    files["Models/A.KXM"] = meshmaker::MakeMeshFile(box);
    files["Models/B.KXM"] = meshmaker::MakeMeshFile(ball);
}

} // namespace worldmaker
