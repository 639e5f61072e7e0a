/*
 * Creates, fills and reads back the device's GL textures, and puts engine texture objects in front
 * of them. A resource owns one immutable GL texture; fronts, faces and slices forward to it,
 * adding a level and a layer number. Pixels enter through Lock and Unlock or the two copy calls,
 * and these paths all end in Upload. Device resets release and recreate the GL object behind
 * unchanged fronts, so code asks the resource for its name each time instead of keeping it. A name
 * of 0 means there is no GL object at present.
 */
#include "render/gl/GLTexture.h"

#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLVideo.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Fills info with the storage format, the transfer format and type, and the channel order of a
// device format. Returns false for None alone, and info is then left zeroed, so callers that pass
// an already accepted format may ignore the answer.
bool GetGLFormatInfo(DeviceFormat format, GLFormatInfo* info)
{
    const GLint R = GL_RED, ONE = GL_ONE, ZERO = GL_ZERO;
    *info = GLFormatInfo{};
    switch (format)
    {
    case DeviceFormat::R8G8B8:
        *info = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {}};
        break;
    case DeviceFormat::A8R8G8B8:
        *info = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}};
        break;
    // The texel is four bytes in memory but the storage has no alpha: the fourth byte is dropped
    // on upload, and sampling gives alpha 1.
    case DeviceFormat::X8R8G8B8:
        *info = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, {}};
        break;
    case DeviceFormat::R5G6B5:
        *info = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {}};
        break;
    // The reversed packing puts the first listed channel, blue, in the lowest four bits, which
    // leaves alpha in the top four, as in the engine's 16-bit texel.
    case DeviceFormat::A4R4G4B4:
        *info = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}};
        break;
    case DeviceFormat::A8:
        *info = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}};
        break;
    // Stored as one red channel and read back as grey: a texel of 128 samples as about (0.5, 0.5,
    // 0.5, 1).
    case DeviceFormat::L8:
        *info = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}};
        break;
    case DeviceFormat::L16:
        *info = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, R, R, ONE}};
        break;
    // Compressed formats have no transfer format or type, because their blocks are sent as they
    // are. Upload and Lock therefore branch on IsCompressedFormat before they use those two
    // fields.
    case DeviceFormat::DXT1:
        *info = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}};
        break;
    case DeviceFormat::DXT3:
        *info = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}};
        break;
    case DeviceFormat::DXT5:
        *info = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}};
        break;
    // Green and blue read 1 here, where GL would give 0 for channels the storage lacks. R32F below
    // follows the same rule.
    case DeviceFormat::R16F:
        *info = {GL_R16F, GL_RED, GL_HALF_FLOAT, {R, ONE, ONE, ONE}};
        break;
    case DeviceFormat::R32F:
        *info = {GL_R32F, GL_RED, GL_FLOAT, {R, ONE, ONE, ONE}};
        break;
    case DeviceFormat::A16B16G16R16F:
        *info = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {}};
        break;
    case DeviceFormat::A32B32G32R32F:
        *info = {GL_RGBA32F, GL_RGBA, GL_FLOAT, {}};
        break;
    case DeviceFormat::D32:
        *info = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {}};
        break;
    case DeviceFormat::D24S8:
        *info = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}};
        break;
    case DeviceFormat::D16:
        *info = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {}};
        break;
    case DeviceFormat::None:
        return false;
    }
    return true;
}

// --- GLTextureResource ----------------------------------------------------------------

GLTextureResource::GLTextureResource(GLVideo* video, int32_t kind, DeviceFormat format, int32_t usage,
                                     ResourcePool pool, int32_t imageWidth, int32_t imageHeight, int32_t width,
                                     int32_t height, int32_t depth, int32_t levels)
    : kxDeviceResource(video), m_kind(kind), m_format(format), m_usage(usage), m_pool(pool), m_imageWidth(imageWidth),
      m_imageHeight(imageHeight), m_width(width), m_height(height), m_depth(depth), m_levels(levels)
{
    // Zero, a negative count or too many levels all become the full chain, since GL refuses
    // storage with more levels than the size allows. A 256 x 64 texture has 9: 256, 128, 64 and so
    // on down to 1. Depth counts too, because a volume's slices also halve from level to level.
    const int32_t fullChain = FullMipChainLength(std::max(width, depth), height);
    if (m_levels <= 0 || m_levels > fullChain)
        m_levels = fullChain;
    if (kind == kxTexture_Cube)
    {
        // The six faces exist as long as the resource does, so a face pointer stays good across a
        // device reset; the face number is the layer that Lock and Upload use.
        for (int32_t face = 0; face < 6; ++face)
            m_faces.push_back(new GLCubeFace(this, face));
    }
    else if (kind == kxTexture_Volume)
    {
        for (int32_t slice = 0; slice < depth; ++slice)
            m_slices.push_back(new GLVolumeSlice(this, slice));
    }
    // The GL object is made before the device lists this resource. A failure is only logged: the
    // resource lives on with name 0, which IsValid reports and the level methods check.
    CreateDeviceObject();
    video->ListResource(this);
}

