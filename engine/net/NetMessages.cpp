/*
 * Keeps a table of which message types a peer may send and judges received frames against it,
 * tracks whether a handler refused the frame being delivered, and converts LAN beacons between
 * record and datagram. A rule is tested when it is registered, so that CheckPeerFrame can later
 * read keys and ids at the rule's offsets without testing them again. The table has its own lock;
 * the refusal state has none and relies on deliveries running one at a time, Begin before the
 * handler and End after it.
 */
#include "engine/net/NetMessages.h"

#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "engine/net/NetFrame.h"
#include "engine/net/WireInt.h"
#include "engine/platform/Socket.h"

#include <cstring>
#include <unordered_map>

namespace
{
struct Registry
{
    kxLock lock;
    std::unordered_map<int32_t, kxNetMessageRule> rules;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry; // never destroyed: registrations may come from static objects
    return *registry;
}

bool OffsetFits(int32_t offset, int32_t minSize)
{
    // The int32 must lie inside the smallest payload the rule admits: with a minSize of 8 the last
    // valid offset is 4, and with a minSize below 4 no offset fits.
    return offset >= 0 && offset <= minSize - 4;
}
} // namespace

void RegisterNetMessage(const kxNetMessageRule& rule)
{
    // CheckPeerFrame reads at these offsets after testing nothing but the length, so a rule that
    // breaks one of these conditions must not get into the table.
    bool sound = rule.minSize >= 0 && rule.maxSize >= rule.minSize && rule.maxSize <= kxNetMaxPayloadSize &&
                 (rule.senders & KX_NET_FROM_ANY) != 0 &&
                 (rule.senderKeyOffset == -1 || OffsetFits(rule.senderKeyOffset, rule.minSize));
    for (int32_t offset : rule.newIdOffsets)
        sound = sound && OffsetFits(offset, rule.minSize);
    if (!sound)
    {
        kxLog::Warning("Network message %d: rule refused (sizes %d to %d)", rule.typeId, rule.minSize, rule.maxSize);
        return;
    }
    Registry& registry = GetRegistry();
    kxLockGuard guard(registry.lock);
    registry.rules[rule.typeId] = rule;
}

void RegisterNetMessage(int32_t typeId, int32_t size, uint8_t senders, int32_t senderKeyOffset)
{
    kxNetMessageRule rule;
    rule.typeId = typeId;
    rule.minSize = size;
    rule.maxSize = size;
    rule.senders = senders;
    rule.senderKeyOffset = senderKeyOffset;
    RegisterNetMessage(rule);
}

void UnregisterNetMessage(int32_t typeId)
{
    Registry& registry = GetRegistry();
    kxLockGuard guard(registry.lock);
    registry.rules.erase(typeId);
}

bool IsNetMessageRegistered(int32_t typeId)
{
    Registry& registry = GetRegistry();
    kxLockGuard guard(registry.lock);
    return registry.rules.count(typeId) != 0;
}

namespace
{
// The refusal of the delivery running now (deliveries never nest: main thread, one frame at a
// time), and the last one given, which DescribeNetVerdict reports.
bool g_delivering = false;
const char* g_refusal = nullptr;
} // namespace

void RefusePeerFrame(const char* reason)
{
    // The pointer is stored, not the text, and it is read again after the handler has returned, so
    // the reason must outlive the delivery. A second refusal in the same delivery replaces the
    // first.
    if (g_delivering)
        g_refusal = reason;
}

void BeginPeerDelivery()
{
    g_delivering = true;
    g_refusal = nullptr;
}

kxNetVerdict EndPeerDelivery()
{
    g_delivering = false;
    // g_refusal is left set here so that DescribeNetVerdict can still give the reason afterwards;
    // the next BeginPeerDelivery clears it. Describe a verdict before delivering another frame.
    return g_refusal != nullptr ? kxNetVerdict::Unsound : kxNetVerdict::Accept;
}

