// kxEngineVideo: the video device as the engine object reaches it.
//
// The video device (kxVideo) belongs to the render library, which links the engine library, so
// the engine cannot call it directly. This small interface carries exactly what the engine frame,
// the console and the screenshot need; the render library implements it over the real device
// (render/EngineVideoAdapter.h) and tests use a null one. Everyone else asks the engine for the
// device itself (kxEngine::GetVideo) and includes render/Video.h.
//
// The one thing to know: the engine owns this object and deletes it at shutdown; it owns the
// kxVideo and the overlay it created, and deletes them with itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/String.h"
#include "engine/math/Math.h"

class kxOverlay;
class kxTexture;
class kxVideo;

// The per-frame counters the statistics lines show.
struct kxFrameStatistics
{
    int32_t primitives = 0;
    int32_t vertices = 0;
    int32_t drawCalls = 0;
    int32_t constantUploads = 0;
    int32_t skippedConstantUploads = 0;
    int32_t textureSwitches = 0;
};

class kxEngineVideo
{
public:
    virtual ~kxEngineVideo() = default;

    // The device for the rest of the program (null in headless tests).
    virtual kxVideo* GetVideo() = 0;
    // The 2-D overlay over the device; created once, owned by this object.
    virtual kxOverlay* CreateOverlay() = 0;

    // The windowed client area changed: the device's back buffer follows it (the device's
    // CreateOrReset with the current window and no extra back buffers).
    virtual void ResizeBackBuffer(int32_t width, int32_t height) = 0;

    virtual void BeginScene() = 0;
    // flags: 1 target, 2 depth, 4 stencil.
    virtual void Clear(int32_t flags, const kxColour& colour, float z, int32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;

    // The last presented image as width x height ARGB pixels, rows top first. False on failure.
    virtual bool GrabFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) = 0;
    virtual kxFrameStatistics GetStatistics() = 0;
    virtual bool GetWireframe() = 0;
    virtual void SetWireframe(bool on) = 0;
    virtual int32_t GetViewportWidth() = 0;
    virtual int32_t GetViewportHeight() = 0;

    // Through the device's texture cache; never null (a missing file gives the fallback).
    virtual kxTexture* LoadTexture(const kxString& name) = 0;
    // Gives back a texture from LoadTexture; each one is its caller's until then.
    virtual void ReleaseTexture(kxTexture* texture) = 0;
    // The picture size of a texture in texels.
    virtual kxVector2 GetImageSize(kxTexture* texture) = 0;
};
