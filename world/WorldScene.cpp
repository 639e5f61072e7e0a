/*
 * Builds the world in steps that a caller repeats until they return 1.0, with a counter the caller
 * resets between steps. The first step creates the geometry and opens the file in memory; the
 * steps after it read that one stream in file order, so none can be skipped or swapped. What they
 * build stays in the scene's members, and later steps rely on it: drop points are named from the
 * static objects, for instance. When a record is refused, the world is emptied and the stream
 * dropped, and a missing stream makes the following steps finish at once.
 */
#include "world/WorldScene.h"

#include "engine/MLP.h"
#include "engine/core/CommandLine.h"
#include "engine/math/Camera.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/AmbientSound.h"
#include "world/DecoObject.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"
#include "world/VisibilitySet.h"
#include "world/WorldRender.h"
#include "world/WorldServices.h"

#include <cmath>
#include <optional>
#include <cstdlib>

namespace
{
// Smallest sizes of the file's records, used to check counts against the bytes left.
constexpr int64_t kRoadNodeBytes = 28; // id, position, value, link count, related
constexpr int64_t kPathNodeBytes = 16; // position, link count
constexpr int64_t kDecoNodeBytes = 20; // position, value, link count
// Covers the letter and the node count; the node indices that follow are checked separately once
// their count is known.
constexpr int64_t kDecorationBytes = 8;
constexpr int64_t kHelperBytes = 28;
// An index must pass this ceiling as well as the graph's own size; 10000 itself is still accepted.
constexpr int32_t kMaxDecorationNode = 10000;

// The range runs from first up to but not including first + count. With count 1 it is a plain
// index test: for size 8, index 7 passes while 8 and -1 fail. The 64-bit parameters keep the sum
// of two widened 32-bit values from overflowing.
bool InRangeOf(int64_t first, int64_t count, int64_t size)
{
    return first >= 0 && count >= 0 && first + count <= size;
}

// The steps read the world in many small typed reads; inflating the whole member once and
// reading from memory keeps each of them a copy. A file no source has stays the stream that
// reads zeros; a member that cannot be read to its end gives none.
std::unique_ptr<kxStream> OpenInMemory(const kxString& path)
{
    std::unique_ptr<kxStream> opened(OpenStream(path));
    const int32_t size = opened->GetSize();
    if (size < 0)
        return opened;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read gives null rather than a partly filled buffer, so OpenWorldFile refuses the
    // file before anything is taken from it.
    if (!opened->ReadBytes(bytes.data(), size))
        return nullptr;
    return std::make_unique<kxMemoryStream>(opened->GetName(), std::move(bytes));
}
} // namespace

const std::array<kxWorldScene::LoadStep, kxWorldScene::kStepCount>& kxWorldScene::LoadSteps()
{
    // The order is that of the sections in the file as well as of the dependencies between steps.
    // Moving an entry would make a step read another step's bytes.
    static const std::array<LoadStep, kStepCount> steps = {
        &kxWorldScene::OpenWorldFile,      &kxWorldScene::LoadCollision,      &kxWorldScene::LoadNodeGraphs,
        &kxWorldScene::LoadRenderGeometry, &kxWorldScene::LoadMaterials,      &kxWorldScene::LoadObjectMeshes,
        &kxWorldScene::LoadStaticObjects,  &kxWorldScene::LoadDynamicObjects, &kxWorldScene::LoadMissionHelpers,
    };
    return steps;
}

// The scene, the video and the services are kept as plain pointers and must outlive this object.
// Scene and video may be null: the steps then load the data but add no entities or decoration
// meshes.
kxWorldScene::kxWorldScene(kxScene* gameScene, kxVideo* video, kxWorldServices* services)
    : m_gameScene(gameScene), m_video(video), m_services(services), m_path("Maps\\World.KXW")
{
    // With no services given, the scene owns a headless set, so the rest of the code can use
    // m_services without a null test.
    if (!m_services)
    {
        m_noServices = std::make_unique<kxHeadlessWorldServices>();
        m_services = m_noServices.get();
    }
    m_physics.SetGravity(kxVector3(0.0f, -147.15f, 0.0f));
    DeclareShaderVariables();
    m_visibility = std::make_unique<kxVisibilitySet>(gameScene);
    if (gameScene)
        gameScene->AddListener(m_visibility.get());
    m_render = std::make_unique<kxWorldRender>(this, video);
    m_render->SetVisibility(m_visibility.get());
}

