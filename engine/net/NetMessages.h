// What may arrive from a network peer, and the transport's own message records.
//
// Every frame that comes off a socket passes CheckPeerFrame before any entity sees it. Only
// message types registered here may arrive from a peer, each with its exact payload size (or
// size range), the side that may send it, and optionally the payload offsets of a sender key
// (which must equal the sending client's key) and of entity ids the receiver will create
// (which must be free in the receiving scene). Subsystems register their network messages at
// start-up with RegisterNetMessage; a type nobody registered never reaches an entity. The
// per-entity question "may this client do this?" stays with the handlers, which get the
// client's key as the flag of HandleMessage.
//
// Also here: the records the transport hands to the default handler (kxServerMessage for LAN
// beacons, kxConnectMessage and kxDisconnectMessage for clients joining and leaving) and the
// 140-byte beacon datagram. Those records hold kxStrings: they stay inside the process and are
// never registered as network messages.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

// The game port for TCP connections and LAN beacons.
constexpr int kxNetGamePort = 24958;
// The game identifier the multiplayer screens write into every beacon.
constexpr int32_t kxNetGameId = 0x22b00b2;

// Which side may send a message type.
enum kxNetSender : uint8_t
{
    KX_NET_FROM_HOST = 1,   // host to clients only; refused when a client sends it
    KX_NET_FROM_CLIENT = 2, // clients to the host only
    KX_NET_FROM_ANY = 3,
};

struct kxNetMessageRule
{
    int32_t typeId = 0;
    int32_t minSize = 0; // payload bytes, inclusive
    int32_t maxSize = 0;
    uint8_t senders = KX_NET_FROM_ANY;
    // Offset of an int32 that must equal the sending client's key (checked at the host), or -1.
    int32_t senderKeyOffset = -1;
    // Offsets of int32 entity ids the receiver creates: each must be positive and free.
    std::vector<int32_t> newIdOffsets;
};

// Registers (or replaces) the rule of a type that may arrive from a peer. A rule whose sizes
// or offsets do not fit in a frame is refused with a log line.
void RegisterNetMessage(const kxNetMessageRule& rule);
// The common case: a fixed-size record.
void RegisterNetMessage(int32_t typeId, int32_t size, uint8_t senders, int32_t senderKeyOffset = -1);
// Tests and shutdown.
void UnregisterNetMessage(int32_t typeId);
bool IsNetMessageRegistered(int32_t typeId);

enum class kxNetVerdict
{
    Accept,
    UnknownType, // not registered as a network message
    WrongSize,   // payload size outside the registered size
    WrongSender, // a host-only type from a client, or a client-only type from the host
    WrongKey,    // the sender key in the payload is not the sending client's
    IdInUse,     // an id to create is taken in the receiving scene (or not positive)
    Unsound,     // its receiver refused what it holds (kxScene::RefusePeerFrame)
};

// For Unsound, the reason the handler gave.
const char* DescribeNetVerdict(kxNetVerdict verdict);

// The trust rules for one received frame (its length already checked against 12..65536).
// fromClient: the frame came from a client to the host (senderKey is that client's key);
// otherwise it came from the host to this client. idInUse answers whether the receiving scene
// holds an entity with that id (empty: no scene, nothing is in use).
kxNetVerdict CheckPeerFrame(int32_t typeId, const uint8_t* payload, int32_t length, bool fromClient, int32_t senderKey,
                            const std::function<bool(int32_t id)>& idInUse);

// Called by the handler of a frame from a network peer that refuses what the frame holds
// (controls for a car the sender does not own, a position outside the world): the frame then
// counts as refused (kxNetVerdict::Unsound) like one the rules above refuse, and the transport
// logs the reason under its rate limit. reason is a string literal. Outside the delivery of a
// peer's frame it changes nothing.
void RefusePeerFrame(const char* reason);
// For the network scenes, around the dispatch of one accepted frame: Begin forgets an earlier
// refusal; End answers Unsound when the handler refused, Accept otherwise.
void BeginPeerDelivery();
kxNetVerdict EndPeerDelivery();

// --- The transport's records, local to the process ---

// A LAN beacon as the game sees it: filled by the host's default handler before each beacon,
// and handed to the listening client's default handler for each beacon heard.
struct kxServerMessage
{
    int32_t gameId = 0;
    int32_t sessionId = 0;
    kxString address; // the sender's "%d.%d.%d.%d", filled on the receiving side
    int32_t port = 0;
    kxString name;
    uint8_t block[64] = {}; // session details, written by the game
};

// Raised at the host when a connection is accepted. The handler clears accept to refuse it.
struct kxConnectMessage
{
    int32_t key = 0;
    kxString address;
    uint8_t accept = 1;
    uint8_t validated = 0;
};

// Raised at the host when a client's connection ends (closed, failed, misbehaved or too slow).
struct kxDisconnectMessage
{
    int32_t key = 0;
};

KX_TYPE_RECORD(kxServerMessage)
KX_TYPE_RECORD(kxConnectMessage)
KX_TYPE_RECORD(kxDisconnectMessage)

// The beacon datagram, 140 bytes little-endian: int32 game id, int32 session id, int32 port,
// 64-byte 8-bit name (at most 63 characters and a 0), 64-byte session block.
struct ServerBeacon
{
    static constexpr int32_t kSize = 140;

    int32_t gameId = 0;
    int32_t sessionId = 0;
    int32_t port = 0;
    char name[64] = {};
    uint8_t block[64] = {};

    // From the record the host's default handler filled; the name is cut to 63 characters.
    static ServerBeacon FromRecord(const kxServerMessage& record, int32_t sessionId, int32_t port);
    void Write(uint8_t* out) const;
    // False unless the datagram is exactly kSize bytes.
    static bool Read(const uint8_t* data, int32_t size, ServerBeacon* beacon);
    // The record a listening client hands on; a name that fills all 64 bytes is taken whole.
    void ToRecord(uint32_t senderAddress, kxServerMessage* record) const;
};
