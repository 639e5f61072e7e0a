/*
 * Drives OpenGL 4.5 behind the engine's classic device interface: context and window, back buffer,
 * bindings, states, draws, occlusion queries and presenting. Callers set targets, buffers, a
 * shader and numbered states; the setters cache them, and DrawPasses sends the render states just
 * before each pass draws. Rendering goes into an own framebuffer, which Present copies, turned
 * over, to the window. CreateOrReset must succeed before anything is created or drawn, and later
 * calls reset the device. Objects about to die have to be reported through the Forget methods,
 * because the caches compare plain pointers and GL names.
 */
#include "render/gl/GLVideo.h"

#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/Window.h"
#include "engine/platform/Platform.h"
#include "render/Shader.h"
#include "render/ShaderDescription.h"
#include "render/TextureFile.h"
#include "render/gl/GLBuffers.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLTexture.h"

#include <SDL.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

namespace
{

// Stands for "not set since the caches were last cleared" in the render and sampler state tables.
// A table entry holding it differs from the values callers normally pass, so the next set goes
// through.
constexpr uint32_t kUnknownState = 0xFDFDFDFD;

// The class of a query's owner, as its log line names it.
std::string TypeNameOf(const kxOcclusionQuery& query)
{
    const char* mangled = typeid(query).name();
    // The demangler allocates its result with malloc, hence the free below, which also accepts the
    // null of a failed call. On failure the mangled name is used, so the log line still says
    // something.
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

// Turns the engine's primitive type into GL's. Triangle fans have no case of their own: they and
// unknown types share the default.
GLenum GLPrimitive(int32_t type)
{
    switch (type)
    {
    case kxPrim_PointList:
        return GL_POINTS;
    case kxPrim_LineList:
        return GL_LINES;
    case kxPrim_LineStrip:
        return GL_LINE_STRIP;
    case kxPrim_TriangleList:
        return GL_TRIANGLES;
    case kxPrim_TriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

// Blend factors by their classic numbers. 12 and 13 (both source alpha, both inverse source
// alpha) name a pair: given as the source factor they set the destination factor too; 14 and 15
// use the blend colour, which stays white as on a fresh classic device.
constexpr uint32_t kBlend_BothSrcAlpha = 12;
constexpr uint32_t kBlend_BothInvSrcAlpha = 13;

// Numbers outside the table give GL_ONE. The pair values 12 and 13 yield just their source half
// here; GLBlendPair supplies the other half.
GLenum GLBlend(uint32_t value)
{
    switch (value)
    {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
    case kBlend_BothSrcAlpha:
        return GL_SRC_ALPHA;
    case 6:
    case kBlend_BothInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    case 14:
        return GL_CONSTANT_COLOR;
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// The source and destination factors of one blend pair.
void GLBlendPair(uint32_t source, uint32_t target, GLenum& glSource, GLenum& glTarget)
{
    glSource = GLBlend(source);
    glTarget = GLBlend(target);
    // The pair values override whatever destination was asked for. Source 12 with target 2 first
    // gives source alpha and one, and ends as source alpha and one minus source alpha.
    if (source == kBlend_BothSrcAlpha)
        glTarget = GL_ONE_MINUS_SRC_ALPHA;
    else if (source == kBlend_BothInvSrcAlpha)
        glTarget = GL_SRC_ALPHA;
}

// Shared by the depth, alpha and stencil tests. The classic number for "always" is 8, which the
// default covers along with unknown values.
GLenum GLCompare(uint32_t value)
{
    switch (value)
    {
    case 1:
        return GL_NEVER;
    case 2:
        return GL_LESS;
    case 3:
        return GL_EQUAL;
    case 4:
        return GL_LEQUAL;
    case 5:
        return GL_GREATER;
    case 6:
        return GL_NOTEQUAL;
    case 7:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Operations 4 and 5 stop at the ends of the stencil range, 7 and 8 wrap around. Number 1, which
// is "keep", falls to the default.
GLenum GLStencilOp(uint32_t value)
{
    switch (value)
    {
    case 2:
        return GL_ZERO;
    case 3:
        return GL_REPLACE;
    case 4:
        return GL_INCR;
    case 5:
        return GL_DECR;
    case 6:
        return GL_INVERT;
    case 7:
        return GL_INCR_WRAP;
    case 8:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// Number 1 is plain addition and falls to the default, as does 0.
GLenum GLBlendOp(uint32_t value)
{
    switch (value)
    {
    case 2:
        return GL_FUNC_SUBTRACT;
    case 3:
        return GL_FUNC_REVERSE_SUBTRACT;
    case 4:
        return GL_MIN;
    case 5:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Plain repeat is the default, so an unknown mode tiles the texture.
GLint GLAddress(uint32_t mode)
{
    switch (mode)
    {
    case kxAddress_Mirror:
        return GL_MIRRORED_REPEAT;
    case kxAddress_Clamp:
        return GL_CLAMP_TO_EDGE;
    case kxAddress_Border:
        return GL_CLAMP_TO_BORDER;
    case kxAddress_MirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// The value a state has on a fresh device, for states not yet set.
uint32_t DefaultRenderState(int32_t state)
{
    // ApplyRenderStates reads these when one state of a group was set and its partners were not.
    // The numbers are the classic ones that the tables above translate: 4 for ZFunc is
    // less-or-equal, 8 for a compare is always, 3 for CullMode culls GL's back faces.
    switch (state)
    {
    case kxRS_ZEnable:
        return 1;
    case kxRS_FillMode:
        return 3;
    case kxRS_ZWriteEnable:
        return 1;
    case kxRS_SrcBlend:
        return 2;
    case kxRS_DestBlend:
        return 1;
    case kxRS_CullMode:
        return 3;
    case kxRS_ZFunc:
        return 4;
    case kxRS_AlphaFunc:
        return 8;
    case kxRS_StencilFail:
    case kxRS_StencilZFail:
    case kxRS_StencilPass:
    case kxRS_CCWStencilFail:
    case kxRS_CCWStencilZFail:
    case kxRS_CCWStencilPass:
        return 1;
    case kxRS_StencilFunc:
    case kxRS_CCWStencilFunc:
        return 8;
    case kxRS_StencilMask:
    case kxRS_StencilWriteMask:
        return 0xFFFFFFFF;
    case kxRS_ColorWriteEnable:
        return 15;
    case kxRS_BlendOp:
        return 1;
    case kxRS_SrcBlendAlpha:
        return 2;
    case kxRS_DestBlendAlpha:
        return 1;
    default:
        return 0;
    }
}

// Render and sampler states are 32-bit integers, so float values such as biases travel as their
// bit pattern: 1.0 is 0x3F800000. Copying the bytes is the defined way to reinterpret them; a cast
// would convert the number.
float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint32_t FloatToBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The render states GL sets together, one bit each: a changed state marks its group, and a
// draw applies the marked groups only.
enum StateGroup : uint32_t
{
    kGroup_DepthTest = 1u << 0,
    kGroup_DepthWrite = 1u << 1,
    kGroup_DepthFunc = 1u << 2,
    kGroup_Fill = 1u << 3,
    kGroup_Cull = 1u << 4,
    kGroup_AlphaTest = 1u << 5,
    kGroup_BlendEnable = 1u << 6,
    kGroup_ColourWrite = 1u << 7,
    kGroup_Scissor = 1u << 8,
    kGroup_DepthBias = 1u << 9,
    kGroup_Stencil = 1u << 10,
    kGroup_BlendFunc = 1u << 11,
};

// The group of each render state (0: a state GL has no use for), looked up on every change.
constexpr std::array<uint32_t, kxRS_Count> kStateGroups = [] {
    // ApplyRenderStates looks up just the first state of each list it checks, so the states it
    // handles together must share one group here. A state placed in another group would be missed
    // when it alone changes.
    std::array<uint32_t, kxRS_Count> groups{};
    groups[kxRS_ZEnable] = kGroup_DepthTest;
    groups[kxRS_ZWriteEnable] = kGroup_DepthWrite;
    groups[kxRS_ZFunc] = kGroup_DepthFunc;
    groups[kxRS_FillMode] = kGroup_Fill;
    groups[kxRS_CullMode] = kGroup_Cull;
    for (int32_t state : {kxRS_AlphaTestEnable, kxRS_AlphaFunc, kxRS_AlphaRef})
        groups[state] = kGroup_AlphaTest;
    groups[kxRS_AlphaBlendEnable] = kGroup_BlendEnable;
    for (int32_t state : {kxRS_SrcBlend, kxRS_DestBlend, kxRS_SeparateAlphaBlendEnable, kxRS_SrcBlendAlpha,
                          kxRS_DestBlendAlpha, kxRS_BlendOp})
        groups[state] = kGroup_BlendFunc;
    groups[kxRS_ColorWriteEnable] = kGroup_ColourWrite;
    groups[kxRS_ScissorTestEnable] = kGroup_Scissor;
    groups[kxRS_DepthBias] = groups[kxRS_SlopeScaleDepthBias] = kGroup_DepthBias;
    for (int32_t state : {kxRS_StencilEnable, kxRS_StencilFail, kxRS_StencilZFail, kxRS_StencilPass, kxRS_StencilFunc,
                          kxRS_StencilRef, kxRS_StencilMask, kxRS_StencilWriteMask, kxRS_TwoSidedStencilMode,
                          kxRS_CCWStencilFail, kxRS_CCWStencilZFail, kxRS_CCWStencilPass, kxRS_CCWStencilFunc})
        groups[state] = kGroup_Stencil;
    return groups;
}();

// Pins the GL driver's libraries in memory for the rest of the process. GLVND unloads its
// vendor libraries at exit, which would leave the driver's own exit-time allocations (and any
// report about them) without a library to belong to.
void PinDriverLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "mesa") || std::strstr(name, "_dri.so") || std::strstr(name, "gallium") ||
                         std::strstr(name, "libLLVM") || std::strstr(name, "libglapi") || std::strstr(name, "libEGL") ||
                         std::strstr(name, "libGL")))
            {
                // NOLOAD: only what is loaded already; the extra reference is never dropped.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero tells the walk to go on to the next library; any other value would end it.
            return 0;
        },
        nullptr);
}

} // namespace

// --- Construction ---------------------------------------------------------------------

GLVideo::GLVideo()
{
    // Nothing here touches GL: there is no context until CreateOrReset makes one.
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), kUnknownState);
    std::fill(std::begin(m_appliedRenderStates), std::end(m_appliedRenderStates), kUnknownState);
    for (auto& stage : m_samplerStates)
        std::fill(std::begin(stage), std::end(stage), kUnknownState);
    ComputeGammaRamp(0.0f, 0.0f, m_gammaRamp);
    // When a declaration is dropped, the device must forget it. Otherwise a new one allocated at
    // the same address would look already bound, and SetVertexFormat would skip it.
    m_declarations.onRemove = [this](kxVertexDeclaration* declaration) {
        if (m_declaration == declaration)
            m_declaration = nullptr;
    };
}

GLVideo* CreateGLVideo()
{
    RegisterTextureLoaders();
    return new GLVideo();
}

// Frees the device's objects from the users down to the context. GL names can be deleted only
// while their context is current, so the context goes last.
GLVideo::~GLVideo()
{
    if (m_context)
    {
        // With the stages, buffers and shader unbound first, the objects destroyed below are no
        // longer in use by the device.
        UnbindAll();
        delete m_debugFormat;
        m_debugFormat = nullptr;
        delete m_debugShader;
        m_debugShader = nullptr;
        for (kxTexture* surface : m_backBufferSurfaces)
            delete surface;
        m_backBufferSurfaces.clear();
        DestroyListedResources();
        ReleaseShaderDevice();
        // Removing a query takes it off the list, which ends this loop, and moves its GL name to
        // the free list. The deletion that follows therefore covers names in use and spare ones
        // alike.
        while (!m_queries.empty())
            RemoveOcclusionQuery(m_queries.back());
        if (!m_freeQueries.empty())
            glDeleteQueries(static_cast<GLsizei>(m_freeQueries.size()), m_freeQueries.data());
        glDeleteSamplers(kGLStageCount, m_samplers);
        glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteBuffers(1, &m_debugBuffer);
        ReleaseBackBuffer();
        // The context is released from the thread before it is deleted.
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    }
    else
    {
        DestroyListedResources();
    }
    // A window that came from the engine is left to its owner.
    if (m_window && m_ownsWindow)
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
    // SDL's video subsystem stays up until the program quits SDL: shutting it down here would
    // unload the GL driver while other windows (or a later device) may still use it.
}

// Brings up SDL video, a window and a GL context. Returns false with m_window and m_context null
// when this fails, so CreateOrReset can be called again.
bool GLVideo::CreateContext(kxWindow* window, VideoSize size)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            kxLog::Warning("GLVideo: Cannot create renderer.");
            kxLog::Warning("GLVideo: %hs", SDL_GetError());
            return false;
        }
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both. Version 4.5 brings the direct state access and clip control calls used
    // throughout.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    // The compatibility profile is needed for the fixed alpha test: ApplyRenderStates uses
    // GL_ALPHA_TEST and glAlphaFunc, which the core profile no longer has.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth buffer of its own. The scene is drawn into the device's back
    // buffer, and the window receives a finished colour picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* engineWindow = window != nullptr ? GetSDLWindow(window) : nullptr;
    {
        // Making the context asks the display through the GL library.
        kxDisplayFaultGuard guard;
        // GL can draw only to a window created with SDL's OpenGL flag. An engine window without it
        // cannot be used, so the device opens one of its own and owns it.
        if (engineWindow != nullptr && (SDL_GetWindowFlags(engineWindow) & SDL_WINDOW_OPENGL) != 0)
        {
            m_window = engineWindow;
            m_ownsWindow = false;
        }
        else
        {
            m_window = SDL_CreateWindow("Kerbside Rally", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, SDL_WINDOW_OPENGL);
            m_ownsWindow = true;
        }
        if (m_window)
            m_context = SDL_GL_CreateContext(static_cast<SDL_Window*>(m_window));
    }
    if (!m_context)
    {
        kxLog::Warning("GLVideo: Cannot create renderer.");
        kxLog::Warning("GLVideo: %hs", SDL_GetError());
        // SDL_GetError is read above, before this call, because destroying the window may replace
        // the message.
        if (m_window && m_ownsWindow)
            SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
        m_window = nullptr;
        return false;
    }
    // The driver's libraries are in memory only once a context exists, so this cannot be done
    // earlier.
    PinDriverLibraries();
    // Swapping does not wait for the display's refresh, so Present does not limit the frame rate.
    SDL_GL_SetSwapInterval(0);
    kxLog::Verbose("GLVideo: Created renderer.");
    return true;
}

// Makes the colour and depth storage of the scene and two framebuffers. m_presentFramebuffer keeps
// the back buffer's colour for good and is the source of the copy to the window; m_framebuffer is
// the one drawn into, and AttachTarget changes what it holds.
void GLVideo::CreateBackBuffer(VideoSize size)
{
    glCreateRenderbuffers(1, &m_backColour);
    glNamedRenderbufferStorage(m_backColour, GL_RGBA8, size.width, size.height);
    glCreateRenderbuffers(1, &m_backDepth);
    glNamedRenderbufferStorage(m_backDepth, GL_DEPTH24_STENCIL8, size.width, size.height);
    glCreateFramebuffers(1, &m_presentFramebuffer);
    glNamedFramebufferRenderbuffer(m_presentFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColour);
    if (!m_framebuffer)
        glCreateFramebuffers(1, &m_framebuffer);
    // No GL object has this number, so the next AttachTarget finds a difference and attaches both
    // colour and depth.
    m_attachedColour = m_attachedDepth = 0xFFFFFFFF;
    m_attachedColourLayer = -1;
}

// The window takes the window size asked for (or else the back buffer's), centred on the
// desktop when it is a window; making the context current again has the driver pick up the
// drawable's new size.
void GLVideo::ResizeWindow(VideoSize backBuffer)
{
    auto* window = static_cast<SDL_Window*>(m_window);
    if (IsFullScreenWindow(window))
        return; // it keeps the desktop's mode; the picture is scaled at present
    const VideoSize size = m_windowSize.width > 0 && m_windowSize.height > 0 ? m_windowSize : backBuffer;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // A window that already has the right size is left where the user put it.
    if (width == size.width && height == size.height)
        return;
    SDL_SetWindowSize(window, size.width, size.height);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0)
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(m_context));
}

bool GLVideo::IsFullScreenWindow(void* window)
{
    return window != nullptr && (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The names must go back to 0: CreateBackBuffer makes m_framebuffer only when it finds it 0, and a
// second release then does nothing.
void GLVideo::ReleaseBackBuffer()
{
    if (m_presentFramebuffer)
        glDeleteFramebuffers(1, &m_presentFramebuffer);
    if (m_framebuffer)
        glDeleteFramebuffers(1, &m_framebuffer);
    if (m_backColour)
        glDeleteRenderbuffers(1, &m_backColour);
    if (m_backDepth)
        glDeleteRenderbuffers(1, &m_backDepth);
    m_presentFramebuffer = m_framebuffer = m_backColour = m_backDepth = 0;
}

// Creates the device on the first call that succeeds and resets it on later ones. Both paths then
// meet: the caches are cleared, GL gets the default state, and the back buffer becomes the target
// with a full viewport. A size that is not positive is ignored, and a failed creation leaves
// m_created false so that the next call starts over.
void GLVideo::CreateOrReset(kxWindow* window, VideoSize size, std::vector<kxTexture*>* backBuffers)
{
    // A reset without a window keeps the one known from before.
    if (window != nullptr)
        m_engineWindow = window;
    if (!m_created)
    {
        if (size.width <= 0 || size.height <= 0)
            return;
        if (!CreateContext(window, size))
            return;
        m_driverName = kxString::FromUtf8(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        m_description = kxString::FromUtf8(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        m_hasS3tc = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc");
        m_flags |= kxVideo_HardwareVertexProcessing | kxVideo_HardwareTransform;
        // An OpenGL 4.5 device runs everything shader model 3 asks for; the names stay at
        // the highest model the shader files are written for.
        m_pixelShaderVersion = m_vertexShaderVersion = 30;
        m_pixelShaderName = FormatWide("ps_%d_%d", 2, 0);
        m_vertexShaderName = FormatWide("vs_%d_%d", 2, 0);
        kxLog::Verbose("GLVideo: PixelShaderVersion = %s", m_pixelShaderName);
        kxLog::Verbose("GLVideo: VertexShaderVersion = %s", m_vertexShaderName);

        glCreateVertexArrays(1, &m_vertexArray);
        // One vertex array object serves all draws; the buffer and format setters change it in
        // place.
        glBindVertexArray(m_vertexArray);
        // Each texture unit gets a sampler object once and keeps it. A bound sampler object
        // overrides the parameters stored in the texture, so two fronts over one texture can be
        // sampled differently.
        glCreateSamplers(kGLStageCount, m_samplers);
        for (int32_t stage = 0; stage < kGLStageCount; ++stage)
            glBindSampler(static_cast<GLuint>(stage), m_samplers[stage]);
        glCreateBuffers(1, &m_debugBuffer);
        // Room for three vertices of 16 bytes, enough for the largest debug shape, a triangle.
        glNamedBufferData(m_debugBuffer, 3 * 16, nullptr, GL_STREAM_DRAW);
        CreateBackBuffer(size);
        m_backBufferWidth = size.width;
        m_backBufferHeight = size.height;
        std::vector<VertexElement> debugElements(2);
        // Position at byte 0 and colour at byte 12: this must match the layout of DebugVertex, or
        // the debug shapes read garbage.
        debugElements[0] = {0, 0, kxDecl_Float3, 0, kxUsage_Position, 0};
        debugElements[1] = {0, 12, kxDecl_Color, 0, kxUsage_Color, 0};
        m_debugFormat = CreateVertexFormat(debugElements);
        m_maxMipLevel = 0;
    }
    else
    {
        if (size.width <= 0 || size.height <= 0)
            return;
        // The loop runs over a copy, so a listener may add or remove listeners from its callback
        // without breaking the walk. Listeners hear of the loss while the old objects still exist.
        for (kxVideoListener* listener : std::vector<kxVideoListener*>(m_listeners))
            listener->OnDeviceLost(this);
        // Lost resources must not be bound while they are released.
        UnbindAll();
        ReleaseLostResources();
        // Remembers which queries had a GL name, so that the same ones get a fresh name below. A
        // result still pending is dropped, and its owner gets no answer for it.
        std::vector<kxOcclusionQuery*> hadQuery;
        for (kxOcclusionQuery* query : m_queries)
        {
            if (query->query)
            {
                glDeleteQueries(1, &query->query);
                query->query = 0;
                query->pending = false;
                hadQuery.push_back(query);
            }
        }
        if (!m_freeQueries.empty())
            glDeleteQueries(static_cast<GLsizei>(m_freeQueries.size()), m_freeQueries.data());
        // The names just deleted must leave the free list, or AddOcclusionQuery would hand them
        // out again.
        m_freeQueries.clear();

        // Back buffer surfaces handed out by an earlier call are deleted here. Pointers to them
        // are dead after a reset, and the caller has to ask for new ones through backBuffers.
        for (kxTexture* surface : m_backBufferSurfaces)
            delete surface;
        m_backBufferSurfaces.clear();
        ReleaseBackBuffer();
        // The window is resized while no back buffer exists; the new one follows in the size asked
        // for, which may differ from the window's.
        ResizeWindow(size);
        CreateBackBuffer(size);

        for (kxOcclusionQuery* query : hadQuery)
            glCreateQueries(GL_SAMPLES_PASSED, 1, &query->query);
        m_backBufferWidth = size.width;
        m_backBufferHeight = size.height;
        // New GL objects for the resources released above. Their contents are not restored here,
        // so the listeners called at the end are the place to fill them.
        RecreateLostResources();
        // Sent twice, the second time unchanged, so that a driver that compares sees a change.
        m_gammaRamp[0] = static_cast<uint16_t>(255 - m_gammaRamp[0]);
        SendGammaRamp();
        m_gammaRamp[0] = static_cast<uint16_t>(255 - m_gammaRamp[0]);
        SendGammaRamp();
        for (kxVideoListener* listener : std::vector<kxVideoListener*>(m_listeners))
            listener->OnDeviceReset(this);
    }

    // Both paths.
    const bool firstCreation = !m_created;
    if (backBuffers)
    {
        // The caller chooses the number of surfaces by the length of its vector. They all wrap the
        // same renderbuffer and do not own it, so deleting one leaves the back buffer alone.
        for (kxTexture*& entry : *backBuffers)
        {
            entry = new GLRenderSurface(this, m_backColour, DeviceFormat::A8R8G8B8, size.width, size.height, false);
            m_backBufferSurfaces.push_back(entry);
        }
    }
    // Set before the shader is loaded, because the device's creation methods answer null until it
    // is true.
    m_created = true;
    // The debug points, lines and triangles draw with the engine's line shader; it reads the
    // camera's matrices from the block SetViewport is given.
    if (firstCreation)
        m_debugShader = LoadShader(u"kxLine.KXS");
    // Support is worked out again after a reset.
    m_formatSupport.clear();
    // Both calls are needed, in this order: the tables are marked unset, then GL receives the
    // state that unset entries stand for.
    InvalidateCaches();
    ApplyDefaultState();
    // Back to the device's own colour and depth buffers. The top entries of the two stacks are
    // cleared with them, since the setters keep those equal to the current target.
    m_renderTarget = nullptr;
    m_depthStencil = nullptr;
    m_renderTargets.back() = nullptr;
    m_depthStencils.back() = nullptr;
    AttachTarget();
    SetViewport(nullptr, {0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)}, 0.0f, 1.0f);
    FillDisplayModes();
    // Full screen keeps the desktop's mode, and a window may be larger or smaller than the
    // picture: the picture is scaled onto it, and the pointer is mapped back into its pixels.
    if (m_engineWindow != nullptr && m_window != nullptr)
    {
        m_engineWindow->pictureWidth = size.width;
        m_engineWindow->pictureHeight = size.height;
    }
}

// Resets in place: same size, same window, and no new back buffer surfaces for the caller.
void GLVideo::ResetDevice()
{
    CreateOrReset(nullptr, {m_backBufferWidth, m_backBufferHeight}, nullptr);
}

// Makes the device forget what it believes GL holds. States stay unset until someone sets them
// again: ApplyRenderStates skips unset states, so this alone sends nothing.
void GLVideo::InvalidateCaches()
{
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), kUnknownState);
    std::fill(std::begin(m_appliedRenderStates), std::end(m_appliedRenderStates), kUnknownState);
    for (auto& stage : m_samplerStates)
        std::fill(std::begin(stage), std::end(stage), kUnknownState);
    // Marks all groups, including bits no group uses, so that the next draw looks at each of them.
    m_dirtyStateGroups = 0xFFFFFFFF;
    // A number no program or pipeline has, so the next UseProgram or UsePipeline call reaches GL
    // even for 0.
    m_boundProgram = m_boundPipeline = 0xFFFFFFFF;
}

void GLVideo::ApplyDefaultState()
{
    // The engine's conventions: depth 0..1 and framebuffer row 0 at the top of the picture.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // The engine's front faces wind clockwise on screen.
    glFrontFace(GL_CW);
    // A fresh device tests depth, less-or-equal (the states' defaults): GL starts with the test
    // off, and a state nobody sets is never sent.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glBindVertexArray(m_vertexArray);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Lets the vertex shader set the size of points; without it GL ignores the size a shader
    // writes.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_DITHER);
    // The classic device's blend factor: white, and nothing in the engine changes it.
    glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void GLVideo::FillDisplayModes()
{
    m_displayModes.clear();
    // Asks the first display only. An error gives a negative count, the loop does not run, and the
    // list stays empty.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        // Drivers without a real display (the offscreen one) report an empty 0 x 0 mode.
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0 || SDL_BYTESPERPIXEL(mode.format) == 0)
            continue;
        // Depth in stored bits, as the game's mode texts count it: SDL calls the usual
        // four-byte X8R8G8B8 mode 24-bit, the game's "800*600@32".
        const int depth = SDL_BYTESPERPIXEL(mode.format) * 8;
        m_displayModes.push_back({mode.w, mode.h, static_cast<int32_t>(depth)});
    }
}

// Listeners are not checked for duplicates: one added twice is called twice, and RemoveListener
// takes out one entry per call. The device does not own them.
void GLVideo::AddListener(kxVideoListener* listener)
{
    m_listeners.push_back(listener);
}

bool GLVideo::RemoveListener(kxVideoListener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end())
        return false;
    m_listeners.erase(found);
    return true;
}

// Keeps the ramp in m_gammaRamp as well as sending it, so that a reset can send it again.
void GLVideo::SetGamma(float black, float clip)
{
    ComputeGammaRamp(black, clip, m_gammaRamp);
    SendGammaRamp();
}

void GLVideo::SendGammaRamp()
{
    // Displays without a gamma ramp (and the offscreen driver) refuse it; the ramp is kept.
    if (m_window)
        SDL_SetWindowGammaRamp(static_cast<SDL_Window*>(m_window), m_gammaRamp, m_gammaRamp, m_gammaRamp);
}

// --- Resources ------------------------------------------------------------------------

bool GLVideo::IsFormatSupported(FormatUsage usage, DeviceFormat format)
{
    // Answers are remembered per pair of usage and format until the next CreateOrReset.
    for (const FormatSupport& entry : m_formatSupport)
    {
        if (entry.usage == usage && entry.format == format)
            return entry.supported;
    }
    bool supported;
    // The order of the tests sets the rules: depth formats serve as depth buffers and nothing
    // else, compressed ones as plain textures and only with the S3TC extension, and any other real
    // format serves everywhere. DXT1 as a render target is therefore refused even where S3TC
    // exists.
    if (usage == FormatUsage::DepthStencil)
        supported = IsDepthFormat(format);
    else if (IsDepthFormat(format))
        supported = false;
    else if (IsCompressedFormat(format))
        supported = m_hasS3tc && usage == FormatUsage::Texture;
    else
        supported = format != DeviceFormat::None;
    m_formatSupport.push_back({usage, format, supported});
    return supported;
}

// Makes a texture resource with a front over it, or returns null when the device is not created,
// no usable format is found or a size is missing. The format may differ from the one asked for, so
// callers who write texels should ask the texture for its format.
kxTexture* GLVideo::CreateTexture(const TextureDesc& desc)
{
    if (!m_created)
        return nullptr;
    int32_t usage = 0;
    if (desc.dynamic)
        usage |= kxUsage_Dynamic;
    if (desc.renderTarget)
        usage |= kxUsage_RenderTarget;
    if (desc.autoMipMap)
        usage |= kxUsage_AutoGenMipMap;
    // Render targets and dynamic textures go to the default pool, which a reset releases and
    // recreates empty (LostOnReset). The others are managed and keep their GL object and texels.
    const ResourcePool pool = (desc.renderTarget || desc.dynamic) ? ResourcePool::Default : ResourcePool::Managed;
    const FormatUsage formatUsage = desc.renderTarget ? FormatUsage::RenderTarget : FormatUsage::Texture;
    const DeviceFormat format =
        ChooseTextureFormat([this](FormatUsage u, DeviceFormat f) { return IsFormatSupported(u, f); }, formatUsage,
                            EngineToDeviceFormat(desc.format));
    if (format == DeviceFormat::None)
        return nullptr;
    switch (desc.kind)
    {
    case kxTexture_2D: {
        if (desc.width <= 0 || desc.height <= 0)
            return nullptr;
        auto* resource = new GLTextureResource(this, kxTexture_2D, format, usage, pool, desc.imageWidth,
                                               desc.imageHeight, desc.width, desc.height, 1, desc.levels);
        // The front takes the first reference on the resource; when the last front is deleted, the
        // resource goes too.
        return new GLTexture2D(this, resource);
    }
    case kxTexture_Cube: {
        // A cube uses imageWidth as its edge for all sizes; the height fields of the description
        // are not read.
        if (desc.imageWidth <= 0)
            return nullptr;
        auto* resource = new GLTextureResource(this, kxTexture_Cube, format, usage, pool, desc.imageWidth,
                                               desc.imageWidth, desc.imageWidth, desc.imageWidth, 1, desc.levels);
        return new GLCubeTexture(this, resource);
    }
    case kxTexture_Volume: {
        if (desc.imageWidth <= 0 || desc.imageHeight <= 0 || desc.width <= 0)
            return nullptr;
        // For a volume the description's width field is the number of slices. An imageWidth and
        // imageHeight of 64 with a width of 16 make 64 x 64 x 16 texels.
        auto* resource =
            new GLTextureResource(this, kxTexture_Volume, format, usage, pool, desc.imageWidth, desc.imageHeight,
                                  desc.imageWidth, desc.imageHeight, desc.width, desc.levels);
        return new GLVolumeTexture(this, resource);
    }
    default:
        return nullptr;
    }
}

// A drawable surface that cannot be sampled. Unlike CreateTexture it looks for no substitute
// format: one that GL has no entry for, or a compressed one, gives null.
kxTexture* GLVideo::CreateRenderSurface(const TextureDesc& desc)
{
    GLFormatInfo info;
    const DeviceFormat format = EngineToDeviceFormat(desc.format);
    if (!m_created || desc.imageWidth <= 0 || desc.imageHeight <= 0 || !GetGLFormatInfo(format, &info) ||
        IsCompressedFormat(format))
        return nullptr;
    GLuint renderbuffer = 0;
    glCreateRenderbuffers(1, &renderbuffer);
    glNamedRenderbufferStorage(renderbuffer, info.internalFormat, desc.imageWidth, desc.imageHeight);
    // The last argument hands the renderbuffer to the surface, whose destructor deletes it.
    return new GLRenderSurface(this, renderbuffer, format, desc.imageWidth, desc.imageHeight, true);
}

kxShader* GLVideo::LoadShader(const kxString& name)
{
    return LoadShaderInstance(name);
}

kxVertexBuffer* GLVideo::CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware)
{
    if (!m_created || stride <= 0 || count <= 0)
        return nullptr;
    // Without hardware processing the buffer lives in system memory, dynamic or not. With it,
    // dynamic buffers go to the default pool and static ones to the managed pool.
    int32_t usage = kxUsage_WriteOnly | (dynamic ? kxUsage_Dynamic : 0) | (hardware ? 0 : kxUsage_SoftwareProcessing);
    ResourcePool pool =
        !hardware ? ResourcePool::SystemMemory : (dynamic ? ResourcePool::Default : ResourcePool::Managed);
    return new GLVertexBuffer(this, stride, count, usage, pool);
}

