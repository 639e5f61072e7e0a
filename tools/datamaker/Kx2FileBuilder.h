// Kx2FileBuilder and SaveFileBytes: the base of every writer in the sample data builder.
//
// A writer builds its whole file in memory with the engine's own little-endian write stream,
// starting with "KX2" and the format's int32 header fields, and saves it at the end. Tests
// take the bytes directly (and damage them on purpose); the builder command saves them to a
// folder or packs them into "Data.KXP".
#pragma once

#include "engine/files/Stream.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace datamaker
{

class Kx2FileBuilder : public kxMemoryWriteStream
{
public:
    // Writes "KX2" and then each header field as an int32.
    explicit Kx2FileBuilder(std::initializer_list<int32_t> headerFields = {});
};

// Writes bytes to a host path, creating the missing folders on the way; false on failure.
bool SaveFileBytes(const std::string& hostPath, const std::vector<uint8_t>& bytes);

// Reads a whole host file; empty when it cannot be read.
std::vector<uint8_t> LoadFileBytes(const std::string& hostPath);

} // namespace datamaker
