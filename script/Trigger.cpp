#include "script/Trigger.h"

#include "engine/core/Log.h"
#include "engine/core/StackRoom.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{

void RegisterFiringTypes()
{
    static const bool registered = [] {
        RegisterTypeName(kxTriggerMessage_Type());
        RegisterTypeName(kxTriggerAlternateMessage_Type());
        RegisterTypeName(kxTriggerDelay_Type());
        return true;
    }();
    (void)registered;
}

// A client in a network game leaves the graph to the host unless the firing is forced.
bool FiringAllowedHere(uint8_t force)
{
    kxMissionHost& host = GetMissionHost();
    return force != 0 || host.GetNetServerScene() != nullptr || !host.HasNetClient();
}

// A graph read from a file may link back to itself (nodes in a ring) or fan out without end.
// What one outermost firing sets off is bounded, so the tick it runs in always ends: no node is
// triggered more than kMaxTriggersPerNode times, the nesting stops at the deepest a file nests,
// and the total is capped by the size of the graph. Whatever stops a firing says so once, with
// its cause. A ring is a legitimate loop where a node in it decides when to stop (a count node
// linked back to itself through pass-through nodes passes on as often as its count allows): a
// node is triggered again while its own triggering is still under way, as often as those limits
// let it. What the makers put into the game is counted for the firing as a whole: past
// kMaxCreationsPerFiring they are refused (FiringMayCreate), however the graph loops or fans out.
//
// A chain without a ring fires whole, however long: each node triggers the next from inside its
// own triggering, so a chain of links is a recursion as deep as it is long, and each level makes
// sure of its stack first (engine/core/StackRoom.h). Each level costs the same whatever its depth
// (the counts are kept by node id), so a chain fires in time in proportion to its length.
constexpr int kMaxFiringDepth = kxScriptMaxNesting;
constexpr int kMinFiringsPerChain = 10000;
constexpr int kFiringsPerNode = 2;
constexpr size_t kKeptNodeBuckets = 4096;

struct NodeFirings
{
    int triggers = 0; // how often the node was triggered in this chain
    int underWay = 0; // how many of its triggerings (or own firings) are running now
};

struct FiringChain
{
    int depth = 0;
    int firings = 0;
    int maxFirings = kMinFiringsPerChain;
    int creations = 0;
    bool reported = false;
    bool creationsReported = false;
    std::unordered_map<int32_t, NodeFirings> nodes;
};

FiringChain& Chain()
{
    static FiringChain chain;
    return chain;
}

class FiringScope
{
public:
    // ownerId: the node whose own list is fired (0 for a list of no node's).
    FiringScope(const kxScene* scene, int32_t ownerId)
    {
        FiringChain& chain = Chain();
        if (chain.depth++ == 0)
        {
            chain.firings = 0;
            // Each node of the graph may run a few times over without the firing counting as
            // endless: a chain runs each node once.
            const size_t nodes = scene != nullptr ? scene->GetEntities().size() : 0;
            chain.maxFirings = int(std::clamp<size_t>(nodes * kFiringsPerNode, kMinFiringsPerChain, size_t(INT_MAX)));
            chain.creations = 0;
            chain.reported = false;
            chain.creationsReported = false;
            // A map grown by a big firing is not kept: clearing it would cost its size every time.
            if (chain.nodes.bucket_count() > kKeptNodeBuckets)
                chain.nodes = {};
            else
                chain.nodes.clear();
        }
        if (ownerId != 0)
        {
            ++chain.nodes[ownerId].underWay;
            m_owner = ownerId;
        }
    }
    ~FiringScope()
    {
        FiringChain& chain = Chain();
        if (m_owner != 0)
            --chain.nodes[m_owner].underWay;
        --chain.depth;
    }
    FiringScope(const FiringScope&) = delete;
    FiringScope& operator=(const FiringScope&) = delete;

