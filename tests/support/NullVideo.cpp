/*
 * Stands in for a graphics device in tests: state setters, object creation and draws turn into
 * text lines in `calls`, while texture levels live in plain memory. Create methods hand out
 * objects that keep a pointer back to the device, and their destructors clear the device's
 * bindings to them, so the device has to outlive them. Draws combine the bound streams, index
 * buffer and shader into one line per shader pass. CreateOrReset comes first to set the back
 * buffer size, and Present delivers the results of ended occlusion queries.
 */
#include "tests/support/NullVideo.h"

#include "render/Shader.h"

#include <algorithm>
#include <cstring>

namespace
{

// Joins a call name and its numbers with single spaces: Line("Draw", {4, 0, 3}) gives "Draw 4 0
// 3". Tests match on this text, so changing the separator or the order of values changes what they
// see.
std::string Line(const char* name, std::initializer_list<int64_t> values = {})
{
    std::string line = name;
    for (int64_t value : values)
        line += " " + std::to_string(value);
    return line;
}

class kxNullDepthStencil : public kxDepthStencil, public kxDeviceResource
{
public:
    // Listing the surface makes it part of the device's resource passes; the destructor has to
    // take it off again.
    kxNullDepthStencil(kxNullVideo* video) : kxDeviceResource(video) { video->ListResource(this); }
    ~kxNullDepthStencil() override
    {
        m_video->UnlistResource(this);
        // Bindings hold kxDepthStencil pointers and ForgetBuffer compares raw addresses. With two
        // base classes the address can depend on the pointer type, so the cast makes sure the same
        // one is passed.
        static_cast<kxNullVideo*>(m_video)->ForgetBuffer(static_cast<kxDepthStencil*>(this));
    }
    void ReleaseDeviceObject() override {}
    void CreateDeviceObject() override {}
    bool LostOnReset() const override { return true; }
};

} // namespace

// --- NullTexturePixels / kxNullTexture ------------------------------------------------

std::vector<uint8_t> NullTexturePixels::DecodeLevel(int32_t level) const
{
    // The level is not checked here, so the caller must pass one below `levels`.
    const int32_t w = LevelWidth(level), h = LevelHeight(level);
    // Widening the first factor makes the whole product size_t, so a large level does not overflow
    // 32-bit arithmetic.
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    DecodeToBgra(format, levelBytes[static_cast<size_t>(level)].data(), LevelPitch(level), w, h, bgra.data());
    return bgra;
}

kxNullTexture::kxNullTexture(kxNullVideo* video, std::shared_ptr<NullTexturePixels> pixels, int32_t kind)
    : m_video(video), m_pixels(std::move(pixels))
{
    m_kind = kind;
}

// Drops the device's raw pointers to this front. Without this, a later texture allocated at the
// same address would look already bound, and its bind would be missing from `calls`.
kxNullTexture::~kxNullTexture()
{
    m_video->ForgetCachedTexture(this);
    m_video->ForgetTexture(this);
}

// Hands out a staging copy of the rectangle, not the level itself, so writes reach the texture in
// Unlock. One lock can be open per texture front; a second one, a bad level, or an empty or
// out-of-range rectangle gets an empty TextureLock and leaves lockCount alone.
TextureLock kxNullTexture::Lock(const TextureRect& rect, int32_t level)
{
    if (m_lockLevel >= 0 || level < 0 || level >= m_pixels->levels)
        return {};
    const int32_t w = m_pixels->LevelWidth(level), h = m_pixels->LevelHeight(level);
    if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h || rect.Width() <= 0 || rect.Height() <= 0)
        return {};
    ++lockCount;
    const DeviceFormat format = m_pixels->format;
    // The pitch belongs to the locked rectangle, not to the level, so callers must step rows by
    // the returned value.
    const int32_t pitch = FormatRowPitch(format, rect.Width());
    m_staging.assign(static_cast<size_t>(FormatLevelBytes(format, rect.Width(), rect.Height())), 0);
    // Fills the staging copy with the present pixels, so a caller that writes just part of the
    // rectangle keeps the rest.
    ConvertImage(format, m_pixels->levelBytes[static_cast<size_t>(level)].data(), m_pixels->LevelPitch(level),
                 rect.left, rect.top, rect.Width(), rect.Height(), format, m_staging.data(), pitch, rect.Width(),
                 rect.Height());
    m_lockRect = rect;
    m_lockLevel = level;
    return {m_staging.data(), pitch};
}

