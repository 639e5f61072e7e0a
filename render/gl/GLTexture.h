// The OpenGL device's textures: the shared texture resources (2-D, cube, volume) and the
// kxTexture fronts over them, plus plain render surfaces.
//
// A 2-D front holds one reference on its resource and is one of possibly many fronts over it
// (kxVideo::LoadTexture hands out clones); cube and volume fronts hold none, their resources
// stay with the device. Faces and slices belong to their resource.
//
// The one thing to know: texel row 0 is uploaded as GL row 0 and means the TOP of the picture
// (v = 0), and the device renders with an upper-left origin, so textures and render targets
// sample the same way up as the engine expects without any flip. Lock gives a tight staging
// copy of the rectangle, read from the texture; Unlock sends it back.
#pragma once

#include "render/PixelFormat.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"

#include <cstdint>
#include <vector>

class GLVideo;
class GLCubeFace;
class GLVolumeSlice;

// The GL description of a device format.
struct GLFormatInfo
{
    uint32_t internalFormat = 0;
    uint32_t format = 0; // pixel transfer format (unused for compressed formats)
    uint32_t type = 0;
    int32_t swizzle[4] = {0, 0, 0, 0}; // 0 = keep the GL default
};
bool GetGLFormatInfo(DeviceFormat format, GLFormatInfo* info);

class GLTextureResource : public kxDeviceResource
{
public:
    // kind: kxTexture_2D, kxTexture_Cube or kxTexture_Volume. For a cube width is the edge;
    // for a volume depth is the slice count.
    GLTextureResource(GLVideo* video, int32_t kind, DeviceFormat format, int32_t usage, ResourcePool pool,
                      int32_t imageWidth, int32_t imageHeight, int32_t width, int32_t height, int32_t depth,
                      int32_t levels);
    ~GLTextureResource() override;

    void ReleaseDeviceObject() override;
    void CreateDeviceObject() override;
    bool LostOnReset() const override { return m_pool == ResourcePool::Default; }

    int32_t GetKind() const { return m_kind; }
    DeviceFormat GetFormat() const { return m_format; }
    uint32_t GetName() const { return m_texture; }
    uint32_t GetTarget() const;
    int32_t GetUsage() const { return m_usage; }
    int32_t GetImageWidth() const { return m_imageWidth; }
    int32_t GetImageHeight() const { return m_imageHeight; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetDepth() const { return m_depth; }
    int32_t GetLevelCount() const { return m_levels; }
    // Times the device object was created (tests see a rebuild after a reset).
    int32_t GetGeneration() const { return m_generation; }

    // Level access for 2-D textures (layer 0) and cube faces (layer = face).
    TextureLock Lock(const TextureRect& rect, int32_t level, int32_t layer);
    void Unlock(int32_t level, int32_t layer);
    void CopyFromImage(const TextureRect& rect, int32_t level, int32_t layer, const TextureImage& image,
                       int32_t engineFormat);
    void CopyRowsFromImage(int32_t level, int32_t layer, int32_t top, int32_t rows, const TextureImage& image,
                           int32_t engineFormat);

    GLCubeFace* GetFace(int32_t index);
    GLVolumeSlice* GetSlice(int32_t index);

private:
    void Upload(int32_t level, int32_t layer, const TextureRect& rect, const void* pixels, int32_t bytes);
    int32_t LevelWidth(int32_t level) const;
    int32_t LevelHeight(int32_t level) const;

    int32_t m_kind;
    DeviceFormat m_format;
    int32_t m_usage;
    ResourcePool m_pool;
    int32_t m_imageWidth, m_imageHeight, m_width, m_height, m_depth, m_levels;
    uint32_t m_texture = 0;
    int32_t m_generation = 0;
    std::vector<GLCubeFace*> m_faces;
    std::vector<GLVolumeSlice*> m_slices;
    // The open lock: staging bytes, rectangle, level and layer.
    std::vector<uint8_t> m_staging;
    TextureRect m_lockRect;
    int32_t m_lockLevel = -1;
    int32_t m_lockLayer = 0;
};

// A front over a resource with its own sampler settings.
class GLTextureFront : public kxTexture
{
public:
    GLTextureFront(GLVideo* video, GLTextureResource* resource, int32_t kind);