kxIndexBuffer* GLVideo::CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware)
{
    if (!m_created || count <= 0)
        return nullptr;
    int32_t usage = kxUsage_WriteOnly | (dynamic ? kxUsage_Dynamic : 0) | (hardware ? 0 : kxUsage_SoftwareProcessing);
    ResourcePool pool =
        !hardware ? ResourcePool::SystemMemory : (dynamic ? ResourcePool::Default : ResourcePool::Managed);
    // The third argument turns true from 65,537 vertices up. With exactly 65,536 the highest index
    // is 65,535, which still fits 16 bits.
    return new GLIndexBuffer(this, count, vertexCount > 0x10000, usage, pool);
}

kxVertexFormat* GLVideo::CreateVertexFormat(const std::vector<VertexElement>& elements)
{
    // The device's declaration cache calls the function below when it needs a new declaration.
    // SetVertexFormat compares declarations by address, so formats that share one cost no switch.
    return m_declarations.Acquire(elements, [](const std::vector<VertexElement>& list) -> kxVertexDeclaration* {
        return new GLVertexDeclaration(list);
    });
}

kxDepthStencil* GLVideo::CreateDepthStencil(VideoSize size, int32_t format, bool autoDiscard, kxTexture* target)
{
    if (!m_created)
        return nullptr;
    // Without a target the depth buffer is meant for the back buffer, whose format stands in. The
    // second test below accepts any pairing of colour and depth format.
    const DeviceFormat targetFormat = target ? EngineToDeviceFormat(target->GetFormat()) : DeviceFormat::A8R8G8B8;
    const DeviceFormat depthFormat =
        ChooseDepthFormat([this](FormatUsage u, DeviceFormat f) { return IsFormatSupported(u, f); },
                          [](DeviceFormat, DeviceFormat) { return true; }, targetFormat, EngineToDeviceFormat(format));
    return new GLDepthStencil(this, size.width, size.height, depthFormat, autoDiscard);
}

