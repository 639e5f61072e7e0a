/*
 * Divides the world into a grid of blocks, each listing the entities and traffic nodes that can be
 * seen from it, and uses the camera's block to decide what to draw. The block lists come either
 * from Compile, which renders from the corners of each block and collects occlusion query results,
 * or from Read, which loads them from a file. GatherVisible sorts the answers of the block's
 * entities, the tested ones and the occluders into lists, and RenderVisible then draws those
 * lists. Entities that leave are only noted at first; Settle takes them out before the lists are
 * used again. The bounds and the smallest entity id must be known before a compile or a read can
 * give useful blocks.
 */
#include "world/VisibilitySet.h"

#include "engine/ConsoleCommand.h"
#include "engine/MLP.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/PathResolver.h"
#include "engine/files/Stream.h"
#include "engine/math/BoxCorners.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/ShaderParams.h"
#include "world/NodeGraphs.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace
{
// With the half height below, each block reaches from y = -5 to y = 155; the grid divides only x
// and z.
constexpr float kBlockCentreY = 75.0f;
constexpr float kBlockHalfHeight = 80.0f;
// CompileBlock sleeps a millisecond between runs, so a block waits at least 99 ms before its open
// queries are given up.
constexpr int32_t kPollRuns = 100;

bool Contains(const std::vector<kxEntity*>& list, const kxEntity* entity)
{
    return std::find(list.begin(), list.end(), entity) != list.end();
}

void Erase(std::vector<kxEntity*>& list, const kxEntity* entity)
{
    // Removes every occurrence and keeps the order of the rest; an entity that is not listed
    // changes nothing.
    list.erase(std::remove(list.begin(), list.end(), entity), list.end());
}

bool Finite(const kxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

kxBox ReadBox(kxStream& stream)
{
    // Centre first, then half extents: the order WriteBox stores them in.
    kxBox box;
    box.centre = ReadVector(stream);
    box.halfExtents = ReadVector(stream);
    return box;
}

void WriteBox(kxWriteStream& stream, const kxBox& box)
{
    WriteVector(stream, box.centre);
    WriteVector(stream, box.halfExtents);
}

// The fixed start of a ".KXV" file after "KX2": the version, then from version 1 on the grid
// (split count and bounds), from version 2 on the id base the ids were stored against, then the
// number of blocks.
struct VisFileHeader
{
    int32_t version = 0;
    int32_t splitCount = 0;
    kxBox bounds;
    int32_t idBase = 0;
    int32_t blockCount = 0;
};

// Reads a ".KXV" file in its stored order, for the set's own read and for a look at what a file
// lists alike: the header, then per block its box and entity ids, then (version 3 on) its
// traffic-node indices. Every count read from the file is checked against the bytes left before
// it sizes anything; a count that does not fit marks the stream failed ("contains errors").
class VisFileReader
{
public:
    // A block holds at least its box and its entity count.
    static constexpr int64_t kMinBlockBytes = 28;

    explicit VisFileReader(const kxString& name) : m_stream(OpenStream(name))
    {
        // The size is checked before the magic is read, and a missing stream ends the test early.
        // When this comes out false m_stream may be null, so the other methods may be called only
        // after Opened() has answered true.
        m_opened = m_stream && m_stream->GetSize() >= 10 && ReadKX2Magic(*m_stream);
    }

    // The file exists, holds at least 10 bytes and starts with "KX2".
    bool Opened() const { return m_opened; }
    bool Failed() const { return m_stream->Failed(); }

    // Fills header. Null when it is whole and the rest of the file can hold its number of
    // blocks; else what is wrong: "truncated" (what was missing reads as 0) or "block count".
    const char* ReadHeader()
    {
        header.version = m_stream->ReadInt32();
        if (header.version >= 1)
        {
            // A version 0 file goes straight from its version to the block count, so none of these
            // fields may be read for it.
            header.splitCount = m_stream->ReadInt32();
            header.bounds = ReadBox(*m_stream);
            if (header.version >= 2)
                header.idBase = m_stream->ReadInt32();
        }
        header.blockCount = m_stream->ReadInt32();
        // Has to come before the count check: a header that was cut off reads a block count of 0,
        // which would look like an empty grid instead of damage.
        if (m_stream->Failed())
            return "truncated";
        // With 28 bytes as the least a block can take, 280 bytes left in the file allow at most 10
        // blocks. This bounds the allocation Read makes from the count.
        return m_stream->CheckCount(header.blockCount, kMinBlockBytes) ? nullptr : "block count";
    }

    // The next block's box and stored entity ids; false when its count does not fit the file.
    bool ReadEntityIds(kxBox& box, std::vector<int32_t>& ids)
    {
        box = ReadBox(*m_stream);
        return ReadIndexList(ids);
    }

    // The block's traffic-node indices (none before version 3); false when their count does
    // not fit the file.
    bool ReadNodes(std::vector<int32_t>& nodes)
    {
        // The caller reuses one vector for several blocks; without the clear an older file would
        // hand on whatever the vector held before.
        nodes.clear();
        return header.version < 3 || ReadIndexList(nodes);
    }

    VisFileHeader header;

private:
    // A count and that many 32-bit values; false when the count does not fit what is left.
    bool ReadIndexList(std::vector<int32_t>& values)
    {
        const int32_t count = m_stream->ReadInt32();
        // Four bytes per value, checked before the resize so that a damaged count cannot ask for a
        // huge allocation.
        if (!m_stream->CheckCount(count, 4))
            return false;
        values.resize(static_cast<size_t>(count));
        return m_stream->ReadInt32s(values.data(), count);
    }

    std::unique_ptr<kxStream> m_stream;
    bool m_opened = false;
};

// A console setting: sets its value from the argument.
template <typename T>
class SettingCommand : public kxConsoleCommand
{
public:
    // Keeps a bare pointer to the setting, which therefore has to outlive the command.
    SettingCommand(const char* name, T* value) : kxConsoleCommand(kxString(name)), m_value(value) {}
    void Execute(const kxString& argument) override
    {
        if constexpr (std::is_same_v<T, int32_t>)
            *m_value = argument.ToInt();
        else
            *m_value = argument.ToFloat();
    }

private:
    T* m_value;
};

class CompileCommand : public kxConsoleCommand
{
public:
    explicit CompileCommand(kxVisibilitySet* set) : kxConsoleCommand(kxString("VISCOMPILE")), m_set(set) {}
    void Execute(const kxString&) override
    {
        // The compile context the world scene handed over; the set keeps it.
        m_set->Compile(m_context ? *m_context : VisCompileContext{});
        // The order matters: writing with merge widens the block lists in memory, so the unmerged
        // file has to be written first. Afterwards the set goes on with the merged lists.
        for (const auto& [name, merge] :
             {std::pair{"Maps\\PreFuckWorld.KXV", false}, std::pair{"Maps\\World.KXV", true}})
            if (m_set->WriteCompiled(kxString(name), merge))
                kxLog::Print("Visibility compile: wrote %hs", name);
    }
    // Points at the set's own m_context once RegisterCommands has run.
    const VisCompileContext* m_context = nullptr;

private:
    kxVisibilitySet* m_set;
};
} // namespace

VisibilitySettings& GetVisibilitySettings()
{
    // One instance for the whole program, which the console commands write into directly. A new
    // split count takes effect at the next SetupGrid, the camera values at the next block
    // compiled.
    static VisibilitySettings settings;
    return settings;
}

struct kxVisibilitySet::Commands
{
    explicit Commands(kxVisibilitySet* set)
        : splitCount("SPLITCOUNT", &GetVisibilitySettings().splitCount),
          viewDistance("VIEWDISTANCE", &GetVisibilitySettings().viewDistance),
          fieldOfView("", &GetVisibilitySettings().fieldOfView),
          offsetScale("OFFSETSCALE", &GetVisibilitySettings().offsetScale), compile(set)
    {
    }
    ~Commands()
    {
        // The owner was given pointers to members of this struct, so they have to be taken back
        // before the members are destroyed. A command that has no owner is passed over.
        for (kxConsoleCommand* command : All())
            if (command->owner)
                command->owner->UnregisterCommand(command);
    }
    // Used for registering and unregistering alike; a command added to the struct must be added
    // here too.
    std::vector<kxConsoleCommand*> All() { return {&splitCount, &viewDistance, &fieldOfView, &offsetScale, &compile}; }

    SettingCommand<int32_t> splitCount;
    SettingCommand<float> viewDistance;
    SettingCommand<float> fieldOfView; // its name is empty
    SettingCommand<float> offsetScale;
    CompileCommand compile;
};

// --- Compile records ---

struct kxVisibilitySet::Candidate
{
    kxEntity* entity = nullptr;
    // In the entity's own space; transform takes it into the world.
    kxBox box;
    kxVector3 worldCentre;
    // Half the diagonal of the box, so half extents of 3, 4 and 12 give 13. Together with
    // worldCentre it makes the sphere for the cheap first tests.
    float radius = 0.0f;
    kxMatrix4 transform;
    // The share of the camera's far distance at which the entity still counts; Compile leaves out
    // entities with zero or less.
    float distanceFactor = 0.0f;
};

class kxVisibilitySet::Query : public kxOcclusionQuery
{
public:
    void OnResult(bool occluded) override
    {
        // An occluded result adds nothing to the block but still finishes the query.
        if (!occluded)
        {
            if (entity)
            {
                // Up to four cameras can see the same entity from one block. Taking it out before
                // adding it keeps it listed once.
                Erase(block->entities, entity);
                block->entities.push_back(entity);
            }
            else
                block->nodes.push_back(node);
        }
        if (video)
            video->RemoveOcclusionQuery(this);
        // CompileBlock polls until this is set on all its queries, so it is set for both outcomes.
        done = true;
    }

    // Points into m_blocks, so the queries have to be dropped before that vector is cleared or
    // resized.
    VisBlock* block = nullptr;
    kxEntity* entity = nullptr;
    int32_t node = -1;
    bool done = false;
};

// --- Listener ---

kxVisibilitySet::kxVisibilitySet(kxScene* gameScene) : m_gameScene(gameScene)
{
    // The same three types by which Offer sorts entities.
    m_typeIds = {kxOcclusionData_TypeId, kxVisTest_TypeId, kxRender_TypeId};
}

kxVisibilitySet::~kxVisibilitySet()
{
    // The device must not keep pointers to queries whose records are about to go.
    DropQueries();
}

void kxVisibilitySet::Offer(kxEntity* entity)
{
    // Entities that answer kxOcclusionData belong to the compiled lists and are not taken here. Of
    // the others, one that accepts kxVisTest is asked at each gather, even if it accepts kxRender
    // too; one that accepts only kxRender is drawn without being asked.
    if (!entity || entity->Accepts(kxOcclusionData_TypeId))
        return;
    // One that left may come back (a pooled walker), or a new one take a freed one's place.
    Settle();
    if (entity->Accepts(kxVisTest_TypeId))
        m_tested.push_back(entity);
    else if (entity->Accepts(kxRender_TypeId))
        m_alwaysDrawn.push_back(entity);
}

void kxVisibilitySet::WithdrawIfAccepted(kxEntity* entity)
{
    if (!entity || entity->Accepts(kxOcclusionData_TypeId))
        return;
    // Only noted, so an entity that leaves while a loop runs over the lists does not change them
    // under that loop.
    m_leaving.insert(entity);
}

bool kxVisibilitySet::Withdraw(kxEntity* entity)
{
    // An entity already noted as leaving counts as not held, so a second call answers false even
    // if the lists have not been settled yet. The pointer is only compared here, not followed.
    const bool held =
        m_leaving.count(entity) == 0 && (Contains(m_tested, entity) || Contains(m_alwaysDrawn, entity));
    m_leaving.insert(entity);
    return held;
}

// The last gather's lists are drawn again by a frame that gathers nothing new (a game screen
// drawn under the next screen after its game ended): an entity that left must leave them too.
void kxVisibilitySet::Settle()
{
    if (m_leaving.empty())
        return;
    const auto left = [this](const kxEntity* entity) { return m_leaving.count(entity) != 0; };
    // One pass over each list with a set lookup, however many entities left. The occluders, the
    // world entities and the block lists are not among them.
    for (std::vector<kxEntity*>* list : {&m_tested, &m_alwaysDrawn, &m_lists.toRender, &m_lists.drawnElsewhere})
        list->erase(std::remove_if(list->begin(), list->end(), left), list->end());
    // Without this an entity added again later would be taken out by the next call.
    m_leaving.clear();
}

const std::vector<kxEntity*>& kxVisibilitySet::GetTested()
{
    // Settling first means the caller does not meet an entity that has left. The reference is to
    // the live list and changes with it.
    Settle();
    return m_tested;
}

const std::vector<kxEntity*>& kxVisibilitySet::GetAlwaysDrawn()
{
    Settle();
    return m_alwaysDrawn;
}

const VisLists& kxVisibilitySet::GetLists()
{
    Settle();
    return m_lists;
}

void kxVisibilitySet::AddOccluder(kxEntity* entity)
{
    m_occluders.push_back(entity);
    // Tracks the smallest id seen, so ids 5003, 5001 and 5007 leave 5001. Read shifts the ids
    // stored in a file by the difference of the two bases, so the entities have to be added before
    // the file is read.
    if (entity->GetId() < m_idBase)
        m_idBase = entity->GetId();
}

void kxVisibilitySet::AddWorldEntity(kxEntity* entity)
{
    m_worldEntities.push_back(entity);
    if (entity->GetId() < m_idBase)
        m_idBase = entity->GetId();
}

void kxVisibilitySet::AddTested(kxEntity* entity)
{
    Settle();
    m_tested.push_back(entity);
}

void kxVisibilitySet::RemoveTested(kxEntity* entity)
{
    // Pending departures go first, so that this removal works on the current list.
    Settle();
    Erase(m_tested, entity);
}

void kxVisibilitySet::NoteMoved(kxEntity* entity)
{
    Settle();
    // Block lists describe where an entity stood, so one that moves joins the list that is asked
    // whatever block the camera is in. Occluders are asked at each gather anyway, and the check on
    // m_tested keeps a repeated call from adding a second entry.
    if (!Contains(m_tested, entity) && !Contains(m_occluders, entity))
        m_tested.push_back(entity);
}

void kxVisibilitySet::Reset()
{
    // Comes first because open queries hold pointers into m_blocks. The bounds and the split count
    // are kept.
    DropQueries();
    m_lists = VisLists{};
    m_blocks.clear();
    m_occluders.clear();
    m_worldEntities.clear();
    m_tested.clear();
    m_alwaysDrawn.clear();
    m_leaving.clear();
    m_nx = m_nz = 0;
    // A high start for the running minimum in AddOccluder and AddWorldEntity.
    m_idBase = 10000000;
}

// --- Grid ---

bool kxVisibilitySet::GridSize(int32_t split, const kxBox& bounds, int32_t& nx, int32_t& nz)
{
    // The shorter side gets split blocks and the longer side proportionally more, which keeps
    // blocks nearly square. Split 10 over half extents 3000 x 2000 gives 10 * 3000 / 2000 = 15 by
    // 10. On failure both counts stay 0.
    nx = nz = 0;
    const float hx = bounds.halfExtents.x, hz = bounds.halfExtents.z;
    // Written as !(hx > 0) so that a NaN extent is refused along with zero and negative ones.
    if (split < 1 || split > kMaxSplitCount || !Finite(bounds.centre) || !(hx > 0.0f) || !(hz > 0.0f) ||
        !std::isfinite(hx) || !std::isfinite(hz))
        return false;
    const float m = std::min(hx, hz);
    // Kept as double until the limits below have been checked: a very long, thin world could give
    // a value that does not fit an int32_t.
    const double x = std::trunc(static_cast<double>(static_cast<float>(split) * hx / m));
    const double z = std::trunc(static_cast<double>(static_cast<float>(split) * hz / m));
    if (x < 1.0 || z < 1.0 || x * z > static_cast<double>(kMaxBlocks))
        return false;
    nx = static_cast<int32_t>(x);
    nz = static_cast<int32_t>(z);
    return true;
}

bool kxVisibilitySet::SetupGrid(const kxBox& bounds)
{
    const int32_t split = GetVisibilitySettings().splitCount;
    m_bounds = bounds;
    m_splitCount = split;
    // Cleared before the grid is tried, so a refused grid leaves no blocks behind and both counts
    // at 0.
    m_blocks.clear();
    if (!GridSize(split, bounds, m_nx, m_nz))
    {
        kxLog::Print("kxVisibilitySet: no grid for split count %d over half extents %g x %g", split,
                     static_cast<double>(bounds.halfExtents.x), static_cast<double>(bounds.halfExtents.z));
        return false;
    }
    const kxVector3& c = bounds.centre;
    const kxVector3& h = bounds.halfExtents;
    // Half the size of a block: 3000 / 15 = 200, so blocks are 400 units wide.
    const float ex = h.x / static_cast<float>(m_nx), ez = h.z / static_cast<float>(m_nz);
    m_blocks.resize(static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz));
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_nz; ++j)
        {
            // Blocks run along z first, index i * nz + j. BlockAt and MergeNeighbours count the
            // same way, and files store blocks in this order.
            VisBlock& block = m_blocks[static_cast<size_t>(i) * static_cast<size_t>(m_nz) + static_cast<size_t>(j)];
            // Around centre 0 with half extent 3000 and ex = 200, the first block is centred at
            // -2800 and the last of 15 at 2800.
            block.box.centre = kxVector3(2.0f * static_cast<float>(i) * ex + c.x - h.x + ex, kBlockCentreY,
                                         2.0f * static_cast<float>(j) * ez + c.z - h.z + ez);
            block.box.halfExtents = kxVector3(ex, kBlockHalfHeight, ez);
        }
    return true;
}

