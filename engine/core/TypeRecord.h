// Type records: the name and 32-bit id of every class and message type.
//
// The id is HashTypeName of the name's 8-bit characters. It is the message type handed to
// HandleMessage and looked up in the message maps, the type field of network frames and the
// class id stored in mission files, so the hash is fixed bit for bit and must never change:
// an MSB-first CRC-32 (polynomial 0x04C11DB7, no reflection, no final inversion) XORed with
// the byte length, its start value raised from 0 until the id is positive.
//
// Declare a record once with KX_TYPE_RECORD(kxUpdate), in a header or a source file; it gives
//     const TypeRecord& kxUpdate_Type();        built on first use (a function-local static)
//     constexpr int32_t kxUpdate_TypeId;        the same id, usable in switch cases
// Senders register a message type with RegisterTypeName before its first send; the
// id-to-name registry keeps the first name given for an id. Thread-safe.
#pragma once

#include "engine/core/String.h"

#include <array>
#include <cstdint>
#include <string_view>

struct TypeRecord
{
    kxString name;
    int32_t id;
};

namespace kxTypeHashDetail
{
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
        table[i] = crc;
    }
    return table;
}

inline constexpr std::array<uint32_t, 256> kTable = MakeTable();

// The CRC register after `count` zero bytes, starting from crc.
constexpr uint32_t RunZeros(uint32_t crc, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ kTable[crc >> 24];
    return crc;
}
} // namespace kxTypeHashDetail

// The id of an 8-bit (Windows-1252) type name; always 1 or more.
constexpr int32_t HashTypeName(std::string_view name)
{
    using namespace kxTypeHashDetail;
    // The CRC is linear in its start value, so the register for start s is the register for
    // start 0 XOR the register that s alone leaves after as many zero bytes. That makes each
    // further start value cost a few XORs instead of a pass over the name.
    uint32_t fromText = 0;
    for (char c : name)
        fromText = (fromText << 8) ^ kTable[(static_cast<unsigned char>(c) ^ (fromText >> 24)) & 0xFFu];
    const uint32_t base = fromText ^ static_cast<uint32_t>(name.size());

    uint32_t fromStartBit[32] = {};
    int bitsReady = 0;
    uint32_t fromStart = 0; // the contribution of the current start value
    for (uint32_t start = 0;; ++start)
    {
        if (start != 0)
        {
            fromStart = 0;
            for (int bit = 0; bit < 32 && (start >> bit) != 0; ++bit)
            {
                if (!((start >> bit) & 1u))
                    continue;
                while (bitsReady <= bit)
                {
                    fromStartBit[bitsReady] = RunZeros(1u << bitsReady, name.size());
                    ++bitsReady;
                }
                fromStart ^= fromStartBit[bit];
            }
        }
        const uint32_t result = base ^ fromStart;
        if (result >= 1 && result <= 0x7FFFFFFFu)
            return static_cast<int32_t>(result);
    }
}

constexpr int32_t HashTypeName(const char* name)
{
    return HashTypeName(std::string_view(name));
}

// The id of a wide name: its Windows-1252 bytes hashed.
int32_t HashTypeName(const kxString& name);

// Inserts {id, name} into the id-to-name registry; an id already present keeps its first name.
void RegisterTypeName(int32_t id, const kxString& name);
inline void RegisterTypeName(const TypeRecord& record)
{
    RegisterTypeName(record.id, record.name);
}

// The registered name of an id, or the empty string. (Nothing in the engine needs it; it is
// there for diagnostics and tests.)
kxString RegisteredTypeName(int32_t id);

#define KX_TYPE_RECORD(TypeName)                                                                                       \
    inline constexpr int32_t TypeName##_TypeId = HashTypeName(#TypeName);                                              \
    inline const TypeRecord& TypeName##_Type()                                                                         \
    {                                                                                                                  \
        static const TypeRecord record{kxString(#TypeName), TypeName##_TypeId};                                        \
        return record;                                                                                                 \
    }
