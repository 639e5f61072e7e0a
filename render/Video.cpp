/*
 * Does the device-independent half of rendering: primitive and gamma arithmetic, a texture cache,
 * two binding stacks and a list of device resources. Creating and binding end in virtual
 * operations that the concrete device supplies. A reset walks the resource list twice, first
 * releasing lost objects and then creating them again, and the list must not change during either
 * walk. Occlusion queries only forward to the device they point at, and do nothing without one.
 */
#include "render/Video.h"

#include "engine/files/ResourceFactory.h"
#include "render/TextureFile.h"

#include <algorithm>

// Integer division drops an incomplete line or triangle, so 8 vertices in a triangle list give 2.
// Strips and fans too short to draw come out negative, such as 1 - 2 = -1, and end as 0.
int32_t PrimitiveCount(int32_t type, int32_t n)
{
    int32_t count;
    switch (type)
    {
    case kxPrim_PointList:
        count = n;
        break;
    case kxPrim_LineList:
        count = n / 2;
        break;
    case kxPrim_LineStrip:
        count = n - 1;
        break;
    case kxPrim_TriangleList:
        count = n / 3;
        break;
    case kxPrim_TriangleStrip:
    case kxPrim_TriangleFan:
        count = n - 2;
        break;
    default:
        return 0;
    }
    return count > 0 ? count : 0;
}

// Flattens a clip-sized share of entries at each end and lets the middle rise from the black
// level. With black 0 and clip 0.25, n is 64: entries 0 to 63 are 0, entry 64 + k is k * 512, and
// entries 192 to 255 are 65535.
void ComputeGammaRamp(float black, float clip, uint16_t ramp[256])
{
    const int32_t n = std::clamp(static_cast<int32_t>(clip * 256.0f), 0, 256);
    const int32_t v = std::clamp(static_cast<int32_t>(black * 65535.0f), 0, 65535);
    for (int32_t i = 0; i < n; ++i)
        ramp[i] = static_cast<uint16_t>(v);
    // From n = 128 on there is no middle part, and the divisor 256 - 2 * n would be zero or
    // negative.
    if (n < 256 - n)
    {
        for (int32_t i = n, k = 0; i <= 255 - n; ++i, ++k)
            ramp[i] = static_cast<uint16_t>(std::min(65535, v + k * 65536 / (256 - 2 * n)));
    }
    for (int32_t i = std::max(0, 256 - n); i < 256; ++i)
        ramp[i] = 65535;
}

// --- kxOcclusionQuery -----------------------------------------------------------------

kxOcclusionQuery::~kxOcclusionQuery()
{
    if (video)
        video->RemoveOcclusionQuery(this);
}

void kxOcclusionQuery::Begin()
{
    if (video)
        video->BeginOcclusionQuery(this);
}

void kxOcclusionQuery::End()
{
    if (video)
        video->EndOcclusionQuery(this);
}

// --- kxVideo --------------------------------------------------------------------------

kxVideo::kxVideo() = default;

kxVideo::~kxVideo() = default;

void kxVideo::Present() {}

kxTexture* kxVideo::LoadTexture(const kxString& name)
{
    ResourceFactory& factory = GetTextureFactory();
    const kxString path = factory.FindFile(name, true);
    // A name that isn't found becomes its own key, so repeated misses share one entry.
    const kxString& key = path.IsEmpty() ? name : path;

    for (TextureCacheEntry& entry : m_textureCache)
    {
        if (entry.key != key)
            continue;
        // front() needs a non-empty list, which holds because ForgetCachedTexture erases an entry
        // with its last texture.
        kxTexture* clone = entry.textures.front()->Clone();
        entry.textures.push_back(clone);
        if (!path.IsEmpty())
            clone->SetName(path);
        return clone;
    }

    kxTexture* texture = nullptr;
    if (!path.IsEmpty())
    {
        if (auto* loader = dynamic_cast<kxTextureLoader*>(factory.FindLoader(path)))
            texture = loader->Load(path, this);
    }
    // The fallback is cached like a real load, so later requests for this key clone the
    // checkerboard instead of trying the file again.
    if (!texture)
        texture = GetCheckerboardLoader().Load(path, this);
    if (!texture)
        return nullptr;
    if (!path.IsEmpty())
        texture->SetName(path);
    m_textureCache.push_back({key, {texture}});
    return texture;
}

void kxVideo::ForgetCachedTexture(kxTexture* texture)
{
    for (auto entry = m_textureCache.begin(); entry != m_textureCache.end();)
    {
        auto& list = entry->textures;
        list.erase(std::remove(list.begin(), list.end(), texture), list.end());
        if (list.empty())
            entry = m_textureCache.erase(entry);
        else
            ++entry;
    }
}

void kxVideo::PushRenderTarget(kxTexture* texture)
{
    // Pushed before binding, because SetRenderTarget overwrites the top entry and would otherwise
    // replace the previous target.
    m_renderTargets.push_back(texture);
    SetRenderTarget(texture);
}

kxTexture* kxVideo::PopRenderTarget()
{
    if (m_renderTargets.size() > 1)
        m_renderTargets.pop_back();
    else
        m_renderTargets.back() = nullptr;
    kxTexture* top = m_renderTargets.back();
    SetRenderTarget(top);
    return top;
}

void kxVideo::PushDepthStencil(kxDepthStencil* surface)
{
    m_depthStencils.push_back(surface);
    SetDepthStencil(surface);
}

kxDepthStencil* kxVideo::PopDepthStencil()
{
    // The last entry is cleared, not popped, so back() stays valid however many pops there are.
    if (m_depthStencils.size() > 1)
        m_depthStencils.pop_back();
    else
        m_depthStencils.back() = nullptr;
    kxDepthStencil* top = m_depthStencils.back();
    SetDepthStencil(top);
    return top;
}

kxDynamicBuffer* kxVideo::CreateDynamicVertexBuffer(int32_t stride, int32_t count, bool hardware)
{
    kxVertexBuffer* buffer = CreateVertexBuffer(stride, count, true, hardware);
    return buffer ? new kxDynamicBuffer(buffer) : nullptr;
}

kxDynamicBuffer* kxVideo::CreateDynamicIndexBuffer(int32_t count, int32_t vertexCount, bool hardware)
{
    kxIndexBuffer* buffer = CreateIndexBuffer(count, vertexCount, true, hardware);
    return buffer ? new kxDynamicBuffer(buffer) : nullptr;
}

void kxVideo::UnlistResource(kxDeviceResource* resource)
{
    auto found = std::find(m_resources.begin(), m_resources.end(), resource);
    if (found != m_resources.end())
        m_resources.erase(found);
}

void kxVideo::ReleaseLostResources()
{
    for (kxDeviceResource* resource : m_resources)
    {
        if (resource->LostOnReset())
            resource->ReleaseDeviceObject();
    }
}

void kxVideo::RecreateLostResources()
{
    for (kxDeviceResource* resource : m_resources)
    {
        if (resource->LostOnReset())
            resource->CreateDeviceObject();
    }
}

void kxVideo::DestroyListedResources()
{
    // Each resource unlists itself as it goes.
    while (!m_resources.empty())
        delete m_resources.back();
}

// The casts drop fractions: x from 0.5 to 100.25 gives a width of 99.
void kxVideo::StoreViewport(const ViewRect& rect)
{
    m_viewport = rect;
    m_viewportWidth = static_cast<int32_t>(rect.x1 - rect.x0);
    m_viewportHeight = static_cast<int32_t>(rect.y1 - rect.y0);
}
