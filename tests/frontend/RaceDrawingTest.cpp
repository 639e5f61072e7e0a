// How the front end draws for the race nodes: their panels, texts and minimap markers are laid
// out on an 800 x 600 screen, whatever the size of the back buffer.
#include "engine/scene/Entity.h"
#include "frontend/FrontEndServices.h"
#include "frontend/Options.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "tests/support/NullVideo.h"
#include "tests/support/OnePassShader.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// An overlay on a 1024 x 768 back buffer, given to the front end as its overlay.
struct RaceOverlay
{
    RaceOverlay()
    {
        kxOverlay2D::SolidShader = kxOverlay2D::AlphaShader = kxOverlay2D::AddShader = &shader;
        video.CreateOrReset(nullptr, {1024, 768}, nullptr);
        overlay = std::make_unique<kxOverlay2D>(&video);
        previous = GetFrontEndDevices().overlay;
        GetFrontEndDevices().overlay = overlay.get();
    }
    ~RaceOverlay()
    {
        GetFrontEndDevices().overlay = previous;
        overlay.reset();
        kxOverlay2D::SolidShader = kxOverlay2D::AlphaShader = kxOverlay2D::AddShader = nullptr;
    }

    std::unique_ptr<kxTexture> Texture(int32_t width, int32_t height)
    {
        TextureDesc desc;
        desc.imageWidth = desc.width = width;
        desc.imageHeight = desc.height = height;
        return std::unique_ptr<kxTexture>(video.CreateTexture(desc));
    }
    // Corner k of the first quad in the ring, in back-buffer pixels.
    kxVector2 Corner(int32_t k) const
    {
        const auto* v = reinterpret_cast<const OverlayVertex*>(overlay->GetVertexRing()->vertexBuffer->GetContents());
        return {(v[k].x + 1.0f) * 512.0f, (1.0f - v[k].y) * 384.0f};
    }

    OnePassShader shader;
    kxNullVideo video;
    std::unique_ptr<kxOverlay2D> overlay;
    kxOverlay* previous = nullptr;
};

TEST(RaceDrawing, MarkersAndPanelsAreLaidOutOnAn800By600Screen)
{
    const float scale = 1024.0f / 800.0f;
    const struct
    {
        const char* what;
        int32_t width, height;
        bool marker;
        kxVector2 topLeft;
    } cases[] = {
        // A 6 x 6 marker centred at the minimap's centre (742, 542) of the 800 x 600 screen.
        {"minimap marker", 6, 6, true, {(742.0f - 3.0f) * scale, (542.0f - 3.0f) * scale}},
        // The race HUD's 256 x 128 panel from the top-left corner.
        {"race panel", 256, 128, false, {0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        RaceOverlay screen;
        kxFrontEndServices services;
        std::unique_ptr<kxTexture> texture = screen.Texture(c.width, c.height);
        if (c.marker)
            services.DrawMinimapMarker(texture.get(), 742.0f, 542.0f);
        else
            services.DrawRaceImage(texture.get(), 0.0f, 0.0f, 9);
        EXPECT_NEAR(screen.Corner(0).x, c.topLeft.x, 0.01f) << c.what;
        EXPECT_NEAR(screen.Corner(0).y, c.topLeft.y, 0.01f) << c.what;
        EXPECT_NEAR(screen.Corner(2).x - screen.Corner(0).x, c.width * scale, 0.01f) << c.what;
        EXPECT_NEAR(screen.Corner(2).y - screen.Corner(0).y, c.height * scale, 0.01f) << c.what;
        // The overlay is left at the back buffer's own resolution.
        EXPECT_FALSE(screen.overlay->HasVirtualResolution()) << c.what;
    }
}

} // namespace