void kxVisibilitySet::SetBounds(const kxBox& bounds)
{
    m_bounds = bounds;
    int32_t nx = 0, nz = 0;
    // The counts are taken over only if the new bounds divide into as many blocks as the set
    // holds. This is how blocks read from a version 0 file, which carries no bounds, get their
    // grid.
    if (GridSize(m_splitCount, bounds, nx, nz) &&
        static_cast<int64_t>(nx) * nz == static_cast<int64_t>(m_blocks.size()))
    {
        m_nx = nx;
        m_nz = nz;
    }
}

int32_t kxVisibilitySet::BlockAt(const kxVector3& p) const
{
    int32_t nx = 0, nz = 0;
    // The grid is worked out again from the split count and bounds, and a set whose block count
    // does not match gives no block at all, so the index below stays within m_blocks.
    if (!GridSize(m_splitCount, m_bounds, nx, nz) ||
        static_cast<int64_t>(nx) * nz != static_cast<int64_t>(m_blocks.size()))
        return -1;
    const kxVector3& c = m_bounds.centre;
    const kxVector3& h = m_bounds.halfExtents;
    // With centre 0, half extents 3000 x 2000 and 15 x 10 blocks, the point x = -2500, z = 100
    // gives 500 / 400 = 1.25 and 2100 / 400 = 5.25, so block 1 * 10 + 5 = 15. Height plays no
    // part.
    const float fx = (p.x - (c.x - h.x)) / (2.0f * h.x / static_cast<float>(nx));
    const float fz = (p.z - (c.z - h.z)) / (2.0f * h.z / static_cast<float>(nz));
    // Tested before the casts, since -0.5 would be cut to 0 and land in the first block. The
    // negated form turns NaN away as well.
    if (!(fx >= 0.0f && fx < static_cast<float>(nx) && fz >= 0.0f && fz < static_cast<float>(nz)))
        return -1;
    return static_cast<int32_t>(fx) * nz + static_cast<int32_t>(fz);
}

