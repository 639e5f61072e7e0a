// GLVideo: the video device over an OpenGL 4.5 compatibility context (Mesa on Linux).
//
// It owns the GL context and, until the window layer hands it one, its own SDL window. It
// keeps every device resource it made in the base's list so a reset (a new back-buffer size,
// or a lost context) can release and rebuild the default-pool ones, telling the listeners
// before and after. Every render state, sampler state, stage texture, stream, index buffer,
// vertex format, program and render target goes through a cache so that an unchanged value
// costs no GL call, and a draw looks only at the groups of render states changed since the
// last one; GetStateCallCount() counts the calls that did go out. Debug points, lines and
// triangles draw with the engine's "kxLine.KXS", parented to the block SetViewport was given
// (the camera's "View" and "Proj"). Log lines begin "GLVideo: ".
//
// The one thing to know: the engine's Direct3D conventions are kept by rendering into an
// off-screen back buffer with glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE): depth runs 0..1,
// framebuffer row 0 is the top of the picture in every target, and Present blits the back
// buffer to the window upside down. Nothing outside render/gl/ sees a GL type or header.
#pragma once

#include "render/PixelFormat.h"
#include "render/Video.h"

#include <cstdint>
#include <string>
#include <vector>

class GLShaderDevice;
class GLTextureResource;
class kxTexture;

// Render states the device understands, by their classic numbers.
enum kxRenderState : int32_t
{
    kxRS_ZEnable = 7,
    kxRS_FillMode = 8, // 1 point, 2 wireframe, 3 solid
    kxRS_ZWriteEnable = 14,
    kxRS_AlphaTestEnable = 15,
    kxRS_SrcBlend = 19,
    kxRS_DestBlend = 20,
    kxRS_CullMode = 22, // 1 none, 2 clockwise, 3 counter-clockwise
    kxRS_ZFunc = 23,
    kxRS_AlphaRef = 24,
    kxRS_AlphaFunc = 25,
    kxRS_AlphaBlendEnable = 27,
    kxRS_StencilEnable = 52,
    kxRS_StencilFail = 53,
    kxRS_StencilZFail = 54,
    kxRS_StencilPass = 55,
    kxRS_StencilFunc = 56,
    kxRS_StencilRef = 57,
    kxRS_StencilMask = 58,
    kxRS_StencilWriteMask = 59,
    kxRS_ColorWriteEnable = 168,
    kxRS_BlendOp = 171,
    kxRS_ScissorTestEnable = 174,
    kxRS_SlopeScaleDepthBias = 175,
    kxRS_TwoSidedStencilMode = 185,
    kxRS_CCWStencilFail = 186,
    kxRS_CCWStencilZFail = 187,
    kxRS_CCWStencilPass = 188,
    kxRS_CCWStencilFunc = 189,
    kxRS_DepthBias = 195,
    kxRS_SeparateAlphaBlendEnable = 206,
    kxRS_SrcBlendAlpha = 207,
    kxRS_DestBlendAlpha = 208,
    kxRS_Count = 209,
};

// Sampler state types, by their classic numbers.
enum kxSamplerState : int32_t
{
    kxSS_AddressU = 1,
    kxSS_AddressV = 2,
    kxSS_AddressW = 3,
    kxSS_MagFilter = 5,
    kxSS_MinFilter = 6,
    kxSS_MipFilter = 7,
    kxSS_MipMapLodBias = 8, // the float's bits
    kxSS_MaxMipLevel = 9,
    kxSS_MaxAnisotropy = 10,
    kxSS_Count = 14,
};

constexpr int32_t kGLStageCount = 16;

class GLVideo : public kxVideo
{
public:
    GLVideo();
    ~GLVideo() override;

    // The first call creates the context in the engine window's SDL window (or, given no window,
    // in one of the device's own); later calls resize the back buffer.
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
    void SetMaxMipLevel(int32_t level) override { m_maxMipLevel = level; }
    void BeginScene() override;
    void Clear(int32_t flags, const VideoColour& colour, float z, int32_t stencil) override;
    void EndScene() override;
    void Present() override;
    bool GrabFrontBuffer(std::vector<uint32_t>& out) override;
    bool ReadRenderTarget(kxTexture* texture, std::vector<uint32_t>& out) override;
    // The next Present keeps what it puts into the window: the whole client area with the
    // picture scaled into it and the bands around it, rows from the top (0xAARRGGBB).
    void KeepNextWindowPicture() { m_keepWindowPicture = true; }
    const std::vector<uint32_t>& GetWindowPicture() const { return m_windowPicture; }
    VideoSize GetWindowPictureSize() const { return m_windowPictureSize; }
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

