/*
 * Packs the lobby's records into fixed little-endian byte layouts and unpacks them, and registers
 * their types with the transport. A Write fills a buffer that the caller must have sized to kSize.
 * A Read that takes a size checks it before touching the data and leaves the output record alone
 * on failure. The two halves of a pair must use the same offsets, and the registration takes its
 * sizes from the same constants, so a layout change has to be made in all of them together.
 */
#include "frontend/lobby/LobbyMessages.h"

#include "engine/net/NetFrame.h"
#include "engine/net/WireInt.h"

#include <algorithm>
#include <cstring>

namespace
{
// An 8-bit text into a field of `size` bytes: at most size - 1 characters and a 0, the rest 0.
void WriteNarrowField(uint8_t* out, int32_t size, const std::string& text)
{
    // Clearing the field first supplies the terminator and keeps stale buffer bytes off the wire.
    // With a size of 16, a 20-character text keeps its first 15 and byte 15 stays 0.
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, text.data(), std::min(text.size(), static_cast<size_t>(size - 1)));
}

// Up to the first 0 inside the field, or the whole field when it holds none.
std::string ReadNarrowField(const uint8_t* in, int32_t size)
{
    const auto* begin = reinterpret_cast<const char*>(in);
    const auto* end = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(size)));
    return std::string(begin, end != nullptr ? end : begin + size);
}
} // namespace

void kxLobbyInfoBlock::Write(uint8_t* out) const
{
    // Bytes 36 to 39 and 52 to 63 hold no value and go out as zeros.
    std::memset(out, 0, kSize);
    WriteNarrowField(out, 32, text);
    WriteWireInt32(out + 32, contact);
    WriteWireInt32(out + 40, mission);
    WriteWireInt32(out + 44, players);
    WriteWireInt32(out + 48, limit);
}

kxLobbyInfoBlock kxLobbyInfoBlock::Read(const uint8_t* block)
{
    // No size comes with the block, so the caller must guarantee 64 readable bytes.
    kxLobbyInfoBlock info;
    info.text = ReadNarrowField(block, 32);
    info.contact = ReadWireInt32(block + 32);
    info.mission = ReadWireInt32(block + 40);
    info.players = ReadWireInt32(block + 44);
    info.limit = ReadWireInt32(block + 48);
    return info;
}

void kxLobbyConnectRecord::Write(uint8_t* out) const
{
    // Key fills bytes 0 to 3 and the flags sit at 16 and 17; the clearing makes bytes 4 to 15 and
    // the padding zero.
    std::memset(out, 0, kSize);
    WriteWireInt32(out, key);
    out[16] = accept;
    out[17] = validated;
}

bool kxLobbyConnectRecord::Read(const uint8_t* data, int32_t size, kxLobbyConnectRecord* record)
{
    if (size != kSize)
        return false;
    record->key = ReadWireInt32(data);
    record->accept = data[16];
    record->validated = data[17];
    return true;
}

void kxLobbyKeyRecord::Write(uint8_t* out) const
{
    WriteWireInt32(out, key);
}

bool kxLobbyKeyRecord::Read(const uint8_t* data, int32_t size, kxLobbyKeyRecord* record)
{
    if (size != kSize)
        return false;
    record->key = ReadWireInt32(data);
    return true;
}

void kxLobbyPlayerRecord::Write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    WriteWireInt32(out, key);
    // At most 63 units are copied, the last to bytes 128 and 129, so bytes 130 and 131 stay 0 as
    // the terminator and the car starts right behind at 132.
    const int units = std::min(name.Length(), kNameUnits - 1);
    for (int i = 0; i < units; ++i)
    {
        out[4 + 2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
        out[5 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
    }
    WriteWireInt32(out + 132, static_cast<int32_t>(car));
    WriteWireInt32(out + 136, colour);
    out[140] = ready;
}

bool kxLobbyPlayerRecord::Read(const uint8_t* data, int32_t size, kxLobbyPlayerRecord* record)
{
    if (size != kSize)
        return false;
    record->key = ReadWireInt32(data);
    std::u16string name;
    for (int i = 0; i < kNameUnits; ++i)
    {
        // Low byte first: 0x41 then 0x00 gives U+0041. The loop ends after 64 units, so a name
        // without a terminator stops short of the car field.
        const char16_t unit = static_cast<char16_t>(data[4 + 2 * i] | data[5 + 2 * i] << 8);
        if (unit == 0)
            break;
        name += unit;
    }
    record->name = kxString(std::move(name));
    record->car = static_cast<uint32_t>(ReadWireInt32(data + 132));
    record->colour = ReadWireInt32(data + 136);
    record->ready = data[140];
    return true;
}

void kxLobbyHostRecord::Write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    WriteNarrowField(out, 64, sessionName);
    WriteNarrowField(out + 64, 16, infoText);
    // The order of this list is the wire order and must match the pointer list in Read. The texts
    // take 64 + 16 = 80 bytes, and nine 4-byte values bring the record to 116; mission, the
    // seventh, lands at 80 + 24 = 104.
    const int32_t values[] = {money, respect, homies, missionsWon, contact, carouselState, mission, players, limit};
    for (int i = 0; i < 9; ++i)
        WriteWireInt32(out + 80 + 4 * i, values[i]);
}