// --- Bindings -------------------------------------------------------------------------

void GLVideo::AttachTarget()
{
    // Brings the framebuffer's attachments in line with m_renderTarget and m_depthStencil. Null
    // means the device's own back buffer or depth buffer. What is attached is remembered, so
    // repeated calls with the same targets cost no GL call.
    GLuint colour = m_backColour;
    GLint layer = -1;
    bool isTexture = false;
    if (m_renderTarget)
    {
        // A target of a kind not listed below leaves 0, which detaches the colour buffer.
        colour = 0;
        switch (m_renderTarget->GetKind())
        {
        case kxTexture_2D:
            colour = static_cast<GLTexture2D*>(m_renderTarget)->GetResource()->GetName();
            isTexture = true;
            break;
        case kxTexture_CubeFace:
            colour = static_cast<GLCubeFace*>(m_renderTarget)->GetCube()->GetName();
            layer = static_cast<GLCubeFace*>(m_renderTarget)->GetFaceIndex();
            isTexture = true;
            break;
        case kxTexture_RenderSurface:
            colour = static_cast<GLRenderSurface*>(m_renderTarget)->GetRenderbuffer();
            break;
        default:
            break;
        }
    }
    // Texture and renderbuffer names are counted apart, so the kind is part of the key.
    if (colour != m_attachedColour || layer != m_attachedColourLayer || isTexture != m_attachedColourIsTexture)
    {
        // A cube face needs the layer call: attaching the cube's texture without a layer would
        // bind all six faces as a layered target.
        if (!colour)
            glNamedFramebufferRenderbuffer(m_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        else if (layer >= 0)
            glNamedFramebufferTextureLayer(m_framebuffer, GL_COLOR_ATTACHMENT0, colour, 0, layer);
        else if (isTexture)
            glNamedFramebufferTexture(m_framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
        else
            glNamedFramebufferRenderbuffer(m_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        m_attachedColour = colour;
        m_attachedColourLayer = layer;
        m_attachedColourIsTexture = isTexture;
        CountStateCall();
    }
    GLuint depth = m_backDepth;
    DeviceFormat depthFormat = DeviceFormat::D24S8;
    if (m_depthStencil)
    {
        auto* surface = static_cast<GLDepthStencil*>(m_depthStencil);
        depth = surface->GetName();
        depthFormat = surface->GetFormat();
    }
    if (depth != m_attachedDepth)
    {
        // D24S8 is the only format here with stencil bits. For the others the stencil attachment
        // is emptied, because a depth-only buffer there would make the framebuffer incomplete.
        const bool hasStencil = depthFormat == DeviceFormat::D24S8;
        glNamedFramebufferRenderbuffer(m_framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glNamedFramebufferRenderbuffer(m_framebuffer, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, hasStencil ? depth : 0);
        m_attachedDepth = depth;
        CountStateCall();
    }
}

// Switches the colour target, or returns to the back buffer for null, and sets the viewport to the
// whole target. A caller that wants a smaller viewport has to set it afterwards. The depth buffer
// stays as it is.
void GLVideo::SetRenderTarget(kxTexture* texture)
{
    m_renderTargets.back() = texture;
    // A texture must not be sampled while it is drawn into: GL leaves the result undefined. All
    // stages are emptied, so textures have to be bound again after a target switch.
    for (int32_t stage = 0; stage < kGLStageCount; ++stage)
        SetStageTexture(stage, nullptr);
    m_renderTarget = texture;
    AttachTarget();
    ViewRect rect{0.0f, 0.0f, static_cast<float>(m_backBufferWidth), static_cast<float>(m_backBufferHeight)};
    if (texture)
    {
        TextureSize size = texture->GetImageSize();
        // A render surface answers 0 to the usual size questions, so its pixel size is asked for
        // instead; otherwise the viewport would be empty.
        if (texture->GetKind() == kxTexture_RenderSurface)
        {
            auto* surface = static_cast<GLRenderSurface*>(texture);
            size = {static_cast<float>(surface->GetPixelWidth()), static_cast<float>(surface->GetPixelHeight())};
        }
        rect = {0.0f, 0.0f, size.width, size.height};
    }
    SetViewport(nullptr, rect, 0.0f, 1.0f);
}

void GLVideo::SetDepthStencil(kxDepthStencil* surface)
{
    m_depthStencils.back() = surface;
    m_depthStencil = surface;
    AttachTarget();
}

// Parameters given here become the parent of the debug shader's, which is how debug shapes find
// the camera. Null leaves the earlier parent in place, as SetRenderTarget relies on.
void GLVideo::SetViewport(kxShaderParams* params, const ViewRect& rect, float minZ, float maxZ)
{
    if (params && m_debugShader)
        m_debugShader->SetParent(params);
    // Kept because Present changes GL's viewport for the window and puts this one back afterwards.
    StoreViewport(rect);
    glViewport(static_cast<GLint>(rect.x0), static_cast<GLint>(rect.y0), m_viewportWidth, m_viewportHeight);
    glDepthRangef(minZ, maxZ);
    CountStateCall();
}

// Binds a buffer to a stream. Null clears that stream and all higher ones: with streams 0, 1 and 2
// set, clearing 1 leaves just stream 0. Callers with several streams should therefore set them in
// rising order.
void GLVideo::SetVertexBuffer(int32_t stream, kxVertexBuffer* buffer)
{
    if (stream < 0 || stream >= kxAttrib_Count)
        return;
    if (!buffer)
    {
        for (size_t s = static_cast<size_t>(stream); s < m_streams.size(); ++s)
        {
            if (m_streams[s].buffer)
            {
                glVertexArrayVertexBuffer(m_vertexArray, static_cast<GLuint>(s), 0, 0, 16);
                CountStateCall();
            }
        }
        if (m_streams.size() > static_cast<size_t>(stream))
            m_streams.resize(static_cast<size_t>(stream));
        return;
    }
    // Streams skipped over by a higher number become empty entries with no buffer.
    if (m_streams.size() <= static_cast<size_t>(stream))
        m_streams.resize(static_cast<size_t>(stream) + 1);
    StreamBinding& binding = m_streams[static_cast<size_t>(stream)];
    if (binding.buffer != buffer || binding.offset != 0)
    {
        glVertexArrayVertexBuffer(m_vertexArray, static_cast<GLuint>(stream),
                                  static_cast<GLVertexBuffer*>(buffer)->GetName(), 0, buffer->GetStride());
        CountStateCall();
    }
    binding = {buffer, 0};
}

// The index buffer is part of the vertex array object, so it stays bound from draw to draw until
// it is changed here.
void GLVideo::SetIndexBuffer(kxIndexBuffer* buffer)
{
    if (buffer == m_indexBuffer)
        return;
    glVertexArrayElementBuffer(m_vertexArray, buffer ? static_cast<GLIndexBuffer*>(buffer)->GetName() : 0);
    CountStateCall();
    m_indexBuffer = buffer;
}

// Describes to the vertex array how attributes lie in the streams. Formats and buffers are set
// apart from each other, so changing a buffer does not require its format to be sent again.
void GLVideo::SetVertexFormat(kxVertexFormat* format)
{
    kxVertexDeclaration* declaration = format ? static_cast<kxVertexFormatHandle*>(format)->GetDeclaration() : nullptr;
    if (declaration == m_declaration)
        return;
    const uint32_t previousMask = m_enabledAttributes;
    m_declaration = declaration;
    uint32_t mask = 0;
    // Null or a declaration that was not created leaves the mask at 0, which switches all
    // attributes off below.
    if (declaration && declaration->IsCreated())
    {
        auto* gl = static_cast<GLVertexDeclaration*>(declaration);
        mask = gl->GetLocationMask();
        for (const GLVertexDeclaration::Attribute& attribute : gl->GetAttributes())
        {
            glVertexArrayAttribFormat(m_vertexArray, attribute.location, attribute.size, attribute.type,
                                      attribute.normalized ? GL_TRUE : GL_FALSE, attribute.offset);
            glVertexArrayAttribBinding(m_vertexArray, attribute.location, attribute.stream);
        }
    }
    // Only attributes whose bit differs are switched. From mask 0111 to 0101, location 1 is turned
    // off and the others are left alone.
    for (uint32_t location = 0; location < kxAttrib_Count; ++location)
    {
        const uint32_t bit = 1u << location;
        if ((mask & bit) && !(previousMask & bit))
            glEnableVertexArrayAttrib(m_vertexArray, location);
        else if (!(mask & bit) && (previousMask & bit))
            glDisableVertexArrayAttrib(m_vertexArray, location);
    }
    m_enabledAttributes = mask;
    CountStateCall();
}

// Remembers the shader, its pass key and the style for the draws that follow; nothing is sent to
// GL yet. The style is stored as the shader's own index and no longer as the id passed in. Without
// a shader it is -2.
void GLVideo::SetShader(kxShader* shader, int32_t key, int32_t style)
{
    m_shader = shader;
    m_shaderKey = key;
    m_shaderStyle = shader ? shader->StyleIndexForId(style) : -2;
}

void GLVideo::SetShaderDetail(int32_t level)
{
    ApplyShaderDetailLevel(level);
}

// Drops what the device has bound except the render targets. Clearing stream 0 clears the higher
// streams as well.
void GLVideo::UnbindAll()
{
    for (int32_t stage = 0; stage < kGLStageCount; ++stage)
        SetStageTexture(stage, nullptr);
    SetVertexBuffer(0, nullptr);
    SetIndexBuffer(nullptr);
    SetVertexFormat(nullptr);
    SetShader(nullptr, 0, 0);
    UseProgram(0);
}

// Program 0 means none. The cache must hold the program really in use, so code that calls
// glUseProgram itself would make later calls here skip wrongly.
void GLVideo::UseProgram(uint32_t program)
{
    if (program == m_boundProgram)
        return;
    glUseProgram(program);
    m_boundProgram = program;
    CountStateCall();
}

void GLVideo::UsePipeline(uint32_t pipeline)
{
    // A current program hides the pipeline.
    UseProgram(0);
    if (pipeline == m_boundPipeline)
        return;
    glBindProgramPipeline(pipeline);
    m_boundPipeline = pipeline;
    CountStateCall();
}

// For a program about to be deleted. GL may give its number to a new program, and UseProgram would
// then take the new one for the old and not bind it.
void GLVideo::ForgetProgram(uint32_t program)
{
    if (program == m_boundProgram)
        m_boundProgram = 0xFFFFFFFF;
}

void GLVideo::ForgetPipeline(uint32_t pipeline)
{
    if (pipeline == m_boundPipeline)
        m_boundPipeline = 0xFFFFFFFF;
}

void GLVideo::CountConstantUpload(bool sent)
{
    if (sent)
        ++m_statistics.constantUploads;
    else
        ++m_statistics.skippedConstantUploads;
}

// Called by textures and surfaces as they are destroyed. It compares the object's address, so
// clones over the same resource stay bound.
void GLVideo::ForgetBoundTexture(kxTexture* texture)
{
    for (int32_t stage = 0; stage < kGLStageCount; ++stage)
    {
        if (m_stageTextures[stage] == texture)
            SetStageTexture(stage, nullptr);
    }
    if (m_renderTarget == texture)
    {
        m_renderTarget = nullptr;
        // The same target may sit on the stack more than once; each entry is cleared, so that
        // restoring a target later cannot bring back a dead pointer.
        for (kxTexture*& entry : m_renderTargets)
        {
            if (entry == texture)
                entry = nullptr;
        }
        // The framebuffer still holds the dying object, so the back buffer is attached at once.
        if (m_context)
            AttachTarget();
    }
}

// The counterpart for GL names: a resource calls it before it deletes its texture object. Several
// stages can hold the same name through different clones, so all of them are searched.
void GLVideo::ForgetTextureObject(uint32_t texture)
{
    for (int32_t stage = 0; stage < kGLStageCount; ++stage)
    {
        if (m_stageObjects[stage] == texture)
        {
            glBindTextureUnit(static_cast<GLuint>(stage), 0);
            m_stageObjects[stage] = 0;
            m_stageTextures[stage] = nullptr;
        }
    }
    // Makes the next AttachTarget attach again even if a new texture gets the same number. The
    // kind is checked because a renderbuffer may carry the number of this texture.
    if (m_attachedColour == texture && m_attachedColourIsTexture)
        m_attachedColour = 0xFFFFFFFF;
}

// Serves vertex, index and depth buffers alike by comparing addresses, hence the untyped pointer.
void GLVideo::ForgetBuffer(const void* buffer)
{
    for (size_t s = 0; s < m_streams.size(); ++s)
    {
        // Clearing a stream also drops the ones above it and shortens the list, and the loop reads
        // the size anew each time. Streams above the dead buffer have to be set again.
        if (m_streams[s].buffer == buffer)
            SetVertexBuffer(static_cast<int32_t>(s), nullptr);
    }
    if (m_indexBuffer == buffer)
        SetIndexBuffer(nullptr);
    if (m_depthStencil == buffer)
    {
        m_depthStencil = nullptr;
        for (kxDepthStencil*& entry : m_depthStencils)
        {
            if (entry == buffer)
                entry = nullptr;
        }
        if (m_context)
            AttachTarget();
    }
}

// --- States ---------------------------------------------------------------------------

void GLVideo::SetRenderState(int32_t state, uint32_t value)
{
    if (state < 0 || state >= kxRS_Count || m_renderStates[state] == value)
        return;
    m_renderStates[state] = value;
    m_dirtyStateGroups |= kStateGroups[static_cast<size_t>(state)];
}

// Sends GL the states that differ from what it last received, group by group. DrawPasses calls it
// after the shader's pass has begun, so states the pass sets count for its own draw.
void GLVideo::ApplyRenderStates()
{
    if (m_dirtyStateGroups == 0)
        return;
    const uint32_t dirty = m_dirtyStateGroups;
    m_dirtyStateGroups = 0;
    // Fills in partners nobody has set. With SrcBlend at 5 and nothing else, DestBlend reads as 1,
    // and GL gets source alpha and zero.
    auto value = [this](int32_t state) {
        return m_renderStates[state] == kUnknownState ? DefaultRenderState(state) : m_renderStates[state];
    };
    // Only a marked group is compared with what GL was last sent.
    auto changed = [this, dirty](std::initializer_list<int32_t> states) {
        if ((dirty & kStateGroups[static_cast<size_t>(*states.begin())]) == 0)
            return false;
        bool any = false;
        // The loop does not stop at the first difference: each state has to be recorded as sent,
        // since the caller sends the whole group. Unset states are passed over, so they cause no
        // call by themselves.
        for (int32_t state : states)
        {
            if (m_appliedRenderStates[state] != m_renderStates[state] && m_renderStates[state] != kUnknownState)
            {
                m_appliedRenderStates[state] = m_renderStates[state];
                any = true;
            }
        }
        if (any)
            ++m_stateCalls;
        return any;
    };

    if (changed({kxRS_ZEnable}))
        value(kxRS_ZEnable) ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (changed({kxRS_ZWriteEnable}))
        glDepthMask(value(kxRS_ZWriteEnable) ? GL_TRUE : GL_FALSE);
    if (changed({kxRS_ZFunc}))
        glDepthFunc(GLCompare(value(kxRS_ZFunc)));
    if (changed({kxRS_FillMode}))
    {
        // Classic numbers: 1 points, 2 lines, 3 and the rest filled.
        const uint32_t fill = value(kxRS_FillMode);
        glPolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : (fill == 2 ? GL_LINE : GL_FILL));
    }
    if (changed({kxRS_CullMode}))
    {
        // GL's front faces are the engine's clockwise ones (see ApplyDefaultState).
        const uint32_t cull = value(kxRS_CullMode);
        // 2 culls GL's front faces and 3 its back faces. Other values, such as the 1 that
        // BeginScene sets, switch culling off.
        if (cull == 2 || cull == 3)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == 2 ? GL_FRONT : GL_BACK);
        }
        else
        {
            glDisable(GL_CULL_FACE);
        }
    }
    if (changed({kxRS_AlphaTestEnable, kxRS_AlphaFunc, kxRS_AlphaRef}))
    {
        if (value(kxRS_AlphaTestEnable))
        {
            glEnable(GL_ALPHA_TEST);
            // The reference is a byte and GL wants a fraction: 128 becomes 128 / 255, about 0.502.
            // Bits above the low eight are ignored.
            glAlphaFunc(GLCompare(value(kxRS_AlphaFunc)), static_cast<float>(value(kxRS_AlphaRef) & 0xFF) / 255.0f);
        }
        else
        {
            glDisable(GL_ALPHA_TEST);
        }
    }
    if (changed({kxRS_AlphaBlendEnable}))
        value(kxRS_AlphaBlendEnable) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    // The factors are sent when they change, blending on or off: switching blending on and off
    // between draws then costs one call each time.
    if (changed({kxRS_SrcBlend, kxRS_DestBlend, kxRS_SeparateAlphaBlendEnable, kxRS_SrcBlendAlpha, kxRS_DestBlendAlpha,
                 kxRS_BlendOp}))
    {
        GLenum source, target;
        GLBlendPair(value(kxRS_SrcBlend), value(kxRS_DestBlend), source, target);
        // Alpha uses the colour factors unless separate alpha blending is on. The blend operation
        // applies to both in either case.
        GLenum sourceAlpha = source, targetAlpha = target;
        if (value(kxRS_SeparateAlphaBlendEnable))
            GLBlendPair(value(kxRS_SrcBlendAlpha), value(kxRS_DestBlendAlpha), sourceAlpha, targetAlpha);
        glBlendFuncSeparate(source, target, sourceAlpha, targetAlpha);
        glBlendEquation(GLBlendOp(value(kxRS_BlendOp)));
    }
    if (changed({kxRS_ColorWriteEnable}))
    {
        const uint32_t mask = value(kxRS_ColorWriteEnable);
        // Bits 1, 2, 4 and 8 allow writes to red, green, blue and alpha. 15 writes all four, 7
        // leaves alpha untouched.
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
    if (changed({kxRS_ScissorTestEnable}))
        value(kxRS_ScissorTestEnable) ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    if (changed({kxRS_DepthBias, kxRS_SlopeScaleDepthBias}))
    {
        const float bias = BitsToFloat(value(kxRS_DepthBias));
        const float slope = BitsToFloat(value(kxRS_SlopeScaleDepthBias));
        if (bias != 0.0f || slope != 0.0f)
        {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // The bias is in depth units; GL counts steps of the 24-bit depth buffer.
            glPolygonOffset(slope, bias * 16777216.0f);
        }
        else
        {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    if (changed({kxRS_StencilEnable, kxRS_StencilFail, kxRS_StencilZFail, kxRS_StencilPass, kxRS_StencilFunc,
                 kxRS_StencilRef, kxRS_StencilMask, kxRS_StencilWriteMask, kxRS_TwoSidedStencilMode,
                 kxRS_CCWStencilFail, kxRS_CCWStencilZFail, kxRS_CCWStencilPass, kxRS_CCWStencilFunc}))
    {
        // While the test is off, changed stencil settings are noted as sent although GL does not
        // get them. This works because switching the test on is itself a change in this group and
        // sends them all from the requested values.
        if (value(kxRS_StencilEnable))
        {
            glEnable(GL_STENCIL_TEST);
            const GLint ref = static_cast<GLint>(value(kxRS_StencilRef));
            const GLuint mask = value(kxRS_StencilMask);
            const bool twoSided = value(kxRS_TwoSidedStencilMode) != 0;
            glStencilFuncSeparate(GL_FRONT, GLCompare(value(kxRS_StencilFunc)), ref, mask);
            glStencilOpSeparate(GL_FRONT, GLStencilOp(value(kxRS_StencilFail)), GLStencilOp(value(kxRS_StencilZFail)),
                                GLStencilOp(value(kxRS_StencilPass)));
            // Without two-sided mode the back faces get the front faces' settings. Reference value
            // and masks are common to both sides in either mode.
            const int32_t f = twoSided ? kxRS_CCWStencilFail : kxRS_StencilFail;
            const int32_t z = twoSided ? kxRS_CCWStencilZFail : kxRS_StencilZFail;
            const int32_t p = twoSided ? kxRS_CCWStencilPass : kxRS_StencilPass;
            const int32_t c = twoSided ? kxRS_CCWStencilFunc : kxRS_StencilFunc;
            glStencilFuncSeparate(GL_BACK, GLCompare(value(c)), ref, mask);
            glStencilOpSeparate(GL_BACK, GLStencilOp(value(f)), GLStencilOp(value(z)), GLStencilOp(value(p)));
            glStencilMask(value(kxRS_StencilWriteMask));
        }
        else
        {
            glDisable(GL_STENCIL_TEST);
        }
    }
}

// Sends one sampler setting of a stage at once, unlike render states, which wait for a draw.
// Unchanged values and stages or types out of range are ignored. Floats arrive as their bit
// pattern.
void GLVideo::SetSamplerState(int32_t stage, int32_t type, uint32_t value)
{
    if (stage < 0 || stage >= kGLStageCount || type < 0 || type >= kxSS_Count)
        return;
    uint32_t& cached = m_samplerStates[stage][type];
    if (cached == value)
        return;
    cached = value;
    const GLuint sampler = m_samplers[stage];
    CountStateCall();
    switch (type)
    {
    case kxSS_AddressU:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLAddress(value));
        break;
    case kxSS_AddressV:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLAddress(value));
        break;
    case kxSS_AddressW:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLAddress(value));
        break;
    case kxSS_MagFilter:
        // Magnification has no mip levels, so just point and linear remain; anything but point,
        // anisotropic included, counts as linear.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, value == kxFilter_Point ? GL_NEAREST : GL_LINEAR);
        break;
    case kxSS_MinFilter:
    case kxSS_MipFilter: {
        // GL keeps the minification and mip filters in one value, so a change of either rebuilds
        // it from both cached settings. Linear with mip filter point gives
        // GL_LINEAR_MIPMAP_NEAREST. A mip filter that is neither point nor linear, or not set yet,
        // samples level 0 only.
        const uint32_t minFilter = m_samplerStates[stage][kxSS_MinFilter];
        const uint32_t mipFilter = m_samplerStates[stage][kxSS_MipFilter];
        const bool linear = minFilter != kxFilter_Point;
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        if (mipFilter == kxFilter_Point)
            filter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mipFilter == kxFilter_Linear)
            filter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
        break;
    }
    case kxSS_MipMapLodBias:
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(value));
        break;
    case kxSS_MaxMipLevel:
        // The setting names the largest level that may be used, which in GL is a lower limit on
        // the level of detail: 2 keeps levels 0 and 1 from being sampled.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(value));
        break;
    case kxSS_MaxAnisotropy:
        // GL rejects values below 1, so 0 is raised to 1.
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max<uint32_t>(1, value)));
        break;
    default:
        break;
    }
}