    // Counts one more node triggered; false when the node has been triggered enough, or the
    // chain has gone too deep or too far. A node reached while its own triggering runs closes a
    // ring, and the cause names that.
    static bool MayFire(int32_t nodeId)
    {
        FiringChain& chain = Chain();
        NodeFirings& node = chain.nodes[nodeId];
        const bool ring = node.underWay > 0;
        const char* cause = nullptr;
        if (node.triggers >= kMaxTriggersPerNode)
            cause = ring ? "kxTrigger: the triggers set off from one node link back to themselves: node %d, reached "
                           "again while its own triggering is under way, was triggered %d times, and is not "
                           "triggered again"
                         : "kxTrigger: the triggers set off from one node reach node %d along very many paths: it "
                           "was triggered %d times, and is not triggered again";
        else if (chain.depth > kMaxFiringDepth)
            cause = ring ? "kxTrigger: the triggers set off from one node link back to themselves deeper than any "
                           "mission file nests; stopped before node %d (%d levels)"
                         : "kxTrigger: the triggers set off from one node nest deeper than any mission file does; "
                           "stopped before node %d (%d levels)";
        else if (chain.firings >= chain.maxFirings)
            cause = ring ? "kxTrigger: the triggers set off from one node link back to themselves without end; "
                           "stopped before node %d after %d triggerings"
                         : "kxTrigger: the triggers set off from one node fan out without end; stopped before node "
                           "%d after %d triggerings";
        if (cause == nullptr)
        {
            ++chain.firings;
            ++node.triggers;
            return true;
        }
        if (!chain.reported)
        {
            const int amount = node.triggers >= kMaxTriggersPerNode ? node.triggers
                               : chain.depth > kMaxFiringDepth      ? chain.depth
                                                                    : chain.firings;
            kxLog::Warning(cause, nodeId, amount);
        }
        chain.reported = true;
        return false;
    }

    // Marks the node's triggering as under way while the object lives.
    class Triggering
    {
    public:
        explicit Triggering(int32_t nodeId) : m_node(nodeId) { ++Chain().nodes[nodeId].underWay; }
        ~Triggering() { --Chain().nodes[m_node].underWay; }
        Triggering(const Triggering&) = delete;
        Triggering& operator=(const Triggering&) = delete;

    private:
        int32_t m_node;
    };

private:
    int32_t m_owner = 0;
};

// One triggering of the node with the message, counted against the chain's limits, on a stack
// with room for it.
void TriggerCounted(kxEntity& node, int32_t nodeId, int32_t messageType, int32_t senderId)
{
    if (!FiringScope::MayFire(nodeId))
        return;
    const FiringScope::Triggering triggering(nodeId);
    int32_t sender = senderId;
    const auto trigger = [&] { node.HandleMessage(messageType, &sender, sizeof(sender), 0); };
    if (StackRoomLeft() >= kStackRoomNeeded)
        trigger();
    else
        CallWithStackRoom(trigger);
}

// The two passes. When owner is given, the list belongs to it: the loop checks before every
// entry that the owner is still the entity under its id, and answers false as soon as it is not
// (the list went with it). A node that closes a ring or is spent is skipped; the others in the
// list still run.
bool FireTwoPasses(kxScene* scene, int32_t messageType, int32_t senderId, const std::vector<int32_t>& links,
                   uint8_t force, const kxEntity* owner, int32_t ownerId)
{
    RegisterFiringTypes();
    if (!FiringAllowedHere(force))
        return true;

    const auto ownerAlive = [&] { return owner == nullptr || FindEntityInScene(scene, ownerId) == owner; };
    const FiringScope chain(scene, owner != nullptr ? ownerId : 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool delayedPass = pass == 1;
        for (size_t i = 0;; ++i)
        {
            if (!ownerAlive())
                return false;
            if (i >= links.size())
                break;
            const int32_t id = links[i];
            kxEntity* node = FindEntityInScene(scene, id);
            if (!node)
                continue;
            uint8_t probe = force;
            const bool delayed = node->HandleMessage(kxTriggerDelay_TypeId, &probe, 1, 0) != 0;
            if (delayed != delayedPass)
                continue;
            // The probe's handler may have removed it.
            node = FindEntityInScene(scene, id);
            if (!node)
                continue;
            TriggerCounted(*node, id, messageType, senderId);
        }
    }
    return ownerAlive();
}

} // namespace

void FireLinks(kxScene* scene, int32_t senderId, const std::vector<int32_t>& links, uint8_t force)
{
    FireTwoPasses(scene, kxTriggerMessage_TypeId, senderId, links, force, nullptr, 0);
}

void FireAlternateLinks(kxScene* scene, int32_t senderId, const std::vector<int32_t>& links, uint8_t force)
{
    FireTwoPasses(scene, kxTriggerAlternateMessage_TypeId, senderId, links, force, nullptr, 0);
}

void TriggerNodeCounted(kxScene* scene, int32_t chooserId, int32_t nodeId, int32_t senderId)
{
    RegisterFiringTypes();
    kxEntity* node = FindEntityInScene(scene, nodeId);
    if (!node)
        return;
    const FiringScope chain(scene, chooserId);
    TriggerCounted(*node, nodeId, kxTriggerMessage_TypeId, senderId);
}