void kxVisibilitySet::GatherVisible(kxCamera* camera, int32_t value0, int32_t value1, VisLists* out)
{
    Settle();
    VisLists& lists = out ? *out : m_lists;
    lists.drawnElsewhere.clear();
    lists.toRender.clear();
    // The entity writes its answer into the record it is sent, which is then returned to the
    // caller.
    const auto ask = [&](kxEntity* entity) {
        kxVisTestData test;
        test.camera = camera;
        test.values[0] = value0;
        test.values[1] = value1;
        entity->HandleMessage(kxVisTest_TypeId, &test, sizeof(test), 0);
        return test;
    };

    // Without a camera, or with one outside the grid, no block is consulted; the tested entities
    // and the occluders are still asked.
    const int32_t b = camera ? BlockAt(camera->GetPosition()) : -1;
    if (b >= 0)
        for (kxEntity* entity : m_blocks[static_cast<size_t>(b)].entities)
        {
            // Read leaves a null entry for each stored id the scene does not know.
            if (!entity)
                continue;
            const kxVisTestData test = ask(entity);
            if (test.inView == 1)
                (test.wantsRender == 1 ? lists.toRender : lists.drawnElsewhere).push_back(entity);
        }
    for (kxEntity* entity : m_tested)
    {
        const kxVisTestData test = ask(entity);
        // Unlike block entities and occluders, a tested entity that is in view but does not want
        // rendering goes into neither list.
        if (test.inView == 1 && test.wantsRender == 1)
            lists.toRender.push_back(entity);
    }
    for (kxEntity* entity : m_occluders)
    {
        const kxVisTestData test = ask(entity);
        if (test.inView)
            (test.wantsRender ? lists.toRender : lists.drawnElsewhere).push_back(entity);
    }
}