kxWorldScene::~kxWorldScene()
{
    // Entities must leave the game scene while they still exist, since the game scene refers to
    // them by plain pointer. Member destruction alone would not take them out.
    ClearWorld();
    // The command is a member of this object and was registered by address, so its owner must
    // forget it before the memory goes.
    if (m_showCollision.owner)
        m_showCollision.owner->UnregisterCommand(&m_showCollision);
}

void kxWorldScene::LoadAll()
{
    for (LoadStep step : LoadSteps())
    {
        // The counter is a step's sub-state and has to start at 0 for each step. A step that
        // refuses the file also returns 1.0, so the inner loop ends there too.
        int32_t counter = 0;
        // Every step ends by itself; the bound only guards against a step that never would.
        for (int32_t call = 0; call < (1 << 30); ++call)
            if ((this->*step)(counter) >= 1.0f)
                break;
    }
}

// Returns 1.0 so that a step can end with "return Invalid()" and the caller moves on as after a
// normal finish. ClearWorld frees the vectors the step was filling, so a step must not touch its
// references into them afterwards. m_failed stays set until OpenWorldFile runs again.
float kxWorldScene::Invalid()
{
    kxLog::Print("%s is not a valid world", m_path);
    m_failed = true;
    ClearWorld();
    return 1.0f;
}

bool kxWorldScene::IsSoundBox(const kxBox& box, float maxExtent)
{
    const auto within = [&](const kxVector3& v, float low) {
        return IsFinite(v) && v.x >= low && v.y >= low && v.z >= low && v.x <= maxExtent && v.y <= maxExtent &&
               v.z <= maxExtent;
    };
    // The limits apply per axis, not to the length of the vector. Half sizes start at 0, so a
    // negative size is refused, while a centre may lie on either side of the origin.
    return within(box.halfExtents, 0.0f) && within(box.centre, -maxExtent);
}

// Must run before a count sizes a vector. With 1200 bytes left and 12-byte records, 100 fits and
// 101 does not; 0 fits. Because a failed stream is refused as well, a short read in one section is
// caught at the next count. The bound also keeps products such as count * 12 within the size of
// the file.
bool kxWorldScene::CountFits(int32_t count, int64_t bytesPerRecord)
{
    if (!m_stream || m_stream->Failed() || count < 0)
        return false;
    return static_cast<int64_t>(count) * bytesPerRecord <= m_stream->Remaining();
}

// Null is accepted, so a service that builds nothing needs no test by the caller. Callers that
// still need the entity take its plain pointer first; the move changes the owner but not the
// object's address.
void kxWorldScene::Adopt(std::unique_ptr<kxEntity> entity)
{
    if (!entity)
        return;
    if (m_gameScene)
        m_gameScene->AddEntity(entity.get());
    m_ownedEntities.push_back(std::move(entity));
}