    // --- Device-level operations for the shader and state code ---

    // Sends the value only when it differs from the cached one.
    void SetRenderState(int32_t state, uint32_t value);
    void SetSamplerState(int32_t stage, int32_t type, uint32_t value);
    // Binds a texture (its current frame for an animated one) to a stage with its sampler
    // settings; null unbinds. Counts a texture switch when the stage's slot changes.
    void SetStageTexture(int32_t stage, kxTexture* texture);
    kxTexture* GetStageTexture(int32_t stage) const;

    // Makes the program current (0: none), or the program pipeline with no program current;
    // a call that changes nothing sends nothing.
    void UseProgram(uint32_t program);
    void UsePipeline(uint32_t pipeline);
    // A program or pipeline is about to be deleted: the next use of its name binds again.
    void ForgetProgram(uint32_t program);
    void ForgetPipeline(uint32_t pipeline);
    // One shader constant offered to a program: sent when its bytes changed, else skipped.
    void CountConstantUpload(bool sent);

    bool IsCreated() const { return m_created; }
    bool IsFormatSupported(FormatUsage usage, DeviceFormat format);
    // One line per shader and pass whose draw the device refused (no shader, or no technique
    // for the pass asked), and per kind of occlusion query that counted nothing because nothing
    // it drew had a shader pass there; each was logged as a warning when first seen.
    const std::vector<kxString>& GetRefusedDraws() const { return m_refusedDraws; }
    // GL state calls actually sent since creation (what the caches let through).
    int64_t GetStateCallCount() const { return m_stateCalls; }
    const uint16_t* GetGammaRamp() const { return m_gammaRamp; }
    const kxString& GetPixelShaderName() const { return m_pixelShaderName; }
    const kxString& GetVertexShaderName() const { return m_vertexShaderName; }

    // Called by resources and fronts as they go.
    void ForgetBoundTexture(kxTexture* texture);
    void ForgetTextureObject(uint32_t texture);
    void ForgetBuffer(const void* buffer);
    void ReadRenderbuffer(uint32_t renderbuffer, const TextureRect& rect, uint8_t* bgra);
    // Releases the lost resources and rebuilds them as a reset would (tests and context loss).
    void ResetDevice();

    // The shader system's side of the device (render/gl/GLProgram.h), made on first use once
    // the device is created; null before.
    GLShaderDevice* GetShaderDevice();
    // A shader instance leaves the device's list (its destructor calls this).
    void ForgetShader(kxShader* shader);

    // While set, every draw's GL state and call is captured into it (benchmarks replay them
    // with plain GL, render/gl/GLDirectDraws.h).
    struct GLDrawRecording* drawRecording = nullptr;

private:
    struct StreamBinding
    {
        kxVertexBuffer* buffer = nullptr;
        int32_t offset = 0;
    };

    // Renders into the engine window's SDL window when it has one made for OpenGL, else into a
    // window of the device's own (headless tests).
    bool CreateContext(kxWindow* window, VideoSize size);
    void CreateBackBuffer(VideoSize size);
    void ReleaseBackBuffer();
    void ResizeWindow(VideoSize backBuffer);
    void DrawWindowPicture(uint32_t framebuffer, int32_t width, int32_t height);
    void KeepWindowPicture(int32_t width, int32_t height);
    void InvalidateCaches();
    void ApplyDefaultState();
    void FillDisplayModes();
    void UnbindAll();
    void AttachTarget();
    void ApplyRenderStates();
    void ApplySampler(int32_t stage);
    bool DrawPasses(int32_t mode, DrawRange vertices, DrawRange indices, bool indexed);
    // Logs, once per shader, pass and style, a draw that the current shader cannot draw.
    void ReportRefusal();
    // Logs the line the first time the key is reported; later reports of the key are dropped.
    void ReportRefusedDraw(const std::string& key, const kxString& line);
    void DrawDebug(int32_t type, const void* vertices, int32_t count);
    void SendGammaRamp();
    void CountStateCall() { ++m_stateCalls; }

