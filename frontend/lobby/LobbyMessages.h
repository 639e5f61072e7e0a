// The lobby session's messages: the records that travel between a host and its participants
// over the game transport while players gather, and the rules of who may send which.
//
// A host runs a kxNetServer with its kxServerScene and takes part through a kxNetClient of its
// own connected to "localhost", like every other participant. A participant sends to the host
// with target 0 (the host's server scene hands the frame to its default handler with the
// sender's client key); the host sends to one participant or to all with target 1 (the client
// scene hands it to its default handler with sender key 0). kxLobbySession
// (frontend/lobby/LobbySession.h) is that default handler on both ends.
//
// Every record is little-endian with a fixed layout, written and read field by field by its
// Write / Read pair; Read refuses a payload of any other size and reads texts only within their
// fields (a missing terminator cannot run past them). RegisterLobbyNetMessages tells the
// transport which side may send each type and where the sender's key sits, so a participant
// cannot send a host's record, nor speak for another player; the transport drops such frames
// with a log line before any handler sees them.
//
// kxConnectMessage, kxDisconnectMessage and kxServerMessage are the transport's own records
// (engine/net/NetMessages.h): the server raises them locally in their in-memory form; the host
// also sends kxConnectMessage and kxDisconnectMessage to participants in the wire forms below.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "engine/net/NetMessages.h"

#include <cstdint>
#include <string>
#include <vector>

KX_TYPE_RECORD(kxLogin)
KX_TYPE_RECORD(kxPlayerMessage)
KX_TYPE_RECORD(kxHostMessage)
KX_TYPE_RECORD(kxLobbyPingMessage)
KX_TYPE_RECORD(kxKickedMessage)
KX_TYPE_RECORD(kxChatMessage)
KX_TYPE_RECORD(kxStartLoadMessage)

// Players in a session at most, and the player limit every host announces.
constexpr int32_t kxLobbyPlayerLimit = 4;
// Characters of a chat line at most (a relayed line: the sender's name, ": " and the text).
constexpr int32_t kxLobbyChatLimit = 256;

// The 64-byte session block of beacons and of the lobby service's "GH_OK" records.
struct kxLobbyInfoBlock
{
    static constexpr int32_t kSize = 64;

    std::string text;        // language text 1100317, at most 31 bytes (8-bit)
    int32_t contact = 0;     // index of the host's chosen contact
    int32_t mission = 0;     // index of the chosen mission row in that contact's list
    int32_t players = 0;     // rows of the host's roster
    int32_t limit = kxLobbyPlayerLimit;

    void Write(uint8_t* out) const;
    static kxLobbyInfoBlock Read(const uint8_t* block);
};

// kxConnectMessage as the host sends it to participants: a player with that key is in the
// session. 20 bytes: key, 12 bytes that are zero on the wire, accept, validated, 2 padding.
struct kxLobbyConnectRecord
{
    static constexpr int32_t kSize = 20;

    int32_t key = 0;
    uint8_t accept = 1;
    uint8_t validated = 0;

    void Write(uint8_t* out) const;
    static bool Read(const uint8_t* data, int32_t size, kxLobbyConnectRecord* record);
};

// kxDisconnectMessage and kxLogin: 4 bytes, one client key.
struct kxLobbyKeyRecord
{
    static constexpr int32_t kSize = 4;

    int32_t key = 0;

    void Write(uint8_t* out) const;
    static bool Read(const uint8_t* data, int32_t size, kxLobbyKeyRecord* record);
};

// kxPlayerMessage, 144 bytes: key, 128-byte UTF-16 name (63 characters and a 0), car (its
// HashVehicleName), colour, ready, 3 padding.
struct kxLobbyPlayerRecord
{
    static constexpr int32_t kSize = 144;
    static constexpr int32_t kNameUnits = 64;

    int32_t key = 0;
    kxString name; // cut to 63 characters when written
    uint32_t car = 0;
    int32_t colour = 0;
    uint8_t ready = 0;

    void Write(uint8_t* out) const;
    static bool Read(const uint8_t* data, int32_t size, kxLobbyPlayerRecord* record);
};

// kxHostMessage, 116 bytes: what participants show of the host's choices.
struct kxLobbyHostRecord
{
    static constexpr int32_t kSize = 116;

    std::string sessionName; // 8-bit, 64-byte field: cut to 63 characters
    std::string infoText;    // language text 1100317, 8-bit, 16-byte field: cut to 15
    int32_t money = 0;
    int32_t respect = 0;
    int32_t homies = 0;
    int32_t missionsWon = 0;
    int32_t contact = 0;
    int32_t carouselState = 0; // 0 still, 1 moving to the next contact, 2 to the previous one
    int32_t mission = 0;
    int32_t players = 0;
    int32_t limit = kxLobbyPlayerLimit;

    void Write(uint8_t* out) const;
    static bool Read(const uint8_t* data, int32_t size, kxLobbyHostRecord* record);
};

// kxStartLoadMessage, 8 bytes: the host's next entity id and a seed from 0 to 32767.
struct kxLobbyStartRecord
{
    static constexpr int32_t kSize = 8;

    int32_t sessionValue = 0;
    int32_t seed = 0;

    void Write(uint8_t* out) const;
    static bool Read(const uint8_t* data, int32_t size, kxLobbyStartRecord* record);
};

// kxChatMessage: UTF-16 units without a terminator (payload size / 2 characters).
std::vector<uint8_t> WriteChatPayload(const kxString& text);
// False for an odd size, an empty line or one over kxLobbyChatLimit characters.
bool ReadChatPayload(const uint8_t* data, int32_t size, kxString* text);

// Tells the transport the session messages that may arrive from a peer: their sizes, the side
// that may send each, and (kxPlayerMessage, kxDisconnectMessage from a participant) that the key
// inside is the sender's own. Also registers their type names. Idempotent.
void RegisterLobbyNetMessages();
