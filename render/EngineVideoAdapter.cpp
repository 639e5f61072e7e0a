/*
 * Wraps a video device and its overlay behind the adapter interface, converting colours, sizes and
 * counters between the two sides' types. Most calls go straight to the video and need it to be
 * non-null. The adapter owns both objects: the video is handed in at construction, and the overlay
 * is made on the first request.
 */
#include "render/EngineVideoAdapter.h"

#include "engine/Overlay.h"
#include "render/Video.h"

kxVideoAdapter::kxVideoAdapter(kxVideo* video, OverlayFactory overlayFactory)
    : m_video(video), m_overlayFactory(std::move(overlayFactory))
{
}

// The overlay was made from the video, so it is deleted while the video still exists.
kxVideoAdapter::~kxVideoAdapter()
{
    delete m_overlay;
    delete m_video;
}

// Later calls return the same overlay. Without a factory or a video the result is null.
kxOverlay* kxVideoAdapter::CreateOverlay()
{
    if (m_overlay == nullptr && m_overlayFactory && m_video != nullptr)
        m_overlay = m_overlayFactory(m_video);
    return m_overlay;
}

void kxVideoAdapter::ResizeBackBuffer(int32_t width, int32_t height)
{
    m_video->CreateOrReset(nullptr, VideoSize{width, height}, nullptr);
}

void kxVideoAdapter::BeginScene()
{
    m_video->BeginScene();
}

void kxVideoAdapter::Clear(int32_t flags, const kxColour& colour, float z, int32_t stencil)
{
    m_video->Clear(flags, VideoColour{colour.r, colour.g, colour.b, colour.a}, z, stencil);
}

void kxVideoAdapter::EndScene()
{
    m_video->EndScene();
}

void kxVideoAdapter::Present()
{
    m_video->Present();
}

bool kxVideoAdapter::GrabFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    // On failure width and height keep the caller's values. On success they are the viewport's
    // size.
    if (!m_video->GrabFrontBuffer(pixels))
        return false;
    width = m_video->GetViewportWidth();
    height = m_video->GetViewportHeight();
    return true;
}

// The counters are copied, so the result does not change as the video goes on counting.
kxFrameStatistics kxVideoAdapter::GetStatistics()
{
    const VideoStatistics& counters = m_video->GetStatistics();
    kxFrameStatistics out;
    out.primitives = counters.primitives;
    out.vertices = counters.vertices;
    out.drawCalls = counters.drawCalls;
    out.constantUploads = counters.constantUploads;
    out.skippedConstantUploads = counters.skippedConstantUploads;
    out.textureSwitches = counters.textureSwitches;
    return out;
}

bool kxVideoAdapter::GetWireframe()
{
    return (m_video->GetFlags() & kxVideo_Wireframe) != 0;
}

void kxVideoAdapter::SetWireframe(bool on)
{
    // Reads the current flags first so that only the wireframe bit changes.
    const int32_t flags = m_video->GetFlags();
    m_video->SetFlags(on ? (flags | kxVideo_Wireframe) : (flags & ~static_cast<int32_t>(kxVideo_Wireframe)));
}

int32_t kxVideoAdapter::GetViewportWidth()
{
    return m_video->GetViewportWidth();
}

int32_t kxVideoAdapter::GetViewportHeight()
{
    return m_video->GetViewportHeight();
}

kxTexture* kxVideoAdapter::LoadTexture(const kxString& name)
{
    return m_video->LoadTexture(name);
}

void kxVideoAdapter::ReleaseTexture(kxTexture* texture)
{
    // The pointer is dead after this call; null is allowed and does nothing.
    delete texture;
}

kxVector2 kxVideoAdapter::GetImageSize(kxTexture* texture)
{
    if (texture == nullptr)
        return {};
    return {texture->GetImageWidth(), texture->GetImageHeight()};
}
