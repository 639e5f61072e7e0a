// kxNullVideo: a video device without a GPU, for headless tests of everything that draws.
//
// Textures keep their levels in memory (with the same format choice, conversions and sampler
// settings as a real device), buffers keep their bytes, occlusion queries answer with a pixel
// count the test sets, and every device call is appended to `calls` as a short line
// ("Draw 4 3", "SetRenderTarget tex", ...) so a test can check what reached the device.
//
// The one thing to know: `formatSupported` decides which device formats exist, so tests can
// play an adapter without DXT1 (the texture then comes out in the first substitute format).
#pragma once

#include "render/PixelFormat.h"
#include "render/Video.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class kxNullVideo;

// The pixels of one texture, shared by every front over it.
struct NullTexturePixels
{
    DeviceFormat format = DeviceFormat::None;
    int32_t imageWidth = 0, imageHeight = 0, width = 0, height = 0, levels = 1;
    std::vector<std::vector<uint8_t>> levelBytes;

    int32_t LevelWidth(int32_t level) const { return MipLevelSize(width, level); }
    int32_t LevelHeight(int32_t level) const { return MipLevelSize(height, level); }
    int32_t LevelPitch(int32_t level) const { return FormatRowPitch(format, LevelWidth(level)); }
    // Decodes a level into BGRA (4 bytes per texel, rows top first).
    std::vector<uint8_t> DecodeLevel(int32_t level) const;
};

class kxNullTexture : public kxTexture
{
public:
    kxNullTexture(kxNullVideo* video, std::shared_ptr<NullTexturePixels> pixels, int32_t kind);
    ~kxNullTexture() override;

    float GetWidth() override { return static_cast<float>(m_pixels->width); }
    float GetHeight() override { return static_cast<float>(m_pixels->height); }
    float GetImageWidth() override { return static_cast<float>(m_pixels->imageWidth); }
    float GetImageHeight() override { return static_cast<float>(m_pixels->imageHeight); }
    int32_t GetLevelCount() override { return m_pixels->levels; }
    void SetAddressU(int32_t mode) override { sampler.addressU = mode; }
    void SetAddressV(int32_t mode) override { sampler.addressV = mode; }
    void SetAddressW(int32_t mode) override { sampler.addressW = mode; }
    void SetMipmapping(bool on) override { sampler.SetMipmapping(on); }
    void SetFiltering(bool on) override { sampler.SetFiltering(on); }
    void SetLodBias(float value) override { sampler.SetLodBias(value); }
    int32_t GetFormat() override { return DeviceToEngineFormat(m_pixels->format); }
    TextureLock Lock(const TextureRect& rect, int32_t level) override;
    void Unlock(int32_t level) override;
    void CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format) override;
    kxTexture* Clone() override;

    const NullTexturePixels& Pixels() const { return *m_pixels; }

    TextureSampler sampler;
    int32_t lockCount = 0;
    int32_t copyCount = 0;

private:
    kxNullVideo* m_video;
    std::shared_ptr<NullTexturePixels> m_pixels;
    std::vector<uint8_t> m_staging;
    TextureRect m_lockRect;
    int32_t m_lockLevel = -1;
};

class kxNullVertexBuffer : public kxVertexBuffer
{
public:
    kxNullVertexBuffer(kxNullVideo* video, int32_t stride, int32_t count, int32_t usage, ResourcePool pool);
    ~kxNullVertexBuffer() override;
    void ReleaseDeviceObject() override { ++releases; }
    void CreateDeviceObject() override { ++creates; }

    int32_t creates = 0, releases = 0;
    int64_t uploadedBytes = 0;
    int32_t discards = 0;

protected:
    void Upload(int64_t, int64_t size, bool discard) override;
};

class kxNullIndexBuffer : public kxIndexBuffer
{
public:
    kxNullIndexBuffer(kxNullVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool);
    ~kxNullIndexBuffer() override;
    void ReleaseDeviceObject() override { ++releases; }
    void CreateDeviceObject() override { ++creates; }

    int32_t creates = 0, releases = 0;
    int64_t uploadedBytes = 0;

protected:
    void Upload(int64_t, int64_t size, bool) override { uploadedBytes += size; }
};

