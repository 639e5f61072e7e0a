// Device pixel formats, the engine <-> device format tables, the substitution rules for
// formats an adapter lacks, and the CPU pixel conversions behind CopyFromImage.
//
// Used by the video devices (choosing what to create), the texture loaders and the texture
// writer in tools/. Nothing here touches a device: support is asked through a predicate.
//
// The one thing to know: memory layouts are the classic little-endian ones. A8R8G8B8 is the
// bytes B, G, R, A; R8G8B8 is B, G, R; DXT levels are rows of 4 x 4 blocks (8 bytes per
// block for DXT1, 16 for DXT3 and DXT5). Conversions go through 8-bit BGRA.
#pragma once

#include <cstdint>
#include <functional>

enum class DeviceFormat : int32_t
{
    None = 0,
    R8G8B8,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    A4R4G4B4,
    A8,
    L8,
    L16,
    DXT1,
    DXT3,
    DXT5,
    R16F,
    R32F,
    A16B16G16R16F,
    A32B32G32R32F,
    D32,
    D24S8,
    D16,
};

// What a format is wanted for when support is asked.
enum class FormatUsage : int32_t
{
    Texture = 0,
    RenderTarget = 1,
    DepthStencil = 2,
};

// Engine code 0..12 to device format (None outside), and back (13 for formats outside the table).
DeviceFormat EngineToDeviceFormat(int32_t engineFormat);
int32_t DeviceToEngineFormat(DeviceFormat format);

bool IsCompressedFormat(DeviceFormat format);
bool IsDepthFormat(DeviceFormat format);
// Bytes per pixel of an uncompressed format, bytes per 4 x 4 block of a compressed one.
int32_t FormatUnitBytes(DeviceFormat format);
// Tight pitch of a row of texels (compressed: a row of blocks) and byte size of a level.
int32_t FormatRowPitch(DeviceFormat format, int32_t width);
int32_t FormatRowCount(DeviceFormat format, int32_t height);
int64_t FormatLevelBytes(DeviceFormat format, int32_t width, int32_t height);

// Size of mip level `level` of an allocation of base size `size` (never below 1).
int32_t MipLevelSize(int32_t size, int32_t level);
// Number of levels of a full chain down to 1 x 1.
int32_t FullMipChainLength(int32_t width, int32_t height);

using FormatSupportQuery = std::function<bool(FormatUsage usage, DeviceFormat format)>;

// The first supported format of the requested format's substitution list; None when none is.
DeviceFormat ChooseTextureFormat(const FormatSupportQuery& supported, FormatUsage usage, DeviceFormat requested);
// Depth format for a render target: candidates in the requested format's order, each accepted
// when it is supported as a depth-stencil surface and matches the target.
using DepthMatchQuery = std::function<bool(DeviceFormat target, DeviceFormat depth)>;
DeviceFormat ChooseDepthFormat(const FormatSupportQuery& supported, const DepthMatchQuery& matches, DeviceFormat target,
                               DeviceFormat requested);

// True when the format can be read into 8-bit BGRA / written from it on the CPU.
bool CanDecodeFormat(DeviceFormat format);
bool CanEncodeFormat(DeviceFormat format);

// Decodes a width x height image (compressed: whole blocks, the pitch being a row of blocks)
// into tightly packed BGRA bytes (width x height x 4). False when the format cannot be decoded.
bool DecodeToBgra(DeviceFormat format, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  uint8_t* bgra);
// Encodes tightly packed BGRA into the format with the given destination pitch.
bool EncodeFromBgra(DeviceFormat format, const uint8_t* bgra, int32_t width, int32_t height, uint8_t* out,
                    int32_t pitch);

// Scales a BGRA image to a new size: each target texel averages the source texels it covers
// (at least the nearest one).
void ResizeBgra(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target, int32_t targetWidth,
                int32_t targetHeight);

// Converts a rectangle of an image in one format into a whole level of another (same format:
// a copy of the rectangle when the sizes agree). The rectangle's origin must be block-aligned
// for compressed sources. False when a format cannot be converted.
bool ConvertImage(DeviceFormat sourceFormat, const uint8_t* source, int32_t sourcePitch, int32_t left, int32_t top,
                  int32_t sourceWidth, int32_t sourceHeight, DeviceFormat targetFormat, uint8_t* target,
                  int32_t targetPitch, int32_t targetWidth, int32_t targetHeight);