// Binds a texture to a stage together with its sampler settings. Two things are remembered per
// stage: the front, and the GL name beneath it. Switching between clones of one texture therefore
// changes sampler settings but does not bind the same GL object again.
void GLVideo::SetStageTexture(int32_t stage, kxTexture* texture)
{
    if (stage < 0 || stage >= kGLStageCount)
        return;
    if (texture == m_stageTextures[stage])
        return;
    ++m_statistics.textureSwitches;
    if (!texture)
    {
        m_stageTextures[stage] = nullptr;
        if (m_stageObjects[stage] && m_context)
        {
            glBindTextureUnit(static_cast<GLuint>(stage), 0);
            CountStateCall();
        }
        m_stageObjects[stage] = 0;
        return;
    }
    // The slot keeps the texture actually bound (an animated texture's current frame), so
    // binding an animated texture counts a switch every time.
    kxTexture* bound = texture->GetTexture();
    m_stageTextures[stage] = bound;
    const int32_t kind = bound ? bound->GetKind() : -1;
    // Faces, slices and render surfaces are not derived from GLTextureFront, so the cast below
    // would be wrong for them. Such a stage is left without a GL texture.
    if (kind != kxTexture_2D && kind != kxTexture_Cube && kind != kxTexture_Volume)
    {
        m_stageObjects[stage] = 0;
        glBindTextureUnit(static_cast<GLuint>(stage), 0);
        return;
    }
    auto* front = static_cast<GLTextureFront*>(bound);
    const GLuint name = front->GetResource()->GetName();
    if (name != m_stageObjects[stage])
    {
        glBindTextureUnit(static_cast<GLuint>(stage), name);
        m_stageObjects[stage] = name;
        CountStateCall();
    }
    const TextureSampler& sampler = front->sampler;
    SetSamplerState(stage, kxSS_AddressU, static_cast<uint32_t>(sampler.addressU));
    SetSamplerState(stage, kxSS_AddressV, static_cast<uint32_t>(sampler.addressV));
    SetSamplerState(stage, kxSS_AddressW, static_cast<uint32_t>(sampler.addressW));
    // While the minification filter is set, the stage's mip filter may still be the previous
    // texture's; the GL value is right once the mip filter call below has been made.
    SetSamplerState(stage, kxSS_MinFilter, static_cast<uint32_t>(sampler.minFilter));
    SetSamplerState(stage, kxSS_MagFilter, static_cast<uint32_t>(sampler.magFilter));
    SetSamplerState(stage, kxSS_MipFilter, static_cast<uint32_t>(sampler.mipFilter));
    SetSamplerState(stage, kxSS_MipMapLodBias, FloatToBits(sampler.lodBias));
    SetSamplerState(stage, kxSS_MaxAnisotropy, static_cast<uint32_t>(sampler.maxAnisotropy));
    // This limit belongs to the device and is the same for all textures.
    SetSamplerState(stage, kxSS_MaxMipLevel, static_cast<uint32_t>(m_maxMipLevel));
}

