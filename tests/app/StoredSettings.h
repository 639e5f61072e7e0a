// Reading values back from the bytes of a written settings file ("Misc/Config.RVS").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stored_settings_detail
{
inline int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                (static_cast<uint32_t>(bytes[at + 3]) << 24));
}
// The length of the display-mode text after "KX2" and the version; -1 when the bytes cannot hold it.
inline int32_t DisplayModeLength(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 11)
        return -1;
    const int32_t length = Int32At(bytes, 7);
    return length < 0 || static_cast<size_t>(length) > bytes.size() - 11 ? -1 : length;
}
} // namespace stored_settings_detail

// The display-mode text of a settings file; empty when the bytes are too short for it.
inline std::string StoredDisplayMode(const std::vector<uint8_t>& bytes)
{
    const int32_t length = stored_settings_detail::DisplayModeLength(bytes);
    return length < 0 ? std::string() : std::string(bytes.begin() + 11, bytes.begin() + 11 + length);
}

// The texture-detail value in a settings file: after "KX2", the version and the display-mode
// text, the first of the stored video values; -1 when the bytes are too short for it.
inline int32_t StoredTextureDetail(const std::vector<uint8_t>& bytes)
{
    const int32_t textLength = stored_settings_detail::DisplayModeLength(bytes);
    if (textLength < 0)
        return -1;
    const size_t textEnd = 11 + static_cast<size_t>(textLength);
    return bytes.size() >= textEnd + 4 ? stored_settings_detail::Int32At(bytes, textEnd) : -1;
}