void kxNullTexture::Unlock(int32_t level)
{
    // An unlock for another level is ignored and the open lock stays open.
    if (level != m_lockLevel)
        return;
    const DeviceFormat format = m_pixels->format;
    const int32_t pitch = FormatRowPitch(format, m_lockRect.Width());
    // Compressed formats are addressed in 4x4 blocks, so offsets and rows below count blocks. In
    // DXT1, with 8-byte blocks, a left edge of 8 gives 8 / 4 * 8 = byte 16. Edges that are not
    // multiples of 4 round down to the start of their block.
    const int32_t unit = IsCompressedFormat(format) ? 4 : 1;
    std::vector<uint8_t>& target = m_pixels->levelBytes[static_cast<size_t>(level)];
    const int32_t rowBytes = FormatRowPitch(format, m_lockRect.Width());
    const int32_t x = m_lockRect.left / unit * FormatUnitBytes(format);
    for (int32_t row = 0; row < FormatRowCount(format, m_lockRect.Height()); ++row)
    {
        std::memcpy(&target[static_cast<size_t>(m_lockRect.top / unit + row) * m_pixels->LevelPitch(level) + x],
                    &m_staging[static_cast<size_t>(row) * pitch], static_cast<size_t>(rowBytes));
    }
    // Lets the next Lock succeed.
    m_lockLevel = -1;
}

// Converts and scales in one step: `rect` selects the source area in the image, and the result
// fills the whole level whatever its size. It writes straight to the level, bypassing the staging
// copy, so a later Unlock can overwrite it.
void kxNullTexture::CopyFromImage(const TextureRect& rect, int32_t level, const TextureImage& image, int32_t format)
{
    if (level < 0 || level >= m_pixels->levels || !image.pixels)
        return;
    ++copyCount;
    ConvertImage(EngineToDeviceFormat(format), static_cast<const uint8_t*>(image.pixels), image.pitch, rect.left,
                 rect.top, rect.Width(), rect.Height(), m_pixels->format,
                 m_pixels->levelBytes[static_cast<size_t>(level)].data(), m_pixels->LevelPitch(level),
                 m_pixels->LevelWidth(level), m_pixels->LevelHeight(level));
}

kxTexture* kxNullTexture::Clone()
{
    // Kinds other than 2D are not duplicated: the caller gets this same object back and must not
    // assume that it owns a second one.
    if (m_kind != kxTexture_2D)
        return this;
    // The clone shares the pixels, so a write through either front shows in both. Sampler
    // settings, lock state and counters are its own and start at their defaults.
    auto* clone = new kxNullTexture(m_video, m_pixels, m_kind);
    clone->SetName(m_name);
    return clone;
}

// --- Buffers --------------------------------------------------------------------------

kxNullVertexBuffer::kxNullVertexBuffer(kxNullVideo* video, int32_t stride, int32_t count, int32_t usage,
                                       ResourcePool pool)
    : kxVertexBuffer(video, stride, count, usage, pool)
{
    video->ListResource(this);
}

kxNullVertexBuffer::~kxNullVertexBuffer()
{
    m_video->UnlistResource(this);
    static_cast<kxNullVideo*>(m_video)->ForgetBuffer(this);
}

// Counts the traffic without copying anything, so tests can check how much was sent and how often
// the old contents were discarded.
void kxNullVertexBuffer::Upload(int64_t, int64_t size, bool discard)
{
    uploadedBytes += size;
    if (discard)
        ++discards;
}

kxNullIndexBuffer::kxNullIndexBuffer(kxNullVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool)
    : kxIndexBuffer(video, count, is32Bit, usage, pool)
{
    video->ListResource(this);
}