// The order matters: objects leave the game scene and the collision space before they are freed,
// and the lists of plain pointers are emptied along with their owners. The renderer and the
// visibility set are only reset, because they last as long as the scene and serve the next world.
void kxWorldScene::ClearWorld()
{
    m_stream.reset();
    const auto leaveScene = [](kxEntity* entity) {
        // An entity that was never added has no scene and is passed over, which lets this run on a
        // half-loaded world.
        if (entity->GetScene())
            entity->GetScene()->RemoveEntity(entity);
    };
    if (m_render)
    {
        // The renderer drops its dynamic objects here, before those objects are destroyed further
        // down.
        m_render->ReleaseDynamicObjects();
        leaveScene(m_render.get());
    }
    if (m_visibility)
        m_visibility->Reset();
    for (auto& entity : m_ownedEntities)
        leaveScene(entity.get());
    m_ownedEntities.clear();
    m_decorations.clear();
    m_ambientSounds.clear();
    m_groups.clear();
    m_lamps.clear();
    for (auto& object : m_dynamicObjects)
    {
        leaveScene(object.get());
        // The collision box is part of the object, so the space must let go of it before either of
        // them is destroyed.
        if (object->hasCollisionBox && m_dynamicSpace)
            m_dynamicSpace->RemoveObject(&object->collisionBox);
    }
    m_dynamicObjects.clear();
    m_dynamicSpace.reset();
    m_attachments.clear();
    for (kxWorldObject& object : m_staticObjects)
        leaveScene(&object);
    m_staticObjects.clear();
    m_helpers.clear();
    m_meshes.clear();
    m_drawLists.clear();
    m_materials.clear();
    m_streamSets.clear();
    m_dynamicFormat.reset();
    m_dynamicVertices.clear();
    m_dynamicIndices.clear();
    m_graphs.Clear();
    m_decorationCount = 0;
    if (m_geometry)
        leaveScene(m_geometry.get());
    // The command can stay registered after the geometry is gone, so its pointer is cleared before
    // the geometry is freed.
    m_showCollision.geometry = nullptr;
    m_geometry.reset();
    m_hitSoundSets.clear();
    m_hitSoundStore.clear();
    m_sectionCount = 0;
}

// Fewer records handled than the limit means the section has run out. If the count is an exact
// multiple of the limit, one more call handles 0 records and ends the step. A count of 0 also
// returns there, before the division. With counter 51 and count 200 the result is 50 / 200 * 0.9 =
// 0.225, so an unfinished slice stays below 1.0.
float kxWorldScene::SliceProgress(int32_t handled, int32_t counter, int32_t count, int32_t limit)
{
    if (handled < limit)
        return 1.0f;
    // The counter runs one ahead of the records done (call 0 read the count).
    return static_cast<float>(counter - 1) / static_cast<float>(count) * 0.9f;
}

// --- Step 1 ---

float kxWorldScene::OpenWorldFile(int32_t&)
{
    // A failure from an earlier load must not mark the new one.
    m_failed = false;
    for (const char* name : kHitSoundNames)
    {
        // The store owns the sets and the second list holds plain pointers to them in the order of
        // kHitSoundNames. Growth of the store moves the owners, not the sets, so those pointers
        // stay valid.
        m_hitSoundStore.push_back(
            std::make_unique<HitSoundSet>(kxString(name), m_services->GetAudio(), m_services->GetInGameVolumeGroup()));
        m_hitSoundSets.push_back(m_hitSoundStore.back().get());
    }

    m_geometry = std::make_unique<kxWorldGeometry>(m_services->GetCommandOwner());
    m_geometry->video = m_video;
    // Blasts near the game camera light fires on the city's surfaces.
    kxWorldServices* services = m_services;
    // The camera is asked for at each call, because there may be none now and one later; no camera
    // gives an empty optional. The lambda copies the services pointer and so does not depend on
    // this scene.
    m_geometry->cameraPosition = [services]() -> std::optional<kxVector3> {
        const kxCamera* camera = services->GetGameCamera();
        return camera ? std::optional<kxVector3>(camera->GetPosition()) : std::nullopt;
    };
    m_geometry->startFire = [services](const kxVector3& point) { services->StartFire(point); };
    m_showCollision.geometry = m_geometry.get();
    // There may be no command owner; the world then loads without its console commands.
    if (kxMLP* owner = m_services->GetCommandOwner())
    {
        owner->RegisterCommand(&m_showCollision);
        if (g_kxTestMode)
            m_visibility->RegisterCommands(owner);
    }

    m_stream = OpenInMemory(m_path);
    // The size test comes before the magic is read. The three integers after it can still run past
    // the end of a very short file, which the Failed() test below catches.
    if (m_stream && m_stream->GetSize() >= 10 && ReadKX2Magic(*m_stream))
    {
        m_stream->ReadInt32();
        const int32_t kind = m_stream->ReadInt32();
        m_stream->ReadInt32();
        // Of the three integers, only the middle one decides: it must be 4. The other two are read
        // to move the stream on to the first section.
        if (kind != 4 || m_stream->Failed())
        {
            kxLog::Print("%s is not a world", m_path);
            m_stream.reset();
        }
    }
    else
    {
        kxLog::Print("%s is not a valid world", m_path);
        m_stream.reset();
    }
    // One call finishes this step whether or not the file was accepted; a null stream is what
    // tells the later steps to do nothing.
    return 1.0f;
}