void kxVisibilitySet::RenderVisible(kxRenderPass& pass, VisLists* lists)
{
    Settle();
    // Draws what the last GatherVisible put into the list. Settle cleans the set's own lists but
    // not one passed in, so a caller with its own has to gather it afresh once entities have left.
    const std::vector<kxEntity*>& toRender = lists ? lists->toRender : m_lists.toRender;
    for (kxEntity* entity : toRender)
    {
        if (!entity)
        {
            kxLog::Print("Invalid entity in scene");
            continue;
        }
        entity->HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
    }
    // These depend on no camera or gather and are drawn in each pass, after the gathered ones.
    for (kxEntity* entity : m_alwaysDrawn)
        entity->HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
}

void kxVisibilitySet::DrawBlocks(kxVideo* video, const kxCamera& camera)
{
    const VideoColour white{1.0f, 1.0f, 1.0f, 1.0f};
    const VideoColour red{1.0f, 0.0f, 0.0f, 1.0f};
    for (const VisBlock& block : m_blocks)
    {
        if (!camera.GetFrustum().TestBox(block.box))
            continue;
        kxVector3 corners[8];
        int32_t edges[24];
        GetBoxCorners(block.box.centre, block.box.halfExtents, corners, edges);
        // Red marks a block with no entries at all; null entries left by Read still count as
        // entries.
        const VideoColour& colour = block.entities.empty() ? red : white;
        // The 24 indices are pairs of corners, one pair for each of the 12 edges of the box.
        for (int32_t k = 0; k < 24; k += 2)
            video->DrawLine(corners[edges[k]], corners[edges[k + 1]], colour);
    }
}