kxTexture* GLVideo::GetStageTexture(int32_t stage) const
{
    return stage >= 0 && stage < kGLStageCount ? m_stageTextures[stage] : nullptr;
}

// --- Frames ---------------------------------------------------------------------------

void GLVideo::BeginScene()
{
    if (!m_created)
        return;
    SetRenderState(kxRS_CullMode, 1);
    m_statistics = VideoStatistics{};
    SetRenderState(kxRS_FillMode, (m_flags & kxVideo_Wireframe) ? 2 : 3);
}

// Clears the chosen buffers of the current target over their whole area, regardless of the
// viewport and of the engine's scissor and write mask settings.
void GLVideo::Clear(int32_t flags, const VideoColour& colour, float z, int32_t stencil)
{
    if (!m_created)
        return;
    GLbitfield mask = 0;
    if (flags & kxClear_Target)
    {
        mask |= GL_COLOR_BUFFER_BIT;
        glClearColor(colour.r, colour.g, colour.b, colour.a);
        // A GL clear obeys the write masks, so each buffer's mask is opened first. A mask left
        // closed by the last draw would keep the old contents.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (flags & kxClear_Depth)
    {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(z);
        glDepthMask(GL_TRUE);
    }
    if (flags & kxClear_Stencil)
    {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(stencil);
        glStencilMask(0xFFFFFFFF);
    }
    // The scissor box limits clears too. GL itself is asked, since the state table may hold a
    // change not sent yet.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // The write masks were touched: send them again at the next draw.
    m_appliedRenderStates[kxRS_ColorWriteEnable] = kUnknownState;
    m_appliedRenderStates[kxRS_ZWriteEnable] = kUnknownState;
    m_appliedRenderStates[kxRS_StencilWriteMask] = kUnknownState;
    m_appliedRenderStates[kxRS_StencilEnable] = kUnknownState;
    // ApplyRenderStates passes over unset states, so the two masks get their default values here
    // and take part in the next comparison.
    if (m_renderStates[kxRS_ColorWriteEnable] == kUnknownState)
        m_renderStates[kxRS_ColorWriteEnable] = 15;
    if (m_renderStates[kxRS_ZWriteEnable] == kUnknownState)
        m_renderStates[kxRS_ZWriteEnable] = 1;
    // Without the marks the next draw would not look at these groups, and the masks opened above
    // would stay open.
    m_dirtyStateGroups |= kGroup_ColourWrite | kGroup_DepthWrite | kGroup_Stencil;
}

void GLVideo::EndScene()
{
    if (m_created)
        glFlush();
}

// Shows the finished picture: it is drawn to the window, the window's buffers are swapped, and the
// device's framebuffer and viewport are put back for the next frame. After a reported context
// reset the device is reset instead and this picture is not shown.
void GLVideo::Present()
{
    if (!m_created)
    {
        kxVideo::Present();
        return;
    }
    if (glGetGraphicsResetStatus() != GL_NO_ERROR)
    {
        kxLog::Verbose("GLVideo: Device is lost");
        ResetDevice();
    }
    else
    {
        // The picture fills the window's drawable, whatever size the window system gave it; the
        // back buffer's row 0 is the picture's top, the window's bottom.
        int drawableWidth = m_backBufferWidth, drawableHeight = m_backBufferHeight;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &drawableWidth, &drawableHeight);
        // A drawable without a size, which some window systems report for a hidden window, is
        // treated as having the back buffer's size.
        if (drawableWidth <= 0 || drawableHeight <= 0)
            drawableWidth = m_backBufferWidth, drawableHeight = m_backBufferHeight;
        DrawWindowPicture(0, drawableWidth, drawableHeight);
        // Must come before the swap's rebinding below, as it leaves framebuffer 0 bound.
        if (m_keepWindowPicture)
            KeepWindowPicture(drawableWidth, drawableHeight);
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glViewport(static_cast<GLint>(m_viewport.x0), static_cast<GLint>(m_viewport.y0), m_viewportWidth,
                   m_viewportHeight);
        // Does not wait: queries whose results are not ready stay pending and are asked again
        // after a later frame.
        PollOcclusionQueries(false);
    }
    kxVideo::Present();
}