GLTextureResource::~GLTextureResource()
{
    // Off the device's list first, so the device no longer reaches this resource while it is taken
    // apart.
    m_video->UnlistResource(this);
    ReleaseDeviceObject();
    for (GLCubeFace* face : m_faces)
        delete face;
    for (GLVolumeSlice* slice : m_slices)
        delete slice;
}

uint32_t GLTextureResource::GetTarget() const
{
    if (m_kind == kxTexture_Cube)
        return GL_TEXTURE_CUBE_MAP;
    if (m_kind == kxTexture_Volume)
        return GL_TEXTURE_3D;
    return GL_TEXTURE_2D;
}

// Makes the GL storage for all levels at once, but leaves the texels undefined. It runs from the
// constructor and again when the device rebuilds lost resources; the content must then be supplied
// anew by whoever filled it before.
void GLTextureResource::CreateDeviceObject()
{
    // An object that survived a reset is kept, along with its contents.
    if (m_texture)
        return;
    GLFormatInfo info;
    if (!GetGLFormatInfo(m_format, &info))
    {
        kxLog::Warning("GLVideo: Failed creating texture");
        return;
    }
    // Empties GL's error queue, so that the check after the storage calls sees their errors and
    // not one left by earlier work.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0;
    glCreateTextures(GetTarget(), 1, &texture);
    // Storage made this way is immutable: size, format and level count are fixed for the object's
    // life. A cube passes its width twice because GL wants square faces.
    if (m_kind == kxTexture_Volume)
        glTextureStorage3D(texture, m_levels, info.internalFormat, m_width, m_height, m_depth);
    else
        glTextureStorage2D(texture, m_levels, info.internalFormat, m_width,
                           m_kind == kxTexture_Cube ? m_width : m_height);
    if (info.swizzle[0])
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
    const char* what =
        m_kind == kxTexture_Cube ? "Cube texture" : (m_kind == kxTexture_Volume ? "Volume texture" : "Texture");
    // Too large a size or too little memory shows up here. The half-made name is deleted and
    // m_texture stays 0, so a later call may try again.
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &texture);
        kxLog::Warning("GLVideo: Failed creating %hs",
                       m_kind == kxTexture_Cube ? "cube texture"
                                                : (m_kind == kxTexture_Volume ? "volume texture" : "texture"));
        return;
    }
    m_texture = texture;
    // Counts successes only, so a failed rebuild leaves the number as it was.
    ++m_generation;
    kxLog::Verbose("GLVideo: %hs created", what);
}

// Deletes the GL object and keeps the description (size, format, levels), from which
// CreateDeviceObject can build it again. A second call finds name 0 and does nothing.
void GLTextureResource::ReleaseDeviceObject()
{
    if (!m_texture)
        return;
    // The device must drop the name before it is deleted. GL may give the same number to the next
    // texture, and the device's cached binding would then look current and skip the bind it needs.
    static_cast<GLVideo*>(m_video)->ForgetTextureObject(m_texture);
    glDeleteTextures(1, &m_texture);
    m_texture = 0;
}

int32_t GLTextureResource::LevelWidth(int32_t level) const
{
    return MipLevelSize(m_width, level);
}

// A cube's height is taken from its width, matching the square storage made for it.
int32_t GLTextureResource::LevelHeight(int32_t level) const
{
    return MipLevelSize(m_kind == kxTexture_Cube ? m_width : m_height, level);
}