// --- Files ---

bool kxVisibilitySet::Read(const kxString& name, int32_t trafficNodeCount)
{
    VisFileReader file(name);
    if (!file.Opened())
        return false;
    // Any refusal after the file was opened empties the blocks, so lookups find none; a file that
    // cannot be opened leaves the old blocks in place.
    const auto refuse = [&](const char* why) {
        kxLog::Print("%s contains errors (%hs)", name, why);
        m_blocks.clear();
        return false;
    };

    // The result is held back until the version has been dealt with, so a damaged version 0 file
    // is still reported as obsolete first.
    const char* damage = file.ReadHeader();
    const VisFileHeader& header = file.header;
    int32_t split = m_splitCount;
    kxBox bounds = m_bounds;
    int32_t offset = 0;
    if (header.version >= 1)
    {
        split = header.splitCount;
        bounds = header.bounds;
        if (header.version >= 2)
        {
            // The shift between the stored ids and the scene's must be an id difference itself.
            const int64_t shift = static_cast<int64_t>(m_idBase) - header.idBase;
            if (shift < INT32_MIN || shift > INT32_MAX)
                return refuse("id base");
            offset = static_cast<int32_t>(shift);
        }
    }
    else
    {
        // No grid of its own: the blocks lie on the grid of the split count the set has (the
        // setting's, in a set that has none yet) over the bounds the world gives it.
        kxLog::Print("%s is obsolete", name);
        if (split < 1)
            split = GetVisibilitySettings().splitCount;
    }
    if (damage != nullptr)
        return refuse(damage);

    int32_t nx = 0, nz = 0;
    const int32_t count = header.blockCount;
    if (header.version >= 1)
    {
        if (!GridSize(split, bounds, nx, nz))
            return refuse("grid");
        // BlockAt finds blocks by their place in the grid, so a count that differs from nx * nz
        // would make the indices meaningless.
        if (static_cast<int64_t>(count) != static_cast<int64_t>(nx) * nz)
            return refuse("block count");
    }
    else
    {
        if (count > kMaxBlocks)
            return refuse("block count");
        // Looked up only once the bounds make a grid of as many blocks (see BlockAt).
        if (!GridSize(split, bounds, nx, nz) || static_cast<int64_t>(count) != static_cast<int64_t>(nx) * nz)
            nx = nz = 0;
    }

    std::vector<VisBlock> blocks(static_cast<size_t>(count));
    std::vector<int32_t> ids;
    for (VisBlock& block : blocks)
    {
        if (!file.ReadEntityIds(block.box, ids))
            return refuse("entity count");
        block.entities.reserve(ids.size());
        for (int32_t id : ids)
        {
            const int64_t shifted = static_cast<int64_t>(id) + offset;
            kxEntity* entity = nullptr;
            // An id that lands on 0 or outside 32 bits after the shift is not looked up and
            // becomes a null entry.
            if (shifted != 0 && shifted >= INT32_MIN && shifted <= INT32_MAX && m_gameScene)
                entity = m_gameScene->Find(static_cast<int32_t>(shifted));
            block.entities.push_back(entity);
        }
        if (!file.ReadNodes(block.nodes))
            return refuse("node count");
        // The indices are checked here against the size of the traffic graph, so users of the
        // block can index that graph with them.
        for (int32_t node : block.nodes)
            if (node < 0 || node >= trafficNodeCount)
                return refuse("node index");
        // Values missing at the end of a file read as 0 and could pass for real ones, so the
        // stream is checked after each block.
        if (file.Failed())
            return refuse("truncated");
    }
    // The set changes only here, once the whole file has been accepted. Blocks, split count,
    // bounds and grid counts belong together and are replaced together.
    m_blocks = std::move(blocks);
    m_splitCount = split;
    m_bounds = bounds;
    m_nx = nx;
    m_nz = nz;
    return true;
}

void kxVisibilitySet::MergeNeighbours()
{
    // Blocks whose grid is not known have no neighbours to speak of; the indices below would point
    // at the wrong ones.
    if (static_cast<int64_t>(m_nx) * m_nz != static_cast<int64_t>(m_blocks.size()))
        return;
    // Neighbours are read from the copy. Reading the lists being changed would pass an entity on
    // from block to block across the whole grid instead of one step.
    const std::vector<VisBlock> copy = m_blocks;
    const auto at = [&](int32_t i, int32_t j) { return static_cast<size_t>(i) * m_nz + static_cast<size_t>(j); };
    // Only inner blocks, which have all eight neighbours, are widened: 13 x 8 = 104 blocks of a 15
    // x 10 grid. Those on the rim keep their own lists, and traffic nodes are not merged.
    for (int32_t i = 1; i <= m_nx - 2; ++i)
        for (int32_t j = 1; j <= m_nz - 2; ++j)
        {
            std::vector<kxEntity*>& live = m_blocks[at(i, j)].entities;
            for (int32_t di = -1; di <= 1; ++di)
                for (int32_t dj = -1; dj <= 1; ++dj)
                {
                    if (di == 0 && dj == 0)
                        continue;
                    for (kxEntity* entity : copy[at(i + di, j + dj)].entities)
                        if (!Contains(live, entity))
                            live.push_back(entity);
                }
        }
}