// The back buffer into a framebuffer of the window's size: as large as fits with its shape kept,
// black around it when the sizes differ. Row 0 of the framebuffer is the window's bottom.
void GLVideo::DrawWindowPicture(uint32_t framebuffer, int32_t width, int32_t height)
{
    const bool sameSize = width == m_backBufferWidth && height == m_backBufferHeight;
    // A viewport set on the window's own framebuffer is what has a software driver follow
    // a window that changed its size.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    kxPicturePlacement picture{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    if (!sameSize)
    {
        picture = FitPicture(m_backBufferWidth, m_backBufferHeight, width, height);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        // Fills the borders the picture will not cover; the window's buffer would otherwise show
        // old contents there. The scissor test would limit this clear, so it is off meanwhile.
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    const GLint left = static_cast<GLint>(picture.left);
    const GLint right = static_cast<GLint>(picture.left + picture.width);
    // The placement counts from the top and GL from the bottom. In a window 600 high, a picture
    // with top 75 and height 450 gets bottom 600 - 525 = 75 and top 600 - 75 = 525.
    const GLint bottom = height - static_cast<GLint>(picture.top + picture.height);
    const GLint top = height - static_cast<GLint>(picture.top);
    // The target's y values are given top first, which turns the picture over: source row 0, the
    // picture's top, lands at the upper edge. Equal sizes copy pixel for pixel; others are
    // smoothed.
    glBlitNamedFramebuffer(m_presentFramebuffer, framebuffer, 0, 0, m_backBufferWidth, m_backBufferHeight, left, top,
                           right, bottom, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
}

// Drawn again, the same way, into a framebuffer of its own: the window's surface need not hold
// the window's size (SDL's offscreen driver keeps the size the window was made with).
void GLVideo::KeepWindowPicture(int32_t width, int32_t height)
{
    // One request keeps one picture: the flag drops as soon as it is served.
    m_keepWindowPicture = false;
    GLuint colour = 0, framebuffer = 0;
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    DrawWindowPicture(framebuffer, width, height);
    std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // The window's framebuffer is bound again, since the one just read is deleted next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    // The window's row 0 is its bottom.
    m_windowPicture.resize(rows.size());
    // Turns the rows over so that m_windowPicture starts with the top one. With a height of 3, row
    // 0 comes from row 2 and row 2 from row 0.
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width, width,
                    m_windowPicture.begin() + static_cast<std::ptrdiff_t>(y) * width);
    m_windowPictureSize = {width, height};
}

// A renderbuffer cannot be read directly, so a framebuffer is made around it for the one read. The
// buffer must hold width * height * 4 bytes. Rows need no turning, because row 0 is already the
// picture's top.
void GLVideo::ReadRenderbuffer(uint32_t renderbuffer, const TextureRect& rect, uint8_t* bgra)
{
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    // Restores both the reading and the drawing side, so that draws after a read still go to the
    // device's framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
}

// Copies the back buffer's top left part, as large as the current viewport but no larger than the
// buffer. The viewport's own offset is not used.
bool GLVideo::GrabFrontBuffer(std::vector<uint32_t>& out)
{
    if (!m_created)
        return false;
    const int32_t width = std::min(m_viewportWidth, m_backBufferWidth);
    const int32_t height = std::min(m_viewportHeight, m_backBufferHeight);
    if (width <= 0 || height <= 0)
        return false;
    out.assign(static_cast<size_t>(width) * height, 0);
    // Blue, green, red, alpha bytes read as a little-endian integer give 0xAARRGGBB.
    ReadRenderbuffer(m_backColour, {0, 0, width, height}, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

// Reads level 0 of a render target texture or cube face in the same pixel layout as
// GrabFrontBuffer. False for other kinds, for textures not created as render targets, and while
// the GL object is missing.
bool GLVideo::ReadRenderTarget(kxTexture* texture, std::vector<uint32_t>& out)
{
    if (!m_created || !texture)
        return false;
    GLTextureResource* resource = nullptr;
    GLint layer = 0; // a cube face is a layer of its cube
    if (texture->GetKind() == kxTexture_2D)
        resource = static_cast<GLTexture2D*>(texture)->GetResource();
    else if (texture->GetKind() == kxTexture_CubeFace)
    {
        resource = static_cast<GLCubeFace*>(texture)->GetCube();
        layer = static_cast<GLCubeFace*>(texture)->GetFaceIndex();
    }
    if (!resource || !resource->GetName() || !(resource->GetUsage() & kxUsage_RenderTarget))
        return false;
    // The picture's size, which can be smaller than the texture around it.
    const int32_t width = resource->GetImageWidth(), height = resource->GetImageHeight();
    if (width <= 0 || height <= 0)
        return false;
    out.assign(static_cast<size_t>(width) * height, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(resource->GetName(), 0, 0, 0, layer, width, height, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(out.size() * 4), out.data());
    return glGetError() == GL_NO_ERROR;
}

// --- Occlusion queries ----------------------------------------------------------------

void GLVideo::AddOcclusionQuery(kxOcclusionQuery* query)
{
    if (!m_created || !query || query->video == this)
        return;
    if (query->video)
        query->video->RemoveOcclusionQuery(query);
    query->video = this;
    // Names of removed queries are used again before new ones are made.
    if (!m_freeQueries.empty())
    {
        query->query = m_freeQueries.back();
        m_freeQueries.pop_back();
    }
    else
    {
        glCreateQueries(GL_SAMPLES_PASSED, 1, &query->query);
    }
    if (query->query)
        m_queries.push_back(query);
}

// Gives the GL name back to the free list without deleting it. A result not yet collected is
// dropped, and OnResult is not called for it.
void GLVideo::RemoveOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || query->video != this)
        return;
    if (query->query)
        m_freeQueries.push_back(query->query);
    query->query = 0;
    query->video = nullptr;
    query->pending = false;
    auto found = std::find(m_queries.begin(), m_queries.end(), query);
    if (found != m_queries.end())
        m_queries.erase(found);
}

// GL allows one running query of this kind at a time, so each Begin needs its End before another
// query begins. The draw counter starts over for the check in EndOcclusionQuery.
void GLVideo::BeginOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || !query->query)
        return;
    glBeginQuery(GL_SAMPLES_PASSED, query->query);
    m_queryDraws = 0;
}