kxNullIndexBuffer::~kxNullIndexBuffer()
{
    m_video->UnlistResource(this);
    static_cast<kxNullVideo*>(m_video)->ForgetBuffer(this);
}

// --- kxNullVideo ----------------------------------------------------------------------

kxNullVideo::kxNullVideo()
{
    formatSupported = [](FormatUsage usage, DeviceFormat format) {
        return usage == FormatUsage::DepthStencil ? IsDepthFormat(format) : !IsDepthFormat(format);
    };
    // SetVertexFormat skips a declaration equal to the bound one, so a removed declaration must
    // not stay recorded as bound.
    m_declarations.onRemove = [this](kxVertexDeclaration* declaration) {
        if (m_declaration == declaration)
            m_declaration = nullptr;
    };
    m_driverName = kxString("null");
    m_description = kxString("null video device");
}

kxNullVideo::~kxNullVideo()
{
    // Has to happen in this destructor: buffers destroyed now reach back into m_streams and the
    // other members, which are gone once the base destructor runs.
    DestroyListedResources();
    // Each removal erases the query from m_queries, which is what ends the loop. It also detaches
    // queries that live longer than the device.
    while (!m_queries.empty())
        RemoveOcclusionQuery(m_queries.back());
}

// Matches the start of each line, so "Draw" also counts DrawIndexed, DrawPoint and the like, while
// "Draw " with the trailing space counts plain draws. An empty prefix counts all lines.
int32_t kxNullVideo::CountCalls(const std::string& prefix) const
{
    return static_cast<int32_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

// The first call just creates. A later one is a reset: listeners hear of the loss, resources are
// released, the size changes, resources are recreated, and listeners hear of the reset. Both paths
// then rebuild the back buffers and the default viewport.
void kxNullVideo::CreateOrReset(kxWindow*, VideoSize size, std::vector<kxTexture*>* backBuffers)
{
    calls.push_back(Line("CreateOrReset", {size.width, size.height}));
    if (m_created)
    {
        // A reset to an empty size is logged but changes nothing, and no listener is called.
        if (size.width <= 0 || size.height <= 0)
            return;
        // Iterates over a copy, because a listener may add or remove listeners during the callback
        // and so invalidate iterators into the real list.
        for (kxVideoListener* listener : std::vector<kxVideoListener*>(listeners))
            listener->OnDeviceLost(this);
        ReleaseLostResources();
        // As on the real device, the listeners rebuild their targets at the new size.
        m_backBufferWidth = size.width;
        m_backBufferHeight = size.height;
        RecreateLostResources();
        for (kxVideoListener* listener : std::vector<kxVideoListener*>(listeners))
            listener->OnDeviceReset(this);
    }
    m_created = true;
    m_backBufferWidth = size.width;
    m_backBufferHeight = size.height;
    if (backBuffers)
    {
        // The caller chooses how many surfaces are made by the length of the vector; each entry is
        // overwritten.
        for (kxTexture*& entry : *backBuffers)
        {
            TextureDesc desc;
            desc.imageWidth = size.width;
            desc.imageHeight = size.height;
            entry = CreateRenderSurface(desc);
        }
    }
    m_displayModes = {{size.width, size.height, 32}};
    // Returns to the back buffer directly, not through SetRenderTarget, so no "SetRenderTarget"
    // line appears and the stage textures stay bound.
    m_renderTarget = nullptr;
    m_renderTargets.back() = nullptr;
    SetViewport(nullptr, {0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)}, 0.0f, 1.0f);
}

void kxNullVideo::AddListener(kxVideoListener* listener)
{
    listeners.push_back(listener);
}

// Removes one entry. AddListener does not check for duplicates, so a listener added twice must be
// removed twice.
bool kxNullVideo::RemoveListener(kxVideoListener* listener)
{
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end())
        return false;
    listeners.erase(found);
    return true;
}