bool kxLobbyHostRecord::Read(const uint8_t* data, int32_t size, kxLobbyHostRecord* record)
{
    if (size != kSize)
        return false;
    record->sessionName = ReadNarrowField(data, 64);
    record->infoText = ReadNarrowField(data + 64, 16);
    int32_t* values[] = {&record->money,   &record->respect,       &record->homies,
                         &record->missionsWon, &record->contact, &record->carouselState,
                         &record->mission, &record->players,       &record->limit};
    for (int i = 0; i < 9; ++i)
        *values[i] = ReadWireInt32(data + 80 + 4 * i);
    return true;
}

void kxLobbyStartRecord::Write(uint8_t* out) const
{
    WriteWireInt32(out, sessionValue);
    WriteWireInt32(out + 4, seed);
}

bool kxLobbyStartRecord::Read(const uint8_t* data, int32_t size, kxLobbyStartRecord* record)
{
    if (size != kSize)
        return false;
    record->sessionValue = ReadWireInt32(data);
    record->seed = ReadWireInt32(data + 4);
    return true;
}

std::vector<uint8_t> WriteChatPayload(const kxString& text)
{
    // A longer text is cut to its first 256 units without a sign to the caller; an empty text
    // gives an empty payload, which ReadChatPayload would refuse.
    const int units = std::min(text.Length(), kxLobbyChatLimit);
    std::vector<uint8_t> bytes(static_cast<size_t>(units) * 2);
    for (int i = 0; i < units; ++i)
    {
        bytes[2 * size_t(i)] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * size_t(i) + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

bool ReadChatPayload(const uint8_t* data, int32_t size, kxString* text)
{
    // Two bytes make one unit, so a size of 3 is refused, 512 is the largest accepted and 514 is
    // too long. The size is checked before the first byte is read.
    if (size <= 0 || size % 2 != 0 || size / 2 > kxLobbyChatLimit)
        return false;
    std::u16string units;
    for (int32_t i = 0; i < size / 2; ++i)
        units += static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    *text = kxString(std::move(units));
    return true;
}

// The rules here carry part of the protection that the session's handlers build on: a type marked
// KX_NET_FROM_HOST is not accepted from a participant.
void RegisterLobbyNetMessages()
{
    RegisterTypeName(kxLogin_Type());
    RegisterTypeName(kxPlayerMessage_Type());
    RegisterTypeName(kxHostMessage_Type());
    RegisterTypeName(kxLobbyPingMessage_Type());
    RegisterTypeName(kxKickedMessage_Type());
    RegisterTypeName(kxChatMessage_Type());
    RegisterTypeName(kxStartLoadMessage_Type());
    RegisterTypeName(kxConnectMessage_Type());
    RegisterTypeName(kxDisconnectMessage_Type());

    // Only the host says who is in the session, who it is, what it chose, who is out and when
    // the game starts.
    RegisterNetMessage(kxConnectMessage_TypeId, kxLobbyConnectRecord::kSize, KX_NET_FROM_HOST);
    RegisterNetMessage(kxLogin_TypeId, kxLobbyKeyRecord::kSize, KX_NET_FROM_HOST);
    RegisterNetMessage(kxHostMessage_TypeId, kxLobbyHostRecord::kSize, KX_NET_FROM_HOST);
    // A kick carries no information beyond its type; its single byte is a filler.
    RegisterNetMessage(kxKickedMessage_TypeId, 1, KX_NET_FROM_HOST);
    RegisterNetMessage(kxStartLoadMessage_TypeId, kxLobbyStartRecord::kSize, KX_NET_FROM_HOST);
    // Both ways; a participant speaks only for itself (the key at offset 0 is its own).
    RegisterNetMessage(kxPlayerMessage_TypeId, kxLobbyPlayerRecord::kSize, KX_NET_FROM_ANY, 0);
    RegisterNetMessage(kxDisconnectMessage_TypeId, kxLobbyKeyRecord::kSize, KX_NET_FROM_ANY, 0);
    RegisterNetMessage(kxLobbyPingMessage_TypeId, 1, KX_NET_FROM_ANY);
    // Chat is the one type here with a variable length, so it needs a full rule: 2 bytes for one
    // character up to 2 * 256 = 512.
    kxNetMessageRule chat;
    chat.typeId = kxChatMessage_TypeId;
    chat.minSize = 2;
    chat.maxSize = 2 * kxLobbyChatLimit;
    chat.senders = KX_NET_FROM_ANY;
    RegisterNetMessage(chat);
}