void GLVideo::EndOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || !query->query)
        return;
    // From here on PollOcclusionQueries asks for the result.
    query->pending = true;
    glEndQuery(GL_SAMPLES_PASSED);
    // A query around no draw the device took answers "occluded" for ever: whatever it drew had
    // no shader pass where it was asked.
    if (m_queryDraws == 0)
    {
        const std::string owner = TypeNameOf(*query);
        ReportRefusedDraw("query " + owner,
                          FormatWide("Occlusion query of %hs counted nothing: nothing it drew has a shader pass there",
                                     owner.c_str()));
    }
}

// Logs a message once per key for the device's life. Without this a draw refused in each frame
// would flood the log. The lines are also kept in m_refusedDraws.
void GLVideo::ReportRefusedDraw(const std::string& key, const kxString& line)
{
    if (std::find(m_refusedKeys.begin(), m_refusedKeys.end(), key) != m_refusedKeys.end())
        return;
    m_refusedKeys.push_back(key);
    m_refusedDraws.push_back(line);
    kxLog::Warning("%s", line);
}

void GLVideo::ReportRefusal()
{
    const kxString name = m_shader ? m_shader->GetName() : kxString();
    const std::string narrow = m_shader ? (name.IsEmpty() ? std::string("(built-in)") : name.ToNarrow()) : std::string();
    if (!m_shader)
    {
        ReportRefusedDraw("no shader", kxString("Draw refused: no shader set"));
        return;
    }
    // The key joins shader, pass key and style index, so the same shader is reported again for
    // another pass or style, but not for each draw.
    ReportRefusedDraw(narrow + "|" + std::to_string(m_shaderKey) + "|" + std::to_string(m_shaderStyle),
                      FormatWide("Draw refused: shader %hs has no technique for pass %d (style index %d)",
                                 narrow.c_str(), m_shaderKey, m_shaderStyle));
}