void kxNullVideo::SetGamma(float black, float clip)
{
    ComputeGammaRamp(black, clip, gammaRamp);
    calls.push_back("SetGamma");
}

kxTexture* kxNullVideo::CreateTexture(const TextureDesc& desc)
{
    const FormatUsage usage = desc.renderTarget ? FormatUsage::RenderTarget : FormatUsage::Texture;
    // May pick a substitute when `formatSupported` rejects the wanted format. The requested and
    // the chosen format both go into the log line; a refused request returns null and logs
    // nothing.
    const DeviceFormat format = ChooseTextureFormat(formatSupported, usage, EngineToDeviceFormat(desc.format));
    if (format == DeviceFormat::None || desc.kind != kxTexture_2D || desc.width <= 0 || desc.height <= 0)
        return nullptr;
    auto pixels = std::make_shared<NullTexturePixels>();
    pixels->format = format;
    pixels->imageWidth = desc.imageWidth;
    pixels->imageHeight = desc.imageHeight;
    pixels->width = desc.width;
    pixels->height = desc.height;
    const int32_t fullChain = FullMipChainLength(desc.width, desc.height);
    // Zero, negative or too many levels mean the full chain. For a 256x256 texture, 0 or 20 gives
    // 9 levels, while 3 stays 3.
    pixels->levels = desc.levels <= 0 || desc.levels > fullChain ? fullChain : desc.levels;
    for (int32_t level = 0; level < pixels->levels; ++level)
        pixels->levelBytes.emplace_back(
            static_cast<size_t>(FormatLevelBytes(format, pixels->LevelWidth(level), pixels->LevelHeight(level))), 0);
    calls.push_back(Line("CreateTexture", {desc.format, static_cast<int64_t>(format)}));
    return new kxNullTexture(this, std::move(pixels), kxTexture_2D);
}

// Makes a surface with a format but no pixel storage: its single level is empty. The format is
// taken as asked, without consulting `formatSupported`.
kxTexture* kxNullVideo::CreateRenderSurface(const TextureDesc& desc)
{
    auto pixels = std::make_shared<NullTexturePixels>();
    pixels->format = EngineToDeviceFormat(desc.format);
    pixels->levelBytes.emplace_back();
    calls.push_back("CreateRenderSurface");
    return new kxNullTexture(this, std::move(pixels), kxTexture_RenderSurface);
}

// There is never a shader to load, so a test that wants draw lines must pass its own to SetShader.
kxShader* kxNullVideo::LoadShader(const kxString&)
{
    calls.push_back("LoadShader");
    return nullptr;
}

kxVertexBuffer* kxNullVideo::CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware)
{
    calls.push_back(Line("CreateVertexBuffer", {stride, count}));
    const int32_t usage =
        kxUsage_WriteOnly | (dynamic ? kxUsage_Dynamic : 0) | (hardware ? 0 : kxUsage_SoftwareProcessing);
    // Software processing wins over `dynamic`: such a buffer goes to system memory either way. The
    // dynamic flag picks between the other two pools just for hardware buffers.
    const ResourcePool pool =
        !hardware ? ResourcePool::SystemMemory : (dynamic ? ResourcePool::Default : ResourcePool::Managed);
    return new kxNullVertexBuffer(this, stride, count, usage, pool);
}

kxIndexBuffer* kxNullVideo::CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware)
{
    calls.push_back(Line("CreateIndexBuffer", {count, vertexCount}));
    const int32_t usage =
        kxUsage_WriteOnly | (dynamic ? kxUsage_Dynamic : 0) | (hardware ? 0 : kxUsage_SoftwareProcessing);
    const ResourcePool pool =
        !hardware ? ResourcePool::SystemMemory : (dynamic ? ResourcePool::Default : ResourcePool::Managed);
    // 65536 vertices use indices 0 to 65535, which still fit in 16 bits; from 65537 on, 32-bit
    // indices are needed.
    return new kxNullIndexBuffer(this, count, vertexCount > 0x10000, usage, pool);
}

