// kxVideo: the renderer's one device, and its small companions.
//
// Every texture, buffer, vertex format, shader instance, render target and draw call of the
// engine goes through kxVideo's virtual operations. There is one device for the life of the
// process (the OpenGL one, render/gl/GLVideo.h), owned by the engine object; a null device
// for headless tests lives in tests/support. The base class carries the state every device
// shares: the render-target and depth-stencil stacks (their tops always name what is bound),
// the texture cache behind LoadTexture, display modes, adapter texts, back-buffer and
// viewport sizes, the seven per-frame statistics counters and the device flags.
//
// Companions: kxVideoListener (told about device loss and reset, so owners rebuild what lives
// in the default pool), kxOcclusionQuery (the base of every visibility test game objects run
// on the device), TextureDesc (what CreateTexture makes). kxDynamicBuffer is in
// render/VertexBuffer.h.
//
// The one thing to know: conventions are Direct3D's everywhere above the device (depth 0..1,
// row 0 of an image at the top, viewport origin top-left, colours ARGB); the OpenGL device
// adapts underneath. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"

#include <cstdint>
#include <vector>

class kxShader;
class kxShaderParams;
class kxWindow;
class kxVideo;
struct kxVector3;

struct VideoMode
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

struct VideoSize
{
    int32_t width = 0;
    int32_t height = 0;
};

struct ViewRect
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// A colour as four floats 0..1.
struct VideoColour
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct DrawRange
{
    int32_t first = 0;
    int32_t count = 0;
};

enum kxClearFlags : int32_t
{
    kxClear_Target = 1,
    kxClear_Depth = 2,
    kxClear_Stencil = 4,
};

enum kxPrimitiveType : int32_t
{
    kxPrim_PointList = 1,
    kxPrim_LineList = 2,
    kxPrim_LineStrip = 3,
    kxPrim_TriangleList = 4,
    kxPrim_TriangleStrip = 5,
    kxPrim_TriangleFan = 6,
};

enum kxVideoFlags : int32_t
{
    kxVideo_HardwareVertexProcessing = 1,
    kxVideo_HardwareTransform = 2,
    kxVideo_Wireframe = 4,
};

// Primitives drawn from n vertices (or indices); 0 for types outside 1..6.
int32_t PrimitiveCount(int32_t type, int32_t n);

// The 256-entry gamma ramp for a black level and a clip fraction (one channel; the device sends
// the same ramp for red, green and blue).
void ComputeGammaRamp(float black, float clip, uint16_t ramp[256]);

// The seven per-frame counters, zeroed by BeginScene.
struct VideoStatistics
{
    int32_t constantUploads = 0;
    int32_t unused = 0;
    int32_t skippedConstantUploads = 0;
    int32_t drawCalls = 0;
    int32_t primitives = 0;
    int32_t vertices = 0;
    int32_t textureSwitches = 0;
};

struct TextureDesc
{
    int32_t format = kxFormat_A8R8G8B8;
    int32_t kind = kxTexture_2D;
    // 2-D: picture size. Cube: imageWidth is the edge length. Volume: width, height of a slice.
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    // 2-D: allocated size. Volume: width is the depth (number of slices).
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;        // 0 = the full chain
    bool dynamic = false;      // default pool; for a render surface: lockable
    bool renderTarget = false; // default pool
    bool autoMipMap = false;
};

class kxVideoListener
{
public:
    virtual ~kxVideoListener() = default;
    virtual void OnDeviceLost(kxVideo* video) = 0;
    virtual void OnDeviceReset(kxVideo* video) = 0;
};

// Users add the query to the device once, then per frame Begin, draw the tested geometry, End,
// and receive OnResult from the device's poll (run by Present). A query still added when it is
// destroyed removes itself.
class kxOcclusionQuery
{
public:
    kxOcclusionQuery() = default;
    kxOcclusionQuery(const kxOcclusionQuery&) = delete;
    kxOcclusionQuery& operator=(const kxOcclusionQuery&) = delete;
    virtual ~kxOcclusionQuery();

    virtual void OnResult(bool occluded) = 0;

    void Begin();
    void End();