class kxNullVideo : public kxVideo
{
public:
    kxNullVideo();
    ~kxNullVideo() override;

    void CreateOrReset(kxWindow* window, VideoSize size, std::vector<kxTexture*>* backBuffers) override;
    void AddListener(kxVideoListener* listener) override;
    bool RemoveListener(kxVideoListener* listener) override;
    void SetGamma(float black, float clip) override;
    kxTexture* CreateTexture(const TextureDesc& desc) override;
    kxTexture* CreateRenderSurface(const TextureDesc& desc) override;
    kxShader* LoadShader(const kxString& name) override;
    kxVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware) override;
    kxIndexBuffer* CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware) override;
    kxVertexFormat* CreateVertexFormat(const std::vector<VertexElement>& elements) override;
    kxDepthStencil* CreateDepthStencil(VideoSize size, int32_t format, bool autoDiscard, kxTexture* target) override;
    void SetRenderTarget(kxTexture* texture) override;
    kxTexture* GetRenderTarget() override { return m_renderTarget; }
    void SetDepthStencil(kxDepthStencil* surface) override;
    kxDepthStencil* GetDepthStencil() override { return m_depthStencil; }
    void SetViewport(kxShaderParams* params, const ViewRect& rect, float minZ, float maxZ) override;
    void SetVertexBuffer(int32_t stream, kxVertexBuffer* buffer) override;
    void SetIndexBuffer(kxIndexBuffer* buffer) override;
    void SetVertexFormat(kxVertexFormat* format) override;
    void SetShader(kxShader* shader, int32_t key, int32_t style) override;
    void SetShaderDetail(int32_t level) override;
    void SetMaxMipLevel(int32_t level) override;
    void BeginScene() override;
    void Clear(int32_t flags, const VideoColour& colour, float z, int32_t stencil) override;
    void EndScene() override;
    void Present() override;
    bool GrabFrontBuffer(std::vector<uint32_t>& out) override;
    bool ReadRenderTarget(kxTexture* texture, std::vector<uint32_t>& out) override;
    void AddOcclusionQuery(kxOcclusionQuery* query) override;
    void RemoveOcclusionQuery(kxOcclusionQuery* query) override;
    void BeginOcclusionQuery(kxOcclusionQuery* query) override;
    void EndOcclusionQuery(kxOcclusionQuery* query) override;
    void PollOcclusionQueries(bool flush) override;
    void DrawIndexed(DrawRange indices, DrawRange vertices, int32_t type) override;
    void Draw(DrawRange vertices, int32_t type) override;
    void DrawPoint(const kxVector3& position, const VideoColour& colour) override;
    void DrawLine(const kxVector3& from, const kxVector3& to, const VideoColour& colour) override;
    void DrawTriangle(const kxVector3& a, const kxVector3& b, const kxVector3& c, const VideoColour& colour) override;

    // Binds a texture to a stage through a one-entry-per-stage cache, like the real device.
    void SetStageTexture(int32_t stage, kxTexture* texture);
    void ForgetTexture(kxTexture* texture);
    void ForgetBuffer(const void* buffer);

    // Calls that reached the device, one line each.
    std::vector<std::string> calls;
    int32_t CountCalls(const std::string& prefix) const;
    // Which device formats exist (default: every colour format as a texture, depth formats
    // as depth-stencil surfaces).
    std::function<bool(FormatUsage, DeviceFormat)> formatSupported;
    // Pixels counted by the next poll, per query (default 1: visible).
    std::map<const kxOcclusionQuery*, uint32_t> queryPixels;
    uint16_t gammaRamp[256] = {};
    std::vector<kxVideoListener*> listeners;
    kxShader* shader = nullptr;
    int32_t shaderKey = 0, shaderStyle = -2;
    kxTexture* stageTextures[16] = {};

private:
    kxTexture* m_renderTarget = nullptr;
    kxDepthStencil* m_depthStencil = nullptr;
    std::vector<kxVertexBuffer*> m_streams;
    kxIndexBuffer* m_indexBuffer = nullptr;
    kxVertexDeclaration* m_declaration = nullptr;
    kxVertexDeclarationList m_declarations;
    std::vector<kxOcclusionQuery*> m_queries;
    uint32_t m_nextQuery = 1;
    bool m_created = false;
};