bool kxVisibilitySet::Write(const kxString& name, bool merge)
{
    if (merge)
        MergeNeighbours();
    // A data folder without the file's folder ("Maps" lives in the archive) gets it made.
    const std::string hostPath = kxPathResolver(GetDataRoot()).ResolveForWrite(name.ToUtf8());
    if (!hostPath.empty())
    {
        // An error here is not reported on its own; if the folder is still missing, opening the
        // stream below fails and is logged.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), error);
    }
    kxFileWriteStream stream(name);
    if (!stream.IsOpen())
    {
        kxLog::Print("kxVisibilitySet: cannot write %s", name);
        return false;
    }
    // The order of everything from here on has to match VisFileReader, including the version
    // number, which tells it which fields to expect.
    WriteKX2Magic(stream);
    stream.WriteInt32(3);
    stream.WriteInt32(m_splitCount);
    WriteBox(stream, m_bounds);
    // Stored so that Read can shift the ids if the scene numbers its entities from another base.
    stream.WriteInt32(m_idBase);
    stream.WriteInt32(static_cast<int32_t>(m_blocks.size()));
    for (const VisBlock& block : m_blocks)
    {
        WriteBox(stream, block.box);
        // Ids the scene did not hold stay out: an id of 0 would stand for nothing either.
        int32_t count = 0;
        // The count goes ahead of the ids, so it has to leave out exactly the null entries that
        // the loop below skips.
        for (const kxEntity* entity : block.entities)
            count += entity ? 1 : 0;
        stream.WriteInt32(count);
        for (const kxEntity* entity : block.entities)
            if (entity)
                stream.WriteInt32(entity->GetId());
        stream.WriteInt32(static_cast<int32_t>(block.nodes.size()));
        for (int32_t node : block.nodes)
            stream.WriteInt32(node);
    }
    // Success is reported only after closing, so a failure that shows up there is not taken for a
    // written file.
    if (!stream.Close())
    {
        kxLog::Print("kxVisibilitySet: cannot write %s", name);
        return false;
    }
    return true;
}

bool kxVisibilitySet::ListsAnyEntity() const
{
    // Null entries do not count: blocks filled only with ids the scene did not know list nothing.
    return std::any_of(m_blocks.begin(), m_blocks.end(), [](const VisBlock& block) {
        return std::any_of(block.entities.begin(), block.entities.end(), [](const kxEntity* e) { return e; });
    });
}

bool kxVisibilitySet::FileListsEntities(const kxString& name)
{
    VisFileReader file(name);
    // A file that is missing or damaged before its first entity counts as listing none, so
    // WriteCompiled may replace it.
    if (!file.Opened() || file.ReadHeader() != nullptr)
        return false;
    kxBox box;
    std::vector<int32_t> ids, nodes;
    for (int32_t b = 0; b < file.header.blockCount; ++b)
    {
        if (!file.ReadEntityIds(box, ids) || file.Failed())
            return false;
        if (!ids.empty())
            return true;
        // The nodes themselves are not wanted, but they lie between this block and the next and
        // have to be read past.
        if (!file.ReadNodes(nodes) || file.Failed())
            return false;
    }
    return false;
}

bool kxVisibilitySet::WriteCompiled(const kxString& name, bool merge)
{
    // A compile that found nothing, for example in a world without geometry, must not overwrite a
    // useful file. Traffic nodes alone do not count as a result here.
    if (!ListsAnyEntity() && FileListsEntities(name))
    {
        kxLog::Print("Visibility compile: no block lists an entity; %s, which lists some, is left as it was", name);
        return false;
    }
    return Write(name, merge);
}

// --- Compile ---

void kxVisibilitySet::DropQueries()
{
    // A query still held by a device is taken off it before its record is freed by the clear
    // below.
    for (auto& query : m_queries)
        if (query->video)
            query->video->RemoveOcclusionQuery(query.get());
    m_queries.clear();
}