    kxVideo* video = nullptr;
    uint32_t query = 0; // the device's query, 0 when none
    bool pending = false;
    int32_t age = 0; // counted down by every poll, never below 0; set and read by the users
};

// The texture loaders of the "TextureFactory" (the .KXT reader and the checkerboard fallback).
class kxTextureLoader;

class kxVideo
{
public:
    kxVideo();
    kxVideo(const kxVideo&) = delete;
    kxVideo& operator=(const kxVideo&) = delete;
    virtual ~kxVideo();

    // Creates the device on the first call, resets it (new size) on later ones. A null window
    // keeps the current one. backBuffers (may be null) receives one kind-5 texture per extra
    // back buffer requested by its size.
    virtual void CreateOrReset(kxWindow* window, VideoSize size, std::vector<kxTexture*>* backBuffers) = 0;
    virtual void AddListener(kxVideoListener* listener) = 0;
    virtual bool RemoveListener(kxVideoListener* listener) = 0;
    virtual void SetGamma(float black, float clip) = 0;
    // Null when no usable format exists.
    virtual kxTexture* CreateTexture(const TextureDesc& desc) = 0;
    virtual kxTexture* CreateRenderSurface(const TextureDesc& desc) = 0;
    virtual kxShader* LoadShader(const kxString& name) = 0;
    virtual kxVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware) = 0;
    // 32-bit indices when vertexCount is above 65536.
    virtual kxIndexBuffer* CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware) = 0;
    virtual kxVertexFormat* CreateVertexFormat(const std::vector<VertexElement>& elements) = 0;
    // target: the render target to match (null = the back buffer).
    virtual kxDepthStencil* CreateDepthStencil(VideoSize size, int32_t format, bool autoDiscard, kxTexture* target) = 0;
    // Overwrites the top of the render-target stack; null = the back buffer.
    virtual void SetRenderTarget(kxTexture* texture) = 0;
    virtual kxTexture* GetRenderTarget() = 0;
    // Overwrites the top of the depth-stencil stack; null = the device's own depth surface.
    virtual void SetDepthStencil(kxDepthStencil* surface) = 0;
    virtual kxDepthStencil* GetDepthStencil() = 0;
    virtual void SetViewport(kxShaderParams* params, const ViewRect& rect, float minZ, float maxZ) = 0;
    // Null unbinds the stream and every stream after it.
    virtual void SetVertexBuffer(int32_t stream, kxVertexBuffer* buffer) = 0;
    virtual void SetIndexBuffer(kxIndexBuffer* buffer) = 0;
    virtual void SetVertexFormat(kxVertexFormat* format) = 0;
    // style: a style id, 0 = the shader's current style.
    virtual void SetShader(kxShader* shader, int32_t key, int32_t style) = 0;
    virtual void SetShaderDetail(int32_t level) = 0;
    virtual void SetMaxMipLevel(int32_t level) = 0;
    virtual void BeginScene() = 0;
    // flags: kxClearFlags.
    virtual void Clear(int32_t flags, const VideoColour& colour, float z, int32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present();
    // The last presented image, viewport-sized, rows top first, ARGB. False on failure.
    virtual bool GrabFrontBuffer(std::vector<uint32_t>& out) = 0;
    // A render-target texture or cube face as drawn, rows top first, ARGB. False on failure.
    virtual bool ReadRenderTarget(kxTexture* texture, std::vector<uint32_t>& out) = 0;
    virtual void AddOcclusionQuery(kxOcclusionQuery* query) = 0;
    virtual void RemoveOcclusionQuery(kxOcclusionQuery* query) = 0;
    virtual void BeginOcclusionQuery(kxOcclusionQuery* query) = 0;
    virtual void EndOcclusionQuery(kxOcclusionQuery* query) = 0;
    virtual void PollOcclusionQueries(bool flush) = 0;
    virtual void DrawIndexed(DrawRange indices, DrawRange vertices, int32_t type) = 0;
    virtual void Draw(DrawRange vertices, int32_t type) = 0;
    virtual void DrawPoint(const kxVector3& position, const VideoColour& colour) = 0;
    virtual void DrawLine(const kxVector3& from, const kxVector3& to, const VideoColour& colour) = 0;
    virtual void DrawTriangle(const kxVector3& a, const kxVector3& b, const kxVector3& c,
                              const VideoColour& colour) = 0;

    // --- Shared state ---

    // Every call returns its own front: the first request of a file gets the loaded texture,
    // later ones clones over the same pixels with their own sampler settings. A file that
    // cannot be found or read gives the 64 x 64 checkerboard. Never null.
    kxTexture* LoadTexture(const kxString& name);
    // A texture being destroyed leaves every cache entry that lists it; an emptied entry goes.
    void ForgetCachedTexture(kxTexture* texture);
    int32_t CacheEntryCount() const { return static_cast<int32_t>(m_textureCache.size()); }

    void PushRenderTarget(kxTexture* texture);
    // Drops the top and binds the new one. The bottom entry (the back buffer) is never
    // dropped: a pop too many binds the back buffer again.
    kxTexture* PopRenderTarget();
    void PushDepthStencil(kxDepthStencil* surface);
    kxDepthStencil* PopDepthStencil();
    int32_t RenderTargetDepth() const { return static_cast<int32_t>(m_renderTargets.size()); }

    kxDynamicBuffer* CreateDynamicVertexBuffer(int32_t stride, int32_t count, bool hardware);
    kxDynamicBuffer* CreateDynamicIndexBuffer(int32_t count, int32_t vertexCount, bool hardware);

    const kxString& GetDriverName() const { return m_driverName; }
    const kxString& GetDescription() const { return m_description; }
    const std::vector<VideoMode>& GetDisplayModes() const { return m_displayModes; }
    // Windowed: the size of the window's client area, which shows the back buffer as large as
    // fits with its shape kept (the front end draws 800 x 600 in the window the Video page
    // chose). 0 x 0 is the back buffer's own size. Taken at the next reset; full screen keeps
    // the desktop's size.
    void SetWindowSize(VideoSize size) { m_windowSize = size; }
    VideoSize GetWindowSize() const { return m_windowSize; }
    int32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    int32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    const ViewRect& GetViewport() const { return m_viewport; }
    int32_t GetViewportWidth() const { return m_viewportWidth; }
    int32_t GetViewportHeight() const { return m_viewportHeight; }
    const VideoStatistics& GetStatistics() const { return m_statistics; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    int32_t GetPixelShaderVersion() const { return m_pixelShaderVersion; }
    int32_t GetVertexShaderVersion() const { return m_vertexShaderVersion; }
    int32_t GetVendorId() const { return m_vendorId; }
    int32_t GetDeviceId() const { return m_deviceId; }

    // Every device resource (textures, buffers, depth surfaces) lists itself here while it
    // lives, so a reset can release and rebuild the default-pool ones.
    void ListResource(kxDeviceResource* resource) { m_resources.push_back(resource); }
    void UnlistResource(kxDeviceResource* resource);
    int32_t ResourceCount() const { return static_cast<int32_t>(m_resources.size()); }

protected:
    struct TextureCacheEntry
    {
        kxString key;
        std::vector<kxTexture*> textures; // the first is the one the loader returned
    };

    // Releases the device objects of the resources a reset loses, and creates them again.
    void ReleaseLostResources();
    void RecreateLostResources();
    // Deletes whatever is still listed (device shutdown).
    void DestroyListedResources();
    void StoreViewport(const ViewRect& rect);

    std::vector<kxTexture*> m_renderTargets{nullptr};
    std::vector<kxDepthStencil*> m_depthStencils{nullptr};
    std::vector<TextureCacheEntry> m_textureCache;
    kxString m_driverName;
    kxString m_description;
    std::vector<VideoMode> m_displayModes;
    VideoSize m_windowSize;
    int32_t m_backBufferWidth = 0;
    int32_t m_backBufferHeight = 0;
    ViewRect m_viewport;
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    VideoStatistics m_statistics;
    int32_t m_flags = 0;
    int32_t m_pixelShaderVersion = 0;
    int32_t m_vertexShaderVersion = 0;
    int32_t m_vendorId = 0;
    int32_t m_deviceId = 0;
    std::vector<kxDeviceResource*> m_resources;
};