// --- Step 2 ---

float kxWorldScene::LoadCollision(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    // One case runs per call. The counter goes up only after a case succeeds, and the returned
    // fractions rise from 0.1 to 0.9 before the final 1.0.
    switch (counter)
    {
    case 0: {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, 12))
            return Invalid();
        auto& vertices = m_geometry->Vertices();
        vertices.resize(static_cast<size_t>(count));
        // The bytes go straight into the vertex array, so a vertex in memory must have the 12-byte
        // layout of the file.
        m_stream->ReadBytes(vertices.data(), count * 12);
        ++counter;
        return 0.1f;
    }
    case 1: {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, 16))
            return Invalid();
        auto& triangles = m_geometry->Triangles();
        triangles.resize(static_cast<size_t>(count));
        m_stream->ReadBytes(triangles.data(), count * 16);
        const int32_t vertexCount = static_cast<int32_t>(m_geometry->Vertices().size());
        // The corner indices are checked against the vertices read by the previous call, so that
        // BuildData never meets a corner outside the array. With 8 vertices the valid indices are
        // 0 to 7.
        for (const auto& t : triangles)
            if (!InRangeOf(t.index0, 1, vertexCount) || !InRangeOf(t.index1, 1, vertexCount) ||
                !InRangeOf(t.index2, 1, vertexCount))
                return Invalid();
        ++counter;
        return 0.3f;
    }
    case 2:
        // The bounds are a single record of two vectors, 12 bytes each.
        if (!CountFits(1, 24))
            return Invalid();
        m_bounds.centre = ReadVector(*m_stream);
        m_bounds.halfExtents = ReadVector(*m_stream);
        if (!IsSoundBox(m_bounds, kMaxWorldExtent))
            return Invalid();
        ++counter;
        return 0.5f;
    case 3:
        // The space is created from the bounds just checked, and the geometry data is built from
        // the checked triangles. Both must be done before the next call adds the geometry to the
        // physics world.
        m_physics.CreateSpace(m_bounds.centre, m_bounds.halfExtents, 4);
        m_geometry->BuildData();
        ++counter;
        return 0.9f;
    default:
        m_geometry->AddToWorld(&m_physics);
        m_geometry->floor.AddToWorld(&m_physics);
        // The geometry does not go through Adopt because m_geometry owns it; ClearWorld takes it
        // out of the scene separately.
        if (m_gameScene)
            m_gameScene->AddEntity(m_geometry.get());
        return 1.0f;
    }
}

// --- Step 3 ---

bool kxWorldScene::ReadLinks(std::vector<int32_t>& links, int32_t nodeCount)
{
    // A link may point forward to a node not read yet, so it is checked against the graph's full
    // node count rather than the nodes read so far. On false the list may be partly filled, and
    // the caller is expected to discard the world.
    const int32_t count = m_stream->ReadInt32();
    if (!CountFits(count, 4))
        return false;
    links.resize(static_cast<size_t>(count));
    m_stream->ReadInt32s(links.data(), count);
    for (int32_t link : links)
        if (!InRangeOf(link, 1, nodeCount))
            return false;
    return true;
}