bool FiringMayCreate(int32_t nodeId, const char* nodeName)
{
    FiringChain& chain = Chain();
    if (chain.depth == 0)
        return true;
    if (chain.creations < kMaxCreationsPerFiring)
    {
        ++chain.creations;
        return true;
    }
    if (!chain.creationsReported)
        kxLog::Warning("%hs: node %d makes nothing: one firing of the mission has made %d things already", nodeName,
                       nodeId, kMaxCreationsPerFiring);
    chain.creationsReported = true;
    return false;
}

int32_t CountEntitiesOfTypes(const kxScene& scene, std::initializer_list<int32_t> typeIds)
{
    int32_t count = 0;
    for (const auto& [id, entity] : scene.GetEntities())
        if (std::find(typeIds.begin(), typeIds.end(), entity->GetTypeId()) != typeIds.end())
            ++count;
    return count;
}

bool GameMayHoldMore(int32_t nodeId, const char* nodeName, const char* thing, const char* things, int32_t held,
                     int32_t limit, bool& reported)
{
    if (held < limit)
        return true;
    if (!reported)
        kxLog::Warning("%hs: node %d makes no %hs: the game holds %d %hs that missions made", nodeName, nodeId, thing,
                       held, things);
    reported = true;
    return false;
}

void ReplicateTrigger(int32_t nodeId, int32_t senderId)
{
    kxServerScene* server = GetMissionHost().GetNetServerScene();
    if (!server)
        return;
    RegisterFiringTypes();
    // The record travels little-endian.
    const uint32_t sender = static_cast<uint32_t>(senderId);
    const uint8_t payload[4] = {uint8_t(sender), uint8_t(sender >> 8), uint8_t(sender >> 16), uint8_t(sender >> 24)};
    server->SendFrame(nodeId, kxTriggerMessage_TypeId, payload, sizeof(payload), 0);
}

int32_t GetTriggerTargets(kxScene* scene, int32_t nodeId, std::vector<int32_t>& targets, int32_t flag)
{
    kxEntity* node = FindEntityInScene(scene, nodeId);
    if (!node)
        return 0;
    static const bool registered = (RegisterTypeName(kxGetTriggerTarget_Type()), true);
    (void)registered;
    return node->HandleMessage(kxGetTriggerTarget_TypeId, &targets, sizeof(targets), flag);
}

void RegisterTriggerNetMessages()
{
    // The replicated firing: the host tells its clients that a node was triggered.
    RegisterNetMessage(kxTriggerMessage_TypeId, 4, KX_NET_FROM_HOST);
}

// --- kxTrigger ---

void kxTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerDestroy>(kxTriggerDestroy_Type());
    map.On<&ThisClass::Enable>(kxTriggerEnable_Type());
    map.On<&ThisClass::Disable>(kxTriggerDisable_Type());
    map.On<&ThisClass::IsEnabled>(kxTriggerEnabled_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxTrigger::SetNodeBox(const uint8_t (&box)[kNodeBoxSize])
{
    std::memcpy(m_nodeBox, box, sizeof(m_nodeBox));
}

void kxTrigger::Save(kxSerializeSave& writer)
{
    writer.GetStream().Write(m_nodeBox, kNodeBoxSize);
    writer.WriteRefList(m_links);
}

void kxTrigger::Load(kxSerializeLoad& reader)
{
    reader.GetStream().ReadBytes(m_nodeBox, kNodeBoxSize);
    reader.ReadRefList(m_links);
}

bool kxTrigger::FireAs(int32_t messageType, int32_t senderId, const std::vector<int32_t>& links, uint8_t force)
{
    // Outside a scene there is nothing to fire, and nothing can take the node away.
    if (!GetScene())
        return true;
    return FireTwoPasses(GetScene(), messageType, senderId, links, force, this, GetId());
}

bool kxTrigger::FireOwnLinks(uint8_t force)
{
    return FireAs(kxTriggerMessage_TypeId, GetId(), m_links, force);
}

bool kxTrigger::PassOnLinks(int32_t senderId, uint8_t force)
{
    return FireAs(kxTriggerMessage_TypeId, senderId, m_links, force);
}

bool kxTrigger::FireLinkList(const std::vector<int32_t>& links, uint8_t force)
{
    return FireAs(kxTriggerMessage_TypeId, GetId(), links, force);
}

bool kxTrigger::FireAlternateLinkList(const std::vector<int32_t>& links, uint8_t force)
{
    return FireAs(kxTriggerAlternateMessage_TypeId, GetId(), links, force);
}