    void SetAddressU(int32_t mode) override { sampler.addressU = mode; }
    void SetAddressV(int32_t mode) override { sampler.addressV = mode; }
    void SetAddressW(int32_t mode) override { sampler.addressW = mode; }
    void SetMipmapping(bool on) override { sampler.SetMipmapping(on); }
    void SetFiltering(bool on) override { sampler.SetFiltering(on); }
    void SetLodBias(float value) override { sampler.SetLodBias(value); }
    int32_t GetFormat() override;
    int32_t GetLevelCount() override;
    void PreLoad() override {}
    bool IsValid() override;

    GLTextureResource* GetResource() const { return m_resource; }

    TextureSampler sampler;

protected:
    GLVideo* m_video;
    GLTextureResource* m_resource;
};

class GLTexture2D : public GLTextureFront
{
public:
    GLTexture2D(GLVideo* video, GLTextureResource* resource);
    ~GLTexture2D() override;

    float GetWidth() override;
    float GetHeight() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    TextureLock Lock(const TextureRect& rect, int32_t level) override;
    void Unlock(int32_t level) override;
    void CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format) override;
    void CopyRowsFromImage(int32_t level, int32_t top, int32_t rows, const TextureImage& image,
                           int32_t format) override;
    kxTexture* Clone() override;
    // Level 0's picture rectangle as a 24-bit BMP file at a data path.
    bool SaveToFile(const kxString& path);
};

class GLCubeTexture : public GLTextureFront
{
public:
    GLCubeTexture(GLVideo* video, GLTextureResource* resource);
    float GetImageWidth() override;
    float GetImageHeight() override;
    kxTexture* GetFace(int32_t index) override;
};

class GLVolumeTexture : public GLTextureFront
{
public:
    GLVolumeTexture(GLVideo* video, GLTextureResource* resource);
    float GetImageWidth() override;
    float GetImageHeight() override;
    int32_t GetDepth();
    kxTexture* GetSlice(int32_t index);
};

// One face of a cube resource (owned by it).
class GLCubeFace : public kxTexture
{
public:
    GLCubeFace(GLTextureResource* cube, int32_t face);
    float GetImageWidth() override;
    float GetImageHeight() override;
    int32_t GetFormat() override;
    TextureLock Lock(const TextureRect& rect, int32_t level) override;
    void Unlock(int32_t level) override;
    void CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format) override;

    GLTextureResource* GetCube() const { return m_cube; }
    int32_t GetFaceIndex() const { return m_face; }

private:
    GLTextureResource* m_cube;
    int32_t m_face;
};

// One slice of a volume resource (owned by it): size and format only.
class GLVolumeSlice : public kxTexture
{
public:
    GLVolumeSlice(GLTextureResource* volume, int32_t index);
    float GetImageWidth() override;
    float GetImageHeight() override;
    int32_t GetFormat() override;

private:
    GLTextureResource* m_volume;
    int32_t m_index;
};

// A render target without a texture (a renderbuffer), or a wrapper over the back buffer.
// Every size answer is 0; Lock reads the pixels back.
class GLRenderSurface : public kxTexture
{
public:
    // Owns the renderbuffer when owned is true.
    GLRenderSurface(GLVideo* video, uint32_t renderbuffer, DeviceFormat format, int32_t width, int32_t height,
                    bool owned);
    ~GLRenderSurface() override;

    int32_t GetFormat() override { return 0; }
    TextureLock Lock(const TextureRect& rect, int32_t level) override;
    void Unlock(int32_t level) override;

    uint32_t GetRenderbuffer() const { return m_renderbuffer; }
    int32_t GetPixelWidth() const { return m_width; }
    int32_t GetPixelHeight() const { return m_height; }

private:
    GLVideo* m_video;
    uint32_t m_renderbuffer;
    DeviceFormat m_format;
    int32_t m_width, m_height;
    bool m_owned;
    std::vector<uint8_t> m_staging;
};
