// kxVideoAdapter: the engine's view of the video device (kxEngineVideo) over the real kxVideo.
//
// Start-up wraps the device it created in one of these and hands it to kxEngine::Start; the
// engine owns the adapter, and the adapter owns the device and the overlay it makes, deleting
// the overlay first. The overlay itself comes from a factory the 2-D overlay renderer provides
// (without one the engine draws no console and no statistics lines).
#pragma once

#include <functional>

#include "engine/EngineVideo.h"

class kxVideoAdapter : public kxEngineVideo
{
public:
    using OverlayFactory = std::function<kxOverlay*(kxVideo*)>;

    // Takes ownership of the device.
    explicit kxVideoAdapter(kxVideo* video, OverlayFactory overlayFactory = nullptr);
    ~kxVideoAdapter() override;

    kxVideo* GetVideo() override { return m_video; }
    kxOverlay* CreateOverlay() override;
    void ResizeBackBuffer(int32_t width, int32_t height) override;
    void BeginScene() override;
    void Clear(int32_t flags, const kxColour& colour, float z, int32_t stencil) override;
    void EndScene() override;
    void Present() override;
    bool GrabFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override;
    kxFrameStatistics GetStatistics() override;
    bool GetWireframe() override;
    void SetWireframe(bool on) override;
    int32_t GetViewportWidth() override;
    int32_t GetViewportHeight() override;
    kxTexture* LoadTexture(const kxString& name) override;
    void ReleaseTexture(kxTexture* texture) override;
    kxVector2 GetImageSize(kxTexture* texture) override;

private:
    kxVideo* m_video;
    OverlayFactory m_overlayFactory;
    kxOverlay* m_overlay = nullptr;
};