bool kxWorldScene::ReadRoadGraph(std::vector<RoadNode>& graph)
{
    const int32_t count = m_stream->ReadInt32();
    if (!CountFits(count, kRoadNodeBytes))
        return false;
    graph.assign(static_cast<size_t>(count), RoadNode{});
    m_graphs.nodeIds.Resize(count, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        RoadNode& node = graph[static_cast<size_t>(i)];
        m_graphs.nodeIds[i] = m_stream->ReadInt32();
        node.position = ReadVector(*m_stream);
        node.value = m_stream->ReadFloat();
        if (!ReadLinks(node.links, count))
            return false;
        // The related index is not checked here: the traffic graph is read before the road graph
        // it points into, so LoadNodeGraphs checks it once both are present.
        node.related = m_stream->ReadInt32();
    }
    // An empty section still gives one default node, so after a successful read the graph has at
    // least one element to index.
    if (count == 0)
        graph.assign(1, RoadNode{});
    // The last related value is read after the last count check, so the stream needs this final
    // test.
    return !m_stream->Failed();
}

float kxWorldScene::LoadNodeGraphs(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    switch (counter)
    {
    case 0: {
        // The traffic graph comes first in the file; the || keeps that order and skips the road
        // graph if the first one is refused.
        if (!ReadRoadGraph(m_graphs.traffic) || !ReadRoadGraph(m_graphs.road))
            return Invalid();
        // A traffic node's related node is a road node (or -1, none).
        const int32_t roadCount = static_cast<int32_t>(m_graphs.road.size());
        for (const RoadNode& node : m_graphs.traffic)
            if (node.related != -1 && !InRangeOf(node.related, 1, roadCount))
                return Invalid();
        ++counter;
        return 0.4f;
    }
    case 1: {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, kPathNodeBytes))
            return Invalid();
        m_graphs.path.assign(static_cast<size_t>(count), PathNode{});
        for (PathNode& node : m_graphs.path)
        {
            node.position = ReadVector(*m_stream);
            if (!ReadLinks(node.links, count))
                return Invalid();
        }
        ++counter;
        return 0.5f;
    }
    case 2: {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, kDecoNodeBytes))
            return Invalid();
        m_graphs.decoration.assign(static_cast<size_t>(count), DecorationNode{});
        for (DecorationNode& node : m_graphs.decoration)
        {
            // Path and decoration nodes are read without the id and related fields of road nodes;
            // a decoration node adds a value to what a path node has.
            node.position = ReadVector(*m_stream);
            node.value = m_stream->ReadFloat();
            if (!ReadLinks(node.links, count))
                return Invalid();
        }
        ++counter;
        return 0.7f;
    }
    default: {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, kDecorationBytes))
            return Invalid();
        const int32_t nodeCount = static_cast<int32_t>(m_graphs.decoration.size());
        for (int32_t d = 0; d < count; ++d)
        {
            const int32_t letter = m_stream->ReadInt32();
            // The letter picks the mesh file: 0 gives "A.KXM", 2 gives "C.KXM" and 25 gives
            // "Z.KXM". Any other value condemns the whole world, unlike a bad node index, which
            // costs just the one decoration.
            if (letter < 0 || letter > 25)
                return Invalid();
            const int32_t nodes = m_stream->ReadInt32();
            if (!CountFits(nodes, 4))
                return Invalid();
            std::vector<int32_t> indices(static_cast<size_t>(nodes));
            m_stream->ReadInt32s(indices.data(), nodes);
            // The indices have already been read in full, so skipping the decoration leaves the
            // stream at the start of the next one. Two nodes are too few; with three, each index
            // must lie inside the graph.
            bool inGraph = nodes >= 3;
            for (int32_t index : indices)
                inGraph = inGraph && index >= 0 && index <= kMaxDecorationNode && index < nodeCount;
            // A decoration outside its graph takes no part in the game.
            if (!inGraph)
                continue;
            ++m_decorationCount;
            std::unique_ptr<kxStaticMeshInstance> mesh;
            // Without video the decoration is still built and counted, with a null mesh.
            if (m_video)
            {
                kxString name;
                name += static_cast<char16_t>(u'A' + letter);
                mesh = std::make_unique<kxStaticMeshInstance>(m_video, name + ".KXM", kxString());
                // The scene is the root of the shader parameters, so the mesh finds the world's
                // values through this parent.
                mesh->SetParent(this);
            }
            // The decoration is given the address of the graph's node list, so that list must not
            // be replaced while decorations exist. ClearWorld frees the decorations before it
            // clears the graphs.
            auto decoration = std::make_unique<kxDecoObject>(&m_graphs.decoration, std::move(mesh), indices);
            m_decorations.push_back(decoration.get());
            Adopt(std::move(decoration));
        }
        if (m_stream->Failed())
            return Invalid();
        return 1.0f;
    }
    }
}