const char* DescribeNetVerdict(kxNetVerdict verdict)
{
    switch (verdict)
    {
    case kxNetVerdict::Accept:
        return "accepted";
    case kxNetVerdict::UnknownType:
        return "type not allowed from the network";
    case kxNetVerdict::WrongSize:
        return "wrong payload size";
    case kxNetVerdict::WrongSender:
        return "type not allowed from this side";
    case kxNetVerdict::WrongKey:
        return "sender key does not match the connection";
    case kxNetVerdict::IdInUse:
        return "entity id to create is not free";
    case kxNetVerdict::Unsound:
        return g_refusal != nullptr ? g_refusal : "its receiver refused what it holds";
    }
    return "refused";
}

kxNetVerdict CheckPeerFrame(int32_t typeId, const uint8_t* payload, int32_t length, bool fromClient, int32_t senderKey,
                            const std::function<bool(int32_t id)>& idInUse)
{
    // The rule is copied out under the lock, so the checks and the idInUse callback run without
    // holding it, and a rule replaced meanwhile does not affect this frame.
    kxNetMessageRule rule;
    {
        Registry& registry = GetRegistry();
        kxLockGuard guard(registry.lock);
        const auto found = registry.rules.find(typeId);
        if (found == registry.rules.end())
            return kxNetVerdict::UnknownType;
        rule = found->second;
    }

    // This has to come before the reads below: a length of at least minSize is what keeps the
    // registered offsets inside the payload.
    if (length < rule.minSize || length > rule.maxSize)
        return kxNetVerdict::WrongSize;
    if ((rule.senders & (fromClient ? KX_NET_FROM_CLIENT : KX_NET_FROM_HOST)) == 0)
        return kxNetVerdict::WrongSender;
    if (fromClient && rule.senderKeyOffset >= 0 && ReadWireInt32(payload + rule.senderKeyOffset) != senderKey)
        return kxNetVerdict::WrongKey;
    for (int32_t offset : rule.newIdOffsets)
    {
        const int32_t id = ReadWireInt32(payload + offset);
        if (id <= 0 || (idInUse && idInUse(id)))
            return kxNetVerdict::IdInUse;
    }
    return kxNetVerdict::Accept;
}

ServerBeacon ServerBeacon::FromRecord(const kxServerMessage& record, int32_t sessionId, int32_t port)
{
    ServerBeacon beacon;
    beacon.gameId = record.gameId;
    beacon.sessionId = sessionId;
    beacon.port = port;
    const std::string name = record.name.ToNarrow();
    // At most 63 bytes are copied into the zeroed 64-byte array, so the name keeps a closing 0.
    const size_t kept = name.size() < sizeof beacon.name - 1 ? name.size() : sizeof beacon.name - 1;
    std::memcpy(beacon.name, name.data(), kept);
    std::memcpy(beacon.block, record.block, sizeof beacon.block);
    return beacon;
}

void ServerBeacon::Write(uint8_t* out) const
{
    // Fixed offsets 0, 4, 8, 12 and 76: the name takes bytes 12 to 75 and the block 76 to 139.
    // Read must use the same ones.
    WriteWireInt32(out, gameId);
    WriteWireInt32(out + 4, sessionId);
    WriteWireInt32(out + 8, port);
    std::memcpy(out + 12, name, sizeof name);
    std::memcpy(out + 76, block, sizeof block);
}

bool ServerBeacon::Read(const uint8_t* data, int32_t size, ServerBeacon* beacon)
{
    if (size != kSize)
        return false;
    beacon->gameId = ReadWireInt32(data);
    beacon->sessionId = ReadWireInt32(data + 4);
    beacon->port = ReadWireInt32(data + 8);
    std::memcpy(beacon->name, data + 12, sizeof beacon->name);
    std::memcpy(beacon->block, data + 76, sizeof beacon->block);
    return true;
}

void ServerBeacon::ToRecord(uint32_t senderAddress, kxServerMessage* record) const
{
    record->gameId = gameId;
    record->sessionId = sessionId;
    record->address = kxString(FormatIPv4Address(senderAddress).c_str());
    record->port = port;
    int nameLength = 0;
    // The name came off the network and may lack a closing 0, so the scan is bounded by the array
    // size.
    while (nameLength < static_cast<int>(sizeof name) && name[nameLength] != 0)
        ++nameLength;
    record->name = WideFromNarrow(name, nameLength);
    std::memcpy(record->block, block, sizeof block);
}