// Copies a rectangle of one level into staging memory and returns a pointer to it with its row
// pitch. The resource holds one lock at a time: a second Lock before the matching Unlock gets an
// empty answer, as do a missing GL object, a bad level and a rectangle that is empty or leaves the
// level.
TextureLock GLTextureResource::Lock(const TextureRect& rect, int32_t level, int32_t layer)
{
    if (!m_texture || m_lockLevel >= 0 || level < 0 || level >= m_levels)
        return {};
    const int32_t levelWidth = LevelWidth(level), levelHeight = LevelHeight(level);
    if (rect.left < 0 || rect.top < 0 || rect.right > levelWidth || rect.bottom > levelHeight || rect.Width() <= 0 ||
        rect.Height() <= 0)
        return {};
    const bool compressed = IsCompressedFormat(m_format);
    // Compressed texels come in 4 x 4 blocks, so the corner must lie on a block edge. Left 8 and
    // top 4 give 12, whose low two bits are 0, and pass; left 6 fails.
    if (compressed && ((rect.left | rect.top) & 3))
        return {};
    // The pitch is that of the rectangle, not of the level: callers step from row to row by this
    // value, starting at the rectangle's own top left corner.
    const int32_t pitch = FormatRowPitch(m_format, rect.Width());
    m_staging.assign(static_cast<size_t>(FormatLevelBytes(m_format, rect.Width(), rect.Height())), 0);

    // A lock shows what the level holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLFormatInfo info;
    GetGLFormatInfo(m_format, &info);
    const GLsizei bytes = static_cast<GLsizei>(m_staging.size());
    // The layer goes in as the z offset with a depth of 1, which picks one face of a cube; for a
    // 2-D texture it is 0.
    if (compressed)
        glGetCompressedTextureSubImage(m_texture, level, rect.left, rect.top, layer, rect.Width(), rect.Height(), 1,
                                       bytes, m_staging.data());
    else
        glGetTextureSubImage(m_texture, level, rect.left, rect.top, layer, rect.Width(), rect.Height(), 1, info.format,
                             info.type, bytes, m_staging.data());
    // Remembered for Unlock, which is told only the level and layer. A level of 0 or more is also
    // what marks the lock as open.
    m_lockRect = rect;
    m_lockLevel = level;
    m_lockLayer = layer;
    return {m_staging.data(), pitch};
}

// Sends the whole locked rectangle back, changed or not, and closes the lock.
void GLTextureResource::Unlock(int32_t level, int32_t layer)
{
    // A call that does not match the open lock is ignored and leaves that lock open, so its
    // staging bytes are still there for the right Unlock.
    if (m_lockLevel < 0 || level != m_lockLevel || layer != m_lockLayer)
        return;
    Upload(level, layer, m_lockRect, m_staging.data(), static_cast<int32_t>(m_staging.size()));
    m_lockLevel = -1;
    // Clearing alone would keep the memory; the staging copy of a large level should not stay with
    // the texture.
    m_staging.clear();
    m_staging.shrink_to_fit();
}

// The single way texels reach GL. The pixels must be in the texture's own format with rows packed
// tightly; bytes matters for compressed data only, where GL checks it against the rectangle.
void GLTextureResource::Upload(int32_t level, int32_t layer, const TextureRect& rect, const void* pixels, int32_t bytes)
{
    GLFormatInfo info;
    GetGLFormatInfo(m_format, &info);
    // These settings belong to the context and not to the texture. With GL's default alignment of
    // 4, a tight row of 5 three-byte texels (15 bytes) would be read as 16, and each following row
    // would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Direct state access treats a cube as a stack of six layers, so a face is written with the
    // 3-D call and its face number as the z offset.
    const bool layered = m_kind == kxTexture_Cube;
    if (IsCompressedFormat(m_format))
    {
        if (layered)
            glCompressedTextureSubImage3D(m_texture, level, rect.left, rect.top, layer, rect.Width(), rect.Height(), 1,
                                          info.internalFormat, bytes, pixels);
        else
            glCompressedTextureSubImage2D(m_texture, level, rect.left, rect.top, rect.Width(), rect.Height(),
                                          info.internalFormat, bytes, pixels);
    }
    else if (layered)
    {
        glTextureSubImage3D(m_texture, level, rect.left, rect.top, layer, rect.Width(), rect.Height(), 1, info.format,
                            info.type, pixels);
    }
    else
    {
        glTextureSubImage2D(m_texture, level, rect.left, rect.top, rect.Width(), rect.Height(), info.format, info.type,
                            pixels);
    }
    // New texels in level 0 make the smaller levels stale. The rebuild overwrites what was
    // uploaded to them before, so on such a texture separate data for the lower levels must come
    // after level 0.
    if (level == 0 && (m_usage & kxUsage_AutoGenMipMap) && m_levels > 1)
        glGenerateTextureMipmap(m_texture);
}