// --- Step 9 ---

void kxWorldScene::ApplyMissionHelperRule(const MissionHelper& helper, uint32_t& hookerSeed, int32_t hookerKinds)
{
    if (helper.name.StartsWith(kxString("HOOKER")))
    {
        // Leaves before the modulo below, which would otherwise divide by zero.
        if (hookerKinds <= 0)
            return;
        // The seed is passed by reference and carries on from helper to helper, so the choice
        // depends on their order in the file. A draw of 12 with 5 kinds gives kind 2.
        const auto kind = static_cast<int32_t>(NextWorldRandom(hookerSeed) % static_cast<uint32_t>(hookerKinds));
        std::unique_ptr<kxEntity> pedestrian =
            m_services->CreateStandingPedestrian(kind, helper.position, helper.aimPoint);
        kxEntity* added = pedestrian.get();
        Adopt(std::move(pedestrian));
        // The pedestrian joins the visibility set now, so that the fallback at the end of
        // LoadMissionHelpers finds it among the world entities.
        if (added)
            m_visibility->AddWorldEntity(added);
        return;
    }
    if (!helper.name.StartsWith(kxString("SOUND")))
        return;
    // The first match wins, so plain "SOUND" must stay last: it matches the longer names too. Each
    // cut is the prefix length plus one for the separator: "SOUND_NIGHT" has 11 characters, so
    // with a cut of 12 "SOUND_NIGHT_RAIN" plays "RAIN".
    static const struct
    {
        const char* prefix;
        int cut;
    } kSoundPrefixes[] = {
        {"SOUND_MORNING", 14}, {"SOUND_AFTERNOON", 16}, {"SOUND_EVENING", 14}, {"SOUND_NIGHT", 12}, {"SOUND", 6}};
    int cut = 6;
    for (const auto& rule : kSoundPrefixes)
        if (helper.name.StartsWith(kxString(rule.prefix)))
        {
            cut = rule.cut;
            break;
        }
    // A name that is only the prefix plays nothing by name (the cut stops at the end).
    const kxString soundName = cut < helper.name.Length() ? helper.name.MidToEnd(cut) : kxString();
    // The aim point of a sound helper marks its reach, not a direction. An offset of (30, 0, 40)
    // gives a radius of 50 and an outer radius of 100.
    const float radius = VectorLength(helper.aimPoint - helper.position);
    auto sound = std::make_unique<kxAmbientSound>(*m_services);
    sound->position = helper.position;
    sound->radius = radius;
    sound->outerRadius = radius * 2.0f;
    sound->Setup(soundName);
    m_ambientSounds.push_back(sound.get());
    Adopt(std::move(sound));
}