void kxVisibilitySet::Compile(const VisCompileContext& context)
{
    // When the console command calls, context is m_context itself and this assigns it to itself.
    // CompileBlock and the passes read the member, so it has to be set before they run.
    m_context = context;
    kxVideo* video = context.video;
    // The grid is built afresh from the current split count and the bounds the set already has,
    // which discards the earlier blocks.
    if (!video || !SetupGrid(m_bounds))
        return;

    TextureDesc desc;
    desc.format = 1;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = 512;
    desc.levels = 1;
    desc.renderTarget = true;
    std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    std::unique_ptr<kxDepthStencil> depth(video->CreateDepthStencil({512, 512}, 10, false, target.get()));
    // The compile draws into its own 512 x 512 surfaces. They are owned by this function and have
    // to be popped again before it returns and frees them.
    video->PushRenderTarget(target.get());
    video->PushDepthStencil(depth.get());
    // Remembered here because the line below replaces it; it is put back once the last block is
    // done.
    const ViewRect viewport = video->GetViewport();
    video->SetViewport(context.params, ViewRect{0.0f, 0.0f, 512.0f, 512.0f}, 0.0f, 1.0f);

    // The occluders, then the world's entities that are not among them (all of them, when the
    // lists came from a file and nothing is an occluder).
    std::vector<kxEntity*> entities = m_occluders;
    const std::unordered_set<const kxEntity*> occluders(m_occluders.begin(), m_occluders.end());
    for (kxEntity* entity : m_worldEntities)
        if (!occluders.count(entity))
            entities.push_back(entity);
    std::vector<Candidate> candidates;
    for (kxEntity* entity : entities)
    {
        kxOcclusionDataRecord record;
        // An entity that does not answer the message, or whose factor is not positive, is no
        // candidate and can appear in no block.
        if (!entity->HandleMessage(kxOcclusionData_TypeId, &record, sizeof(record), 0) || record.distanceFactor <= 0.0f)
            continue;
        Candidate candidate;
        candidate.entity = entity;
        candidate.box = {record.centre, record.halfExtents};
        // The box centre need not be the entity's origin, so it is carried into the world
        // separately.
        candidate.worldCentre = record.centre.Transform(record.transform);
        candidate.radius = VectorLength(record.halfExtents);
        candidate.transform = record.transform;
        candidate.distanceFactor = record.distanceFactor;
        candidates.push_back(candidate);
    }

    // One line as it starts, one per tenth of the blocks and a summary: the blocks' own lines
    // are verbose (there are thousands of them).
    const auto start = std::chrono::steady_clock::now();
    const int32_t count = static_cast<int32_t>(m_blocks.size());
    m_summary = VisCompileSummary{};
    m_summary.blocks = count;
    kxLog::Print("Visibility compile: %d x %d blocks (split count %d), %d candidates, %d traffic nodes", m_nx, m_nz,
                 m_splitCount, static_cast<int32_t>(candidates.size()),
                 context.trafficNodes ? static_cast<int32_t>(context.trafficNodes->size()) : 0);
    for (int32_t b = 0; b < count; ++b)
    {
        CompileBlock(b, candidates);
        // Prints when the tenth changes. With 150 blocks, b = 14 gives 150 / 150 = 1 against 140 /
        // 150 = 0, so lines appear after 15, 30 and so on; the last is left to the summary.
        if ((b + 1) * 10 / count != b * 10 / count && b + 1 < count)
            kxLog::Print("Visibility compile: %d / %d blocks", b + 1, count);
    }
    m_summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kxLog::Print("Visibility compile: %d blocks in %.1f s; %d without world geometry, %d with missed queries; "
                 "%d entities seen through queries, %d traffic nodes listed",
                 count, m_summary.seconds, m_summary.ignoredBlocks, m_summary.missedBlocks, m_summary.entitiesSeen,
                 m_summary.nodesListed);

    DropQueries();
    video->SetViewport(context.params, viewport, 0.0f, 1.0f);
    video->PopDepthStencil();
    video->PopRenderTarget();
}

