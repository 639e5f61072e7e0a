// Writer of small test movies: AVI files with MPEG-4 video and 16-bit PCM stereo sound (the
// intro movies' kind), or, for the tests of what the game refuses, files of another container or
// codec, encoded with libavformat/libavcodec.
//
// Used by the sample data command (kx_make_movies) and by the tests, which decode the result
// with the game's own movie decoder. Frame i is one solid colour, kColours[i % kColourCount], so
// a test can tell the frames apart after lossy compression.
#pragma once

#include <cstdint>
#include <string>

namespace moviemaker
{
struct MovieShape
{
    int32_t width = 64;
    int32_t height = 48;
    int32_t frames = 12;
    int32_t framesPerSecond = 12;
    // Seconds of a 440 Hz tone; 0 = no sound stream.
    float soundSeconds = 1.0f;
    // Sound frames per second.
    int32_t soundRate = 44100;
    // libavformat's name of the container, libavcodec's names of the encoders.
    std::string container = "avi";
    std::string videoEncoder = "mpeg4";
    std::string soundEncoder = "pcm_s16le";
};

constexpr int32_t kColourCount = 4;
// 0xRRGGBB: red, green, blue, white.
constexpr uint32_t kColours[kColourCount] = {0xE02020u, 0x20E020u, 0x2020E0u, 0xF0F0F0u};

// True when the whole file was written.
bool WriteTestMovie(const std::string& path, const MovieShape& shape);

// The intro media of the sample data, into folder (which must exist): "Intro1.AVI" (one second
// of coloured frames with a tone, the default shape) and "Intro.OGG" (the looping menu music,
// four seconds). False when a file could not be written.
bool WriteIntroMedia(const std::string& folder);
} // namespace moviemaker