    static bool IsFullScreenWindow(void* window); // an SDL_Window
    void* m_window = nullptr;  // SDL_Window
    kxWindow* m_engineWindow = nullptr; // the game's window when the device draws into it
    bool m_ownsWindow = false; // false while drawing into the engine's window
    void* m_context = nullptr; // SDL_GLContext
    bool m_created = false;
    bool m_hasS3tc = false;

    // The back buffer: colour and depth-stencil renderbuffers, and the one framebuffer every
    // target is attached to.
    uint32_t m_framebuffer = 0;
    uint32_t m_presentFramebuffer = 0;
    bool m_keepWindowPicture = false;
    std::vector<uint32_t> m_windowPicture;
    VideoSize m_windowPictureSize;
    uint32_t m_backColour = 0;
    uint32_t m_backDepth = 0;
    uint32_t m_vertexArray = 0;
    uint32_t m_samplers[kGLStageCount] = {};
    uint32_t m_debugBuffer = 0;

    uint16_t m_gammaRamp[256] = {};
    std::vector<kxVideoListener*> m_listeners;
    std::vector<kxTexture*> m_backBufferSurfaces;

    kxTexture* m_renderTarget = nullptr;
    kxDepthStencil* m_depthStencil = nullptr;
    uint32_t m_attachedColour = 0xFFFFFFFF; // GL name attached (texture or renderbuffer)
    int32_t m_attachedColourLayer = -1;
    bool m_attachedColourIsTexture = false;
    uint32_t m_attachedDepth = 0xFFFFFFFF;
    std::vector<StreamBinding> m_streams;
    kxIndexBuffer* m_indexBuffer = nullptr;
    kxVertexDeclaration* m_declaration = nullptr;
    uint32_t m_enabledAttributes = 0;
    kxShader* m_shader = nullptr;
    int32_t m_shaderKey = 0;
    int32_t m_shaderStyle = -2;
    kxTexture* m_stageTextures[kGLStageCount] = {};
    uint32_t m_stageObjects[kGLStageCount] = {};
    int32_t m_maxMipLevel = 0;
    kxString m_pixelShaderName;
    kxString m_vertexShaderName;

    kxVertexDeclarationList m_declarations;
    std::vector<kxShader*> m_shaders;
    std::vector<kxOcclusionQuery*> m_queries;
    std::vector<uint32_t> m_freeQueries;
    int32_t m_queryDraws = 0; // draws taken since the last query began
    std::vector<std::string> m_refusedKeys;
    std::vector<kxString> m_refusedDraws;

    struct FormatSupport
    {
        FormatUsage usage;
        DeviceFormat format;
        bool supported;
    };
    std::vector<FormatSupport> m_formatSupport;

    uint32_t m_renderStates[kxRS_Count];
    uint32_t m_samplerStates[kGLStageCount][kxSS_Count];
    uint32_t m_appliedRenderStates[kxRS_Count];
    // One bit per group of render states that GL sets together (GLVideo.cpp), set when a
    // state of the group changed since the last draw, so a draw looks at those groups only.
    uint32_t m_dirtyStateGroups = 0xFFFFFFFF;
    uint32_t m_boundProgram = 0xFFFFFFFF;  // unknown until the first use
    uint32_t m_boundPipeline = 0xFFFFFFFF; // unknown until the first use
    int64_t m_stateCalls = 0;

    // Shader instances with a description (LoadShader), freed at shutdown before the shader
    // device and the context go; defined with the shader system in GLProgram.cpp.
    kxShader* LoadShaderInstance(const kxString& name);
    void ReleaseShaderDevice();
    GLShaderDevice* m_shaderDevice = nullptr;

    kxShader* m_debugShader = nullptr;
    kxVertexFormat* m_debugFormat = nullptr;
};

// Registers the .KXT loader with the "TextureFactory" and makes the device. The device is
// created (window, context) by its first CreateOrReset.
GLVideo* CreateGLVideo();

// Small shaders built into the device, for tests and benchmarks that draw without shader
// files: position (clip space, 3 floats) with a packed colour, or position with texture
// coordinates 0 sampling stage 0. Each has one pass. The caller deletes them.
enum class GLBuiltinShader
{
    Coloured,
    Textured,
};
kxShader* CreateGLBuiltinShader(GLVideo* video, GLBuiltinShader kind);