void kxVisibilitySet::CompileBlock(int32_t b, const std::vector<Candidate>& candidates)
{
    VisBlock& block = m_blocks[static_cast<size_t>(b)];
    block.entities.clear();
    block.nodes.clear();
    const kxVector3 e = block.box.halfExtents;

    // Reaches 10080 units up and down from the block's centre, so world geometry far above or
    // below the block still counts.
    kxPhysicsBox blockProbe(kxVector3(e.x, kBlockHalfHeight + 10000.0f, e.z));
    blockProbe.SetPosition(block.box.centre);
    // Without world geometry in the context each block is ignored and ends up with empty lists.
    if (!m_context.worldGeometry || !kxPhysicsWorld::Touches(nullptr, &blockProbe, m_context.worldGeometry))
    {
        kxLog::Verbose("Ignoring block");
        ++m_summary.ignoredBlocks;
        return;
    }

    kxPhysicsBox blockBox(e);
    blockBox.SetPosition(block.box.centre);
    const kxSphere blockSphere{block.box.centre, VectorLength(e)};
    // Holds pointers into candidates, which therefore must not change until the four cameras have
    // drawn.
    std::vector<Candidate*> outside;
    for (const Candidate& candidate : candidates)
    {
        // The sphere test is cheap and rules out most far candidates; only those that pass get the
        // exact box test.
        bool inside = SpheresOverlap({candidate.worldCentre, candidate.radius}, blockSphere);
        if (inside)
        {
            kxPhysicsBox box(candidate.box.halfExtents);
            kxMatrix4 placed = candidate.transform;
            // The physics box is centred on its own origin, so the position in the transform is
            // replaced by the world centre of the entity's box.
            placed.SetRow(3, candidate.worldCentre);
            box.SetTransform(placed);
            inside = kxPhysicsWorld::Touches(nullptr, &box, &blockBox);
        }
        if (inside)
            block.entities.push_back(candidate.entity);
        else
            outside.push_back(const_cast<Candidate*>(&candidate));
    }

    // Counted before the cameras: results read while they draw already add to the list.
    const size_t inside = block.entities.size();
    DropQueries();
    const size_t nodeCount = m_context.trafficNodes ? m_context.trafficNodes->size() : 0;
    // Room for the most there can be: four cameras, each with one query per outside candidate and
    // per traffic node.
    m_queries.reserve(4 * (outside.size() + nodeCount));

    const VisibilitySettings& settings = GetVisibilitySettings();
    const kxVector3 offsets[4] = {{-e.x, 0, e.z}, {e.x, 0, e.z}, {e.x, 0, -e.z}, {-e.x, 0, -e.z}};
    for (int32_t d = 0; d < 4; ++d)
    {
        kxCamera camera;
        // Gives turns of -45, 45, 135 and 225 degrees, one for each corner in offsets.
        const float angle = 2.0f * kxPi * 0.25f * static_cast<float>(d) - kxPi / 4.0f;
        const kxQuaternion turn = QuaternionFromAxisAngle(kxVector3::AxisY, angle);
        camera.SetOrientation(kxQuaternion(-turn.x, -turn.y, -turn.z, turn.w));
        // An offset scale of 1 puts the camera at the block's corner and 0 at its centre. The
        // offsets have no height, so it always stands at the block's centre height.
        camera.SetPosition(block.box.centre + offsets[d] * settings.offsetScale);
        camera.SetNearPlane(1.0f);
        camera.SetFarPlane(settings.viewDistance);
        camera.SetViewport(kxRect{0, 0, 1, 1});
        camera.SetFieldOfView(kxPi / 180.0f * settings.fieldOfView);
        camera.Update();
        RenderSector(camera, b, outside);
    }

    bool complete = false;
    for (int32_t run = 1; run <= kPollRuns && !complete; ++run)
    {
        m_context.video->PollOcclusionQueries(true);
        // With no queries at all this is true on the first run, so an empty view does not wait.
        complete = std::all_of(m_queries.begin(), m_queries.end(), [](const auto& q) { return q->done; });
        if (complete)
            kxLog::Verbose("Occlusion completed after %d runs", run);
        else if (run == kPollRuns)
        {
            // Queries without a result add nothing, so this block's list may lack entities that
            // can be seen; the summary counts such blocks.
            kxLog::Print("Occlusion test missed!!");
            ++m_summary.missedBlocks;
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Unfinished queries leave the device before their records go.
    DropQueries();
    // Entities found inside the block are never queried, so the growth of the list since then is
    // what the queries added.
    m_summary.entitiesSeen += static_cast<int32_t>(block.entities.size() - inside);
    m_summary.nodesListed += static_cast<int32_t>(block.nodes.size());
    kxLog::Verbose("Block has %d visible entities", static_cast<int32_t>(block.entities.size()));
    kxLog::Verbose("Block has %d visible nodes", static_cast<int32_t>(block.nodes.size()));
}

void kxVisibilitySet::RenderSector(const kxCamera& camera, int32_t b, const std::vector<Candidate*>& outside)
{
    kxVideo* video = m_context.video;
    if (kxShaderParams* params = m_context.params)
    {
        // Kept in members, so the matrices handed over by pointer below outlast this call.
        m_view = TransposeMatrix(camera.GetView());
        m_projection = TransposeMatrix(camera.GetProjection());
        params->SetMatrix(params->GetShaderVariable(kxString("View"), 1, false), &m_view.m[0][0]);
        params->SetMatrix(params->GetShaderVariable(kxString("Proj"), 1, false), &m_projection.m[0][0]);
    }
    video->BeginScene();
    // Only depth decides whether something is hidden, so the colour is not cleared.
    video->Clear(kxClear_Depth | kxClear_Stencil, VideoColour{}, 1.0f, 0);
    // Pass 0 has to come first: it draws the candidates to fill the depth buffer that the queries
    // of pass 1 are tested against.
    OcclusionPass(camera, 0, b, outside);
    OcclusionPass(camera, 1, b, outside);
    video->EndScene();
    video->PollOcclusionQueries(false);
}

void kxVisibilitySet::OcclusionPass(const kxCamera& camera, int32_t pass, int32_t b,
                                    const std::vector<Candidate*>& outside)
{
    kxVideo* video = m_context.video;
    VisBlock* block = &m_blocks[static_cast<size_t>(b)];
    const kxVector3& eye = camera.GetPosition();
    kxOcclusionRenderPass render{const_cast<kxCamera*>(&camera), pass, 1 << pass, m_context.unitBox};
    const auto addQuery = [&](kxEntity* entity, int32_t node) {
        // Each query is allocated on its own, so the pointer given to the device stays valid when
        // the vector grows. The vector owns it; DropQueries ends both.
        m_queries.push_back(std::make_unique<Query>());
        Query* query = m_queries.back().get();
        query->block = block;
        query->entity = entity;
        query->node = node;
        video->AddOcclusionQuery(query);
        return query;
    };

    for (Candidate* candidate : outside)
    {
        // With radius 50, factor 0.5 and a far plane of 4000 the entity counts up to 50 + 2000 =
        // 2050 units from the camera.
        const float reach = candidate->radius + candidate->distanceFactor * camera.GetFarPlane();
        if (VectorLength(candidate->worldCentre - eye) > reach ||
            !camera.GetFrustum().TestBox(TransformAabb(candidate->box, candidate->transform)))
            continue;
        // The first pass only draws. In the second the same draw is bracketed by a query, which
        // measures whether any of it shows.
        if (pass == 0)
        {
            candidate->entity->HandleMessage(kxOcclusionRender_TypeId, &render, sizeof(render), 0);
            continue;
        }
        Query* query = addQuery(candidate->entity, -1);
        query->Begin();
        candidate->entity->HandleMessage(kxOcclusionRender_TypeId, &render, sizeof(render), 0);
        query->End();
    }
    if (pass != 1 || !m_context.trafficNodes)
        return;
    for (size_t i = 0; i < m_context.trafficNodes->size(); ++i)
    {
        const kxVector3& position = (*m_context.trafficNodes)[i].position;
        const float distanceSquared = VectorLengthSquared(position - eye);
        // Compared as squares, so the limits are 1000 and 4000 units, both exclusive. A node
        // nearer or farther gets no query from this camera.
        if (!(distanceSquared > 1000000.0f && distanceSquared < 16000000.0f))
            continue;
        Query* query = addQuery(nullptr, static_cast<int32_t>(i));
        query->Begin();
        if (m_context.unitBox)
        {
            kxMatrix4 transform;
            // Scaling comes before moving, so the node's position itself is not multiplied by 20.
            transform.Scale(20.0f, 20.0f, 20.0f);
            transform.Translate(position);
            m_context.unitBox->DrawAt(transform, 1, 0);
        }
        query->End();
    }
}

void kxVisibilitySet::RegisterCommands(kxMLP* owner)
{
    // Registers once; further calls, or one without an owner, change nothing.
    if (!owner || m_commands)
        return;
    m_commands = std::make_unique<Commands>(this);
    // A pointer to the member rather than a copy, so the command sees whatever context the set
    // holds when it is run.
    m_commands->compile.m_context = &m_context;
    for (kxConsoleCommand* command : m_commands->All())
        owner->RegisterCommand(command);
}