kxVertexFormat* kxNullVideo::CreateVertexFormat(const std::vector<VertexElement>& elements)
{
    calls.push_back("CreateVertexFormat");
    return m_declarations.Acquire(elements,
                                  [](const std::vector<VertexElement>& list) { return new kxVertexDeclaration(list); });
}

kxDepthStencil* kxNullVideo::CreateDepthStencil(VideoSize size, int32_t format, bool, kxTexture*)
{
    calls.push_back(Line("CreateDepthStencil", {size.width, size.height, format}));
    return new kxNullDepthStencil(this);
}

// Replaces the top of the target stack. The log order is fixed: an "UnbindTexture" line for each
// occupied stage, then "SetRenderTarget", then "SetViewport" with the full size of the new target.
void kxNullVideo::SetRenderTarget(kxTexture* texture)
{
    m_renderTargets.back() = texture;
    // A texture must not be sampled while it is drawn to, so all stages are emptied first.
    for (int32_t stage = 0; stage < 16; ++stage)
        SetStageTexture(stage, nullptr);
    calls.push_back(texture ? "SetRenderTarget texture" : "SetRenderTarget back");
    m_renderTarget = texture;
    const TextureSize size =
        texture ? texture->GetImageSize()
                : TextureSize{static_cast<float>(m_backBufferWidth), static_cast<float>(m_backBufferHeight)};
    SetViewport(nullptr, {0.0f, 0.0f, size.width, size.height}, 0.0f, 1.0f);
}

void kxNullVideo::SetDepthStencil(kxDepthStencil* surface)
{
    m_depthStencils.back() = surface;
    m_depthStencil = surface;
    calls.push_back(surface ? "SetDepthStencil surface" : "SetDepthStencil default");
}

void kxNullVideo::SetViewport(kxShaderParams*, const ViewRect& rect, float, float)
{
    StoreViewport(rect);
    calls.push_back(Line("SetViewport", {m_viewportWidth, m_viewportHeight}));
}

// Binding beyond the end fills the gap with null streams, and rebinding the same buffer logs
// nothing. A null buffer unbinds this stream and all above it: with four streams, null on stream 1
// leaves just stream 0 and logs "UnbindStreams 1".
void kxNullVideo::SetVertexBuffer(int32_t stream, kxVertexBuffer* buffer)
{
    if (stream < 0)
        return;
    if (!buffer)
    {
        if (m_streams.size() > static_cast<size_t>(stream))
        {
            m_streams.resize(static_cast<size_t>(stream));
            calls.push_back(Line("UnbindStreams", {stream}));
        }
        return;
    }
    if (m_streams.size() <= static_cast<size_t>(stream))
        m_streams.resize(static_cast<size_t>(stream) + 1, nullptr);
    if (m_streams[static_cast<size_t>(stream)] != buffer)
        calls.push_back(Line("SetVertexBuffer", {stream}));
    m_streams[static_cast<size_t>(stream)] = buffer;
}

void kxNullVideo::SetIndexBuffer(kxIndexBuffer* buffer)
{
    if (buffer == m_indexBuffer)
        return;
    m_indexBuffer = buffer;
    calls.push_back("SetIndexBuffer");
}

void kxNullVideo::SetVertexFormat(kxVertexFormat* format)
{
    // Compares declarations rather than formats, so switching between two formats that share a
    // declaration is not logged. The cast is unchecked: formats must be kxVertexFormatHandle
    // objects.
    kxVertexDeclaration* declaration = format ? static_cast<kxVertexFormatHandle*>(format)->GetDeclaration() : nullptr;
    if (declaration == m_declaration)
        return;
    m_declaration = declaration;
    calls.push_back("SetVertexFormat");
}

// Leaves no line in `calls`; tests read the three public fields. The style id is turned into an
// index here, and the draw methods pass that index on.
void kxNullVideo::SetShader(kxShader* newShader, int32_t key, int32_t style)
{
    shader = newShader;
    shaderKey = key;
    shaderStyle = newShader ? newShader->StyleIndexForId(style) : -2;
}