// Fills a complete level from an image. The rectangle selects the source area in the image, not a
// place in the level; the result covers the level from corner to corner, converted to the
// texture's format where needed.
void GLTextureResource::CopyFromImage(const TextureRect& rect, int32_t level, int32_t layer, const TextureImage& image,
                                      int32_t engineFormat)
{
    if (!m_texture || !image.pixels || level < 0 || level >= m_levels)
        return;
    const int32_t levelWidth = LevelWidth(level), levelHeight = LevelHeight(level);
    const int32_t levelBytes = static_cast<int32_t>(FormatLevelBytes(m_format, levelWidth, levelHeight));
    // An image that is the whole level in the texture's own format goes up as it is: a copy
    // of it (a font's atlas is up to 16 MiB) would cost more than the upload.
    if (EngineToDeviceFormat(engineFormat) == m_format && rect.left == 0 && rect.top == 0 &&
        rect.Width() == levelWidth && rect.Height() == levelHeight &&
        image.pitch == FormatRowPitch(m_format, levelWidth))
    {
        // The pitch test above matters as much as the format test: Upload expects tight rows, so
        // an image with padded rows has to take the converting path even when its texels match.
        Upload(level, layer, {0, 0, levelWidth, levelHeight}, image.pixels, levelBytes);
        return;
    }
    // The conversion writes every byte of the level.
    std::unique_ptr<uint8_t[]> converted(new uint8_t[static_cast<size_t>(levelBytes)]);
    // When the pair of formats cannot be converted, the level keeps what it had.
    if (!ConvertImage(EngineToDeviceFormat(engineFormat), static_cast<const uint8_t*>(image.pixels), image.pitch,
                      rect.left, rect.top, rect.Width(), rect.Height(), m_format, converted.get(),
                      FormatRowPitch(m_format, levelWidth), levelWidth, levelHeight))
        return;
    Upload(level, layer, {0, 0, levelWidth, levelHeight}, converted.get(), levelBytes);
}

// Replaces some full-width rows of a level and leaves the others. The image's first row goes to
// row top, so the caller passes a pointer to the changed rows, not to the start of the whole
// picture. Compressed formats are refused, since one row of texels is not a unit they can store.
void GLTextureResource::CopyRowsFromImage(int32_t level, int32_t layer, int32_t top, int32_t rows,
                                          const TextureImage& image, int32_t engineFormat)
{
    if (!m_texture || !image.pixels || level < 0 || level >= m_levels || IsCompressedFormat(m_format))
        return;
    const int32_t levelWidth = LevelWidth(level);
    // Rows past the level's end reject the whole call instead of being cut. In a level 64 high,
    // top 60 takes up to 4 rows.
    if (top < 0 || rows <= 0 || top + rows > LevelHeight(level))
        return;
    const int32_t pitch = FormatRowPitch(m_format, levelWidth);
    const int32_t bytes = pitch * rows;
    const TextureRect rect{0, top, levelWidth, top + rows};
    if (EngineToDeviceFormat(engineFormat) == m_format && image.pitch == pitch)
    {
        Upload(level, layer, rect, image.pixels, bytes);
        return;
    }
    // The buffer holds just the rows being replaced, so a small change in a tall texture costs
    // little: 4 rows of a 1024-wide, four-byte texture take 16 KiB.
    std::unique_ptr<uint8_t[]> converted(new uint8_t[static_cast<size_t>(bytes)]);
    if (ConvertImage(EngineToDeviceFormat(engineFormat), static_cast<const uint8_t*>(image.pixels), image.pitch, 0, 0,
                     levelWidth, rows, m_format, converted.get(), pitch, levelWidth, rows))
        Upload(level, layer, rect, converted.get(), bytes);
}

// Null for an index outside the list. A resource that is not a cube has an empty list, so it
// answers null for any index.
GLCubeFace* GLTextureResource::GetFace(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(m_faces.size()) ? m_faces[static_cast<size_t>(index)] : nullptr;
}

GLVolumeSlice* GLTextureResource::GetSlice(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(m_slices.size()) ? m_slices[static_cast<size_t>(index)] : nullptr;
}

// --- Fronts ---------------------------------------------------------------------------

GLTextureFront::GLTextureFront(GLVideo* video, GLTextureResource* resource, int32_t kind)
    : m_video(video), m_resource(resource)
{
    m_kind = kind;
}

