// Reading one value back from the bytes of a written settings file ("Misc/Config.RVS").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The texture-detail value in a settings file: after "KX2", the version and the display-mode
// text, the first of the stored video values; -1 when the bytes are too short for it.
inline int32_t StoredTextureDetail(const std::vector<uint8_t>& bytes)
{
    auto int32At = [&](size_t at) {
        return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                    (static_cast<uint32_t>(bytes[at + 3]) << 24));
    };
    if (bytes.size() < 11)
        return -1;
    const int32_t textLength = int32At(7);
    if (textLength < 0 || static_cast<size_t>(textLength) > bytes.size() - 11)
        return -1;
    const size_t textEnd = 11 + static_cast<size_t>(textLength);
    return bytes.size() >= textEnd + 4 ? int32At(textEnd) : -1;
}