void kxNullVideo::SetShaderDetail(int32_t level)
{
    calls.push_back(Line("SetShaderDetail", {level}));
}

void kxNullVideo::SetMaxMipLevel(int32_t level)
{
    calls.push_back(Line("SetMaxMipLevel", {level}));
}

void kxNullVideo::SetStageTexture(int32_t stage, kxTexture* texture)
{
    if (stage < 0 || stage >= 16 || stageTextures[stage] == texture)
        return;
    // Counts unbinding as a switch too, but clearing an already empty stage returns above.
    ++m_statistics.textureSwitches;
    stageTextures[stage] = texture ? texture->GetTexture() : nullptr;
    calls.push_back(Line(texture ? "BindTexture" : "UnbindTexture", {stage}));
}

void kxNullVideo::ForgetTexture(kxTexture* texture)
{
    for (kxTexture*& stage : stageTextures)
    {
        if (stage == texture)
            stage = nullptr;
    }
    if (m_renderTarget == texture)
        m_renderTarget = nullptr;
    for (kxTexture*& entry : m_renderTargets)
    {
        if (entry == texture)
            entry = nullptr;
    }
}

// Takes a bare address so that one method serves vertex, index and depth buffers. Streams are set
// to null in place, not erased, so the other streams keep their numbers. Nothing is logged.
void kxNullVideo::ForgetBuffer(const void* buffer)
{
    for (kxVertexBuffer*& stream : m_streams)
    {
        if (stream == buffer)
            stream = nullptr;
    }
    if (m_indexBuffer == buffer)
        m_indexBuffer = nullptr;
    if (m_depthStencil == buffer)
        m_depthStencil = nullptr;
    for (kxDepthStencil*& entry : m_depthStencils)
    {
        if (entry == buffer)
            entry = nullptr;
    }
}

void kxNullVideo::BeginScene()
{
    // Statistics cover one scene, so read them before the next BeginScene.
    m_statistics = VideoStatistics{};
    calls.push_back((m_flags & kxVideo_Wireframe) ? "BeginScene wireframe" : "BeginScene");
}

void kxNullVideo::Clear(int32_t flags, const VideoColour&, float, int32_t)
{
    // Logs the low three bits; a call with just higher bits set appears as "Clear 0".
    calls.push_back(Line("Clear", {flags & 7}));
}

void kxNullVideo::EndScene()
{
    calls.push_back("EndScene");
}

void kxNullVideo::Present()
{
    calls.push_back("Present");
    PollOcclusionQueries(false);
    kxVideo::Present();
}

bool kxNullVideo::GrabFrontBuffer(std::vector<uint32_t>& out)
{
    // Produces an all-zero image of the viewport's size, not the back buffer's; negative sizes
    // count as 0.
    out.assign(static_cast<size_t>(std::max(0, m_viewportWidth)) * std::max(0, m_viewportHeight), 0);
    return true;
}

// Reads level 0 of a 2D texture, whether or not it is the current target. Null or another kind
// returns false and leaves `out` untouched.
bool kxNullVideo::ReadRenderTarget(kxTexture* texture, std::vector<uint32_t>& out)
{
    auto* null = dynamic_cast<kxNullTexture*>(texture);
    if (!null || null->GetKind() != kxTexture_2D)
        return false;
    const std::vector<uint8_t> bgra = null->Pixels().DecodeLevel(0);
    out.assign(bgra.size() / 4, 0);
    // The B, G, R, A bytes become 0xAARRGGBB values on a little-endian machine.
    std::memcpy(out.data(), bgra.data(), bgra.size());
    return true;
}

void kxNullVideo::AddOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || query->video == this)
        return;
    query->video = this;
    // Numbers start at 1 because 0 marks a query without a device, which Begin and End ignore.
    query->query = m_nextQuery++;
    m_queries.push_back(query);
}

void kxNullVideo::RemoveOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || query->video != this)
        return;
    query->video = nullptr;
    query->query = 0;
    query->pending = false;
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
    // The counts are keyed by address, so a new query at the same address would otherwise inherit
    // this one's. A result still pending is dropped without calling OnResult.
    queryPixels.erase(query);
}