// Collects finished results and passes them to their owners. With flush set it waits for the GPU,
// so each pending query gets its answer now at the cost of a stall; otherwise unfinished ones are
// left for the next call.
void GLVideo::PollOcclusionQueries(bool flush)
{
    if (flush)
        glFlush();
    // Walks a copy, because OnResult is foreign code and may change m_queries.
    for (kxOcclusionQuery* query : std::vector<kxOcclusionQuery*>(m_queries))
    {
        // Counts down once per poll and stops at 0, whether or not a result is pending.
        if (query->age > 0)
            --query->age;
        if (!query->pending || !query->query)
            continue;
        GLuint available = 0;
        glGetQueryObjectuiv(query->query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available && flush)
        {
            // Finishing completes all outstanding work, so the queries after this one are usually
            // ready and need no further wait.
            glFinish();
            glGetQueryObjectuiv(query->query, GL_QUERY_RESULT_AVAILABLE, &available);
        }
        if (!available)
            continue;
        GLuint samples = 0;
        glGetQueryObjectuiv(query->query, GL_QUERY_RESULT, &samples);
        query->pending = false;
        // True means hidden: not a single sample passed the depth and stencil tests.
        query->OnResult(samples == 0);
    }
}

// --- Draws ----------------------------------------------------------------------------

bool GLVideo::DrawPasses(int32_t mode, DrawRange vertices, DrawRange indices, bool indexed)
{
    if (!m_shader || !m_shader->Begin(m_shaderKey, m_shaderStyle))
    {
        ReportRefusal();
        return false;
    }
    // Counted per draw and not per pass; EndOcclusionQuery just needs to know whether there was
    // one.
    ++m_queryDraws;
    // A vertex buffer may start at a vertex other than 0 within its GL buffer. Stream 0's start is
    // added to the vertex numbers of the whole draw, so the other streams are read with the same
    // shift.
    const int32_t baseVertex = !m_streams.empty() && m_streams[0].buffer ? m_streams[0].buffer->GetFirstVertex() : 0;
    const int32_t passes = m_shader->PassCount(m_shaderKey, m_shaderStyle);
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        ++m_statistics.drawCalls;
        // The pass sets its programs, textures and states first and the states are sent next; in
        // the other order the draw would run with the previous pass's states.
        m_shader->BeginPass(m_shaderKey, pass, m_shaderStyle);
        ApplyRenderStates();
        if (drawRecording)
        {
            const int32_t size = m_indexBuffer ? m_indexBuffer->GetIndexSize() : 2;
            const int32_t first = indexed && m_indexBuffer ? m_indexBuffer->GetFirstIndex() + indices.first : 0;
            CaptureGLDraw(*drawRecording, mode, indexed, baseVertex, vertices, indices.count, first, size);
        }
        if (!indexed)
        {
            // Without indices the start vertex is part of the range: a base of 100 and a first
            // vertex of 6 begin at vertex 106.
            glDrawArrays(static_cast<GLenum>(mode), baseVertex + vertices.first, vertices.count);
            continue;
        }
        if (!m_indexBuffer)
            continue;
        const int32_t size = m_indexBuffer->GetIndexSize();
        // GL wants the start as a byte offset into the bound index buffer. A first index of 100
        // plus 6 at two bytes each gives 212.
        const intptr_t offset = static_cast<intptr_t>(m_indexBuffer->GetFirstIndex() + indices.first) * size;
        // The range tells the driver which vertices the indices refer to, before the base is
        // added: first 10 and count 4 give 10 to 13. A count of 0 is treated as 1, so that the end
        // does not fall below the start.
        glDrawRangeElementsBaseVertex(static_cast<GLenum>(mode), static_cast<GLuint>(vertices.first),
                                      static_cast<GLuint>(vertices.first + std::max(vertices.count, 1) - 1),
                                      indices.count, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(offset), baseVertex);
    }
    return true;
}

// Counts too small for a single primitive draw nothing and do not reach the statistics. Vertices
// and primitives are counted once per call, however many passes the shader has; drawCalls counts
// the passes.
void GLVideo::Draw(DrawRange vertices, int32_t type)
{
    const int32_t primitives = PrimitiveCount(type, vertices.count);
    if (!m_created || primitives == 0)
        return;
    m_statistics.vertices += vertices.count;
    m_statistics.primitives += primitives;
    DrawPasses(static_cast<int32_t>(GLPrimitive(type)), vertices, {}, false);
}

// Here the primitive count comes from the indices, while the vertex range describes the part of
// the buffer they point into.
void GLVideo::DrawIndexed(DrawRange indices, DrawRange vertices, int32_t type)
{
    const int32_t primitives = PrimitiveCount(type, indices.count);
    if (!m_created || primitives == 0)
        return;
    m_statistics.vertices += vertices.count;
    m_statistics.primitives += primitives;
    DrawPasses(static_cast<int32_t>(GLPrimitive(type)), vertices, indices, true);
}

namespace
{

// Must stay 16 bytes: DrawDebug uses that as stride and size, and the format made in CreateOrReset
// expects the colour at byte 12.
struct DebugVertex
{
    float x, y, z;
    uint32_t colour;
};

uint32_t PackColour(const VideoColour& colour)
{
    // Clamps to 0..1 and rounds to the nearest byte; without the 0.5 the value would be cut down.
    // Alpha 1, red 1, green 0.5 and blue 0 pack to 0xFFFF8000.
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (channel(colour.a) << 24) | (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

} // namespace

// Draws up to three vertices, the size of m_debugBuffer, with the debug shader and then puts the
// caller's shader back. Streams and vertex format are not restored: all streams are empty
// afterwards, so callers have to set their own again before they draw.
void GLVideo::DrawDebug(int32_t type, const void* vertices, int32_t count)
{
    if (!m_created || !m_debugShader)
        return;
    // The buffer below is bound behind the stream cache's back. Emptying the cache first keeps it
    // true and also makes DrawPasses start at vertex 0.
    SetVertexBuffer(0, nullptr);
    glNamedBufferSubData(m_debugBuffer, 0, count * 16, vertices);
    glVertexArrayVertexBuffer(m_vertexArray, 0, m_debugBuffer, 0, 16);
    SetVertexFormat(m_debugFormat);
    kxShader* previous = m_shader;
    const int32_t previousKey = m_shaderKey, previousStyle = m_shaderStyle;
    SetShader(m_debugShader, 0, 0);
    DrawPasses(static_cast<int32_t>(GLPrimitive(type)), {0, count}, {}, false);
    // Matches GL to the empty stream table, so that the debug buffer does not stay bound
    // unnoticed.
    glVertexArrayVertexBuffer(m_vertexArray, 0, 0, 0, 16);
    // Written back directly and not through SetShader: the saved style is already the shader's
    // index, and SetShader would translate it a second time as if it were an id.
    m_shader = previous;
    m_shaderKey = previousKey;
    m_shaderStyle = previousStyle;
}

// Like the line and triangle below, it is drawn at once with the render states in force, so depth
// test, blending and fill mode apply to debug shapes too.
void GLVideo::DrawPoint(const kxVector3& position, const VideoColour& colour)
{
    const uint32_t packed = PackColour(colour);
    DebugVertex vertex{position.x, position.y, position.z, packed};
    DrawDebug(kxPrim_PointList, &vertex, 1);
}

void GLVideo::DrawLine(const kxVector3& from, const kxVector3& to, const VideoColour& colour)
{
    const uint32_t packed = PackColour(colour);
    DebugVertex vertices[2] = {{from.x, from.y, from.z, packed}, {to.x, to.y, to.z, packed}};
    DrawDebug(kxPrim_LineList, vertices, 2);
}

// All three corners get the same colour. The corner order decides the facing, so with culling on a
// triangle can vanish from one side.
void GLVideo::DrawTriangle(const kxVector3& a, const kxVector3& b, const kxVector3& c, const VideoColour& colour)
{
    const uint32_t packed = PackColour(colour);
    DebugVertex vertices[3] = {{a.x, a.y, a.z, packed}, {b.x, b.y, b.z, packed}, {c.x, c.y, c.z, packed}};
    DrawDebug(kxPrim_TriangleList, vertices, 3);
}