int32_t GLTextureFront::GetFormat()
{
    return DeviceToEngineFormat(m_resource->GetFormat());
}

int32_t GLTextureFront::GetLevelCount()
{
    return m_resource->GetLevelCount();
}

// Asks the resource each time, because its GL object can go and come back with a device reset.
bool GLTextureFront::IsValid()
{
    return m_resource->GetName() != 0;
}

GLTexture2D::GLTexture2D(GLVideo* video, GLTextureResource* resource) : GLTextureFront(video, resource, kxTexture_2D)
{
    ++m_resource->refCount;
}

// Order matters here: the device first drops its pointers to this front, then the reference is
// given up. The last front to go deletes the resource, and with it the GL texture.
GLTexture2D::~GLTexture2D()
{
    m_video->ForgetCachedTexture(this);
    m_video->ForgetBoundTexture(this);
    if (--m_resource->refCount <= 0)
        delete m_resource;
}

float GLTexture2D::GetWidth()
{
    return static_cast<float>(m_resource->GetWidth());
}
float GLTexture2D::GetHeight()
{
    return static_cast<float>(m_resource->GetHeight());
}
float GLTexture2D::GetImageWidth()
{
    return static_cast<float>(m_resource->GetImageWidth());
}
float GLTexture2D::GetImageHeight()
{
    return static_cast<float>(m_resource->GetImageHeight());
}

TextureLock GLTexture2D::Lock(const TextureRect& rect, int32_t level)
{
    return m_resource->Lock(rect, level, 0);
}

void GLTexture2D::Unlock(int32_t level)
{
    m_resource->Unlock(level, 0);
}

void GLTexture2D::CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format)
{
    m_resource->CopyFromImage(rect, level, 0, image, format);
}

void GLTexture2D::CopyRowsFromImage(int32_t level, int32_t top, int32_t rows, const TextureImage& image, int32_t format)
{
    m_resource->CopyRowsFromImage(level, 0, top, rows, image, format);
}

// The clone shares the texels, so a change through either front shows in both. Its sampler
// settings are its own and start at the defaults: they are not taken from this front.
kxTexture* GLTexture2D::Clone()
{
    auto* clone = new GLTexture2D(m_video, m_resource);
    clone->SetName(m_name);
    return clone;
}