void kxNullVideo::BeginOcclusionQuery(kxOcclusionQuery* query)
{
    if (query && query->query)
        calls.push_back("BeginQuery");
}

void kxNullVideo::EndOcclusionQuery(kxOcclusionQuery* query)
{
    if (!query || !query->query)
        return;
    query->pending = true;
    calls.push_back("EndQuery");
}

void kxNullVideo::PollOcclusionQueries(bool)
{
    // Works on a copy because OnResult may add or remove queries. Ages count down on each poll,
    // even for queries with nothing pending.
    for (kxOcclusionQuery* query : std::vector<kxOcclusionQuery*>(m_queries))
    {
        if (query->age > 0)
            --query->age;
        if (!query->pending)
            continue;
        auto found = queryPixels.find(query);
        // A count set by the test stays in the map and answers later polls too, until it is
        // changed or the query is removed.
        const uint32_t pixels = found == queryPixels.end() ? 1 : found->second;
        // Cleared before the callback, so a query ended again inside OnResult stays pending for
        // the next poll.
        query->pending = false;
        query->OnResult(pixels == 0);
    }
}

void kxNullVideo::Draw(DrawRange vertices, int32_t type)
{
    const int32_t primitives = PrimitiveCount(type, vertices.count);
    if (primitives == 0)
        return;
    // Geometry is counted before the shader check, so a draw without a usable shader still adds
    // vertices and primitives, but no draw call and no line.
    m_statistics.vertices += vertices.count;
    m_statistics.primitives += primitives;
    if (!shader || !shader->Begin(shaderKey, shaderStyle))
        return;
    // Buffers can start at an offset within shared storage. If stream 0 starts at vertex 100,
    // drawing 3 vertices from 4 with type 4 logs "Draw 4 104 3", once per pass.
    const int32_t base = !m_streams.empty() && m_streams[0] ? m_streams[0]->GetFirstVertex() : 0;
    for (int32_t pass = 0, passes = shader->PassCount(shaderKey, shaderStyle); pass < passes; ++pass)
    {
        ++m_statistics.drawCalls;
        shader->BeginPass(shaderKey, pass, shaderStyle);
        calls.push_back(Line("Draw", {type, base + vertices.first, vertices.count}));
    }
}

void kxNullVideo::DrawIndexed(DrawRange indices, DrawRange vertices, int32_t type)
{
    const int32_t primitives = PrimitiveCount(type, indices.count);
    if (primitives == 0)
        return;
    m_statistics.vertices += vertices.count;
    m_statistics.primitives += primitives;
    if (!shader || !shader->Begin(shaderKey, shaderStyle))
        return;
    const int32_t base = !m_streams.empty() && m_streams[0] ? m_streams[0]->GetFirstVertex() : 0;
    // The index offset is added to the start, while the vertex base is logged on its own as the
    // last number: a buffer starting at index 300 and a range starting at 12 give 312. The start
    // of the vertex range is not logged.
    const int32_t first = (m_indexBuffer ? m_indexBuffer->GetFirstIndex() : 0) + indices.first;
    for (int32_t pass = 0, passes = shader->PassCount(shaderKey, shaderStyle); pass < passes; ++pass)
    {
        ++m_statistics.drawCalls;
        shader->BeginPass(shaderKey, pass, shaderStyle);
        calls.push_back(Line("DrawIndexed", {type, first, indices.count, base}));
    }
}

// Like DrawLine and DrawTriangle, this needs no shader and leaves the statistics alone.
void kxNullVideo::DrawPoint(const kxVector3&, const VideoColour&)
{
    calls.push_back("DrawPoint");
}

void kxNullVideo::DrawLine(const kxVector3&, const kxVector3&, const VideoColour&)
{
    calls.push_back("DrawLine");
}

void kxNullVideo::DrawTriangle(const kxVector3&, const kxVector3&, const kxVector3&, const VideoColour&)
{
    calls.push_back("DrawTriangle");
}