// Gives a drop point without a label the name of what its probe touches. It needs the static
// objects and the geometry in place, so it runs at the end of the last step.
void kxWorldScene::NameDropPoints()
{
    if (!m_geometry)
        return;
    kxDropPointRay probe(&m_staticObjects);
    for (MissionHelper& helper : m_helpers)
    {
        if (!helper.name.Upper().StartsWith(kxString("DROPPOINT")))
            continue;
        const int blank = helper.name.FindChar(u' ');
        const kxString label = helper.name.MidToEnd(blank).Trim();
        // Text after the first blank is a label of its own, as in "DROPPOINT Dock", and such a
        // helper keeps its name.
        if (!label.IsEmpty())
            continue;
        // One probe serves all helpers, so the previous result is cleared first; otherwise a probe
        // that finds nothing would pass on the last name.
        probe.foundName.Clear();
        probe.sphere.SetPosition(helper.position);
        kxPhysicsWorld::Touches(&m_physics, &probe.sphere, m_geometry.get());
        helper.name = probe.foundName;
    }
}

float kxWorldScene::LoadMissionHelpers(int32_t&)
{
    if (!m_stream)
        return 1.0f;
    // Replaces the last four characters, so "Maps\World.KXW" becomes "Maps\World.KXV". The length
    // test keeps a path shorter than four characters from giving a negative length.
    const kxString visibilityPath = m_path.Mid(0, m_path.Length() >= 4 ? m_path.Length() - 4 : 0) + ".KXV";
    m_visibilityFileExists = FileExists(visibilityPath);
    // The number of kinds is needed before the helpers are read, because pedestrians are created
    // inside that loop.
    const int32_t hookerKinds = m_services->LoadPedestrianKinds();

    const int32_t count = m_stream->ReadInt32();
    if (!CountFits(count, kHelperBytes))
        return Invalid();
    m_helpers.resize(static_cast<size_t>(count));
    uint32_t hookerSeed = 0;
    for (MissionHelper& helper : m_helpers)
    {
        helper.name = m_stream->ReadString();
        helper.position = ReadVector(*m_stream);
        helper.aimPoint = ReadVector(*m_stream);
        // Tested before the rule is applied, so a helper cut off by the end of the file creates no
        // sound or pedestrian.
        if (m_stream->Failed())
            return Invalid();
        ApplyMissionHelperRule(helper, hookerSeed, hookerKinds);
    }

    // This is the last section. From here HasStream() is false after a good load too, so it does
    // not tell success from failure.
    m_stream.reset();
    m_physics.CleanSpace();

    // The unit box is passed as it is set at this moment; a later SetUnitBox does not change the
    // pointer handed over here.
    m_visibility->SetCompileContext({m_video, this, m_geometry.get(), &m_graphs.traffic, m_unitBox});
    // The compile considers these whether or not the file gives the lists (VISCOMPILE in a game
    // that read the file computes what the data tool computes without it).
    for (kxWorldObject& object : m_staticObjects)
        m_visibility->AddWorldEntity(&object);
    // The visibility set is given addresses of the static and dynamic objects, so those containers
    // must not grow or shrink until ClearWorld has reset the set.
    for (auto& object : m_dynamicObjects)
        m_visibility->AddWorldEntity(object.get());
    const int32_t trafficNodes = static_cast<int32_t>(m_graphs.traffic.size());
    // The file is read only if it exists, and the traffic node count goes with it so that the
    // reader can compare it with this world. A file that is refused takes the same path as a
    // missing one.
    if (m_visibilityFileExists && m_visibility->Read(visibilityPath, trafficNodes))
    {
        m_visibility->SetBounds(m_bounds);
        kxLog::Print("Visibility: %s read, %d x %d blocks", visibilityPath, m_visibility->GetGridX(),
                     m_visibility->GetGridZ());
    }
    else
    {
        kxLog::Print("Visibility: no usable %s, every world object is tested each frame", visibilityPath);
        // No usable file: every world object (and standing pedestrian) is tested each frame,
        // over an empty grid.
        for (kxEntity* entity : m_visibility->GetWorldEntities())
            m_visibility->AddOccluder(entity);
        m_visibility->SetupGrid(m_bounds);
    }
    NameDropPoints();
    return 1.0f;
}

kxLightEffects* kxWorldScene::GetLightEffects()
{
    return m_services->GetLightEffects();
}