// Writes an uncompressed BMP: a 14-byte file header, a 40-byte picture header, then the rows.
// Returns false when there is no GL object, the picture is empty, or the file cannot be opened or
// closed properly.
bool GLTexture2D::SaveToFile(const kxString& path)
{
    // The picture's size, not the texture's: a texture may be larger than the picture in its top
    // left corner, and the surplus is left out.
    const int32_t width = m_resource->GetImageWidth(), height = m_resource->GetImageHeight();
    if (!IsValid() || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(m_resource->GetName(), 0, 0, 0, 0, width, height, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(bgra.size()), bgra.data());
    kxFileWriteStream file(path);
    if (!file.IsOpen())
        return false;
    // BMP rows are padded to a multiple of four bytes. A width of 5 gives 15 bytes of colour and
    // 16 per row; with 2 rows the pixel data is 32 bytes and the file 54 + 32 = 86.
    const int32_t rowBytes = (width * 3 + 3) & ~3;
    const int32_t imageBytes = rowBytes * height;
    file.WriteByte('B');
    file.WriteByte('M');
    file.WriteInt32(54 + imageBytes);
    file.WriteInt32(0);
    file.WriteInt32(54);
    file.WriteInt32(40);
    file.WriteInt32(width);
    file.WriteInt32(height);
    file.WriteInt16(1);
    file.WriteInt16(24);
    file.WriteInt32(0);
    file.WriteInt32(imageBytes);
    file.WriteInt32(2835);
    file.WriteInt32(2835);
    file.WriteInt32(0);
    file.WriteInt32(0);
    // One row buffer serves all rows. Its padding bytes are zeroed here and never written again.
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    for (int32_t y = height - 1; y >= 0; --y)
    { // BMP rows go bottom-up
        // Three of the four bytes are copied: GL delivered blue, green, red, alpha, and a 24-bit
        // BMP wants blue, green, red in that order.
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(&row[static_cast<size_t>(x) * 3], &bgra[(static_cast<size_t>(y) * width + x) * 4], 3);
        file.Write(row.data(), rowBytes);
    }
    return file.Close();
}

GLCubeTexture::GLCubeTexture(GLVideo* video, GLTextureResource* resource)
    : GLTextureFront(video, resource, kxTexture_Cube)
{
}

// Width and height of a cube are both its edge.
float GLCubeTexture::GetImageWidth()
{
    return static_cast<float>(m_resource->GetWidth());
}
float GLCubeTexture::GetImageHeight()
{
    return static_cast<float>(m_resource->GetWidth());
}
kxTexture* GLCubeTexture::GetFace(int32_t index)
{
    return m_resource->GetFace(index);
}

GLVolumeTexture::GLVolumeTexture(GLVideo* video, GLTextureResource* resource)
    : GLTextureFront(video, resource, kxTexture_Volume)
{
}

float GLVolumeTexture::GetImageWidth()
{
    return static_cast<float>(m_resource->GetWidth());
}
float GLVolumeTexture::GetImageHeight()
{
    return static_cast<float>(m_resource->GetHeight());
}
int32_t GLVolumeTexture::GetDepth()
{
    return m_resource->GetDepth();
}
kxTexture* GLVolumeTexture::GetSlice(int32_t index)
{
    return m_resource->GetSlice(index);
}

GLCubeFace::GLCubeFace(GLTextureResource* cube, int32_t face) : m_cube(cube), m_face(face)
{
    m_kind = kxTexture_CubeFace;
}

float GLCubeFace::GetImageWidth()
{
    return static_cast<float>(m_cube->GetWidth());
}
float GLCubeFace::GetImageHeight()
{
    return static_cast<float>(m_cube->GetWidth());
}
int32_t GLCubeFace::GetFormat()
{
    return DeviceToEngineFormat(m_cube->GetFormat());
}

// Faces share the cube's single lock, so one face must be unlocked before another can be locked.
TextureLock GLCubeFace::Lock(const TextureRect& rect, int32_t level)
{
    return m_cube->Lock(rect, level, m_face);
}

void GLCubeFace::Unlock(int32_t level)
{
    m_cube->Unlock(level, m_face);
}

void GLCubeFace::CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format)
{
    m_cube->CopyFromImage(rect, level, m_face, image, format);
}

GLVolumeSlice::GLVolumeSlice(GLTextureResource* volume, int32_t index) : m_volume(volume), m_index(index)
{
    m_kind = kxTexture_VolumeSlice;
}

float GLVolumeSlice::GetImageWidth()
{
    return static_cast<float>(m_volume->GetWidth());
}
float GLVolumeSlice::GetImageHeight()
{
    return static_cast<float>(m_volume->GetHeight());
}
int32_t GLVolumeSlice::GetFormat()
{
    return DeviceToEngineFormat(m_volume->GetFormat());
}

// --- GLRenderSurface ------------------------------------------------------------------

GLRenderSurface::GLRenderSurface(GLVideo* video, uint32_t renderbuffer, DeviceFormat format, int32_t width,
                                 int32_t height, bool owned)
    : m_video(video), m_renderbuffer(renderbuffer), m_format(format), m_width(width), m_height(height), m_owned(owned)
{
    m_kind = kxTexture_RenderSurface;
}

// The device lets go of the surface before the renderbuffer is deleted; if it was the current
// target, the back buffer is attached in its place. A wrapper over the back buffer leaves the
// renderbuffer to the device.
GLRenderSurface::~GLRenderSurface()
{
    m_video->ForgetBoundTexture(this);
    if (m_owned && m_renderbuffer)
        glDeleteRenderbuffers(1, &m_renderbuffer);
}

// Reads a rectangle back as four bytes per pixel in blue, green, red, alpha order, whatever format
// the surface has. The level is ignored, as a renderbuffer has just one.
TextureLock GLRenderSurface::Lock(const TextureRect& rect, int32_t)
{
    if (rect.left < 0 || rect.top < 0 || rect.right > m_width || rect.bottom > m_height || rect.Width() <= 0 ||
        rect.Height() <= 0)
        return {};
    m_staging.assign(static_cast<size_t>(rect.Width()) * rect.Height() * 4, 0);
    m_video->ReadRenderbuffer(m_renderbuffer, rect, m_staging.data());
    return {m_staging.data(), rect.Width() * 4};
}

// Drops the copy without sending it back: writes to a locked render surface have no effect on it.
void GLRenderSurface::Unlock(int32_t)
{
    m_staging.clear();
}
