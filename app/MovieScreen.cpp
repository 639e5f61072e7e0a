/*
 * Turns each decoded movie picture into one complete presented frame. ShowFrame first makes the
 * texture fit the picture's size, then copies the pixels in, works out a centred rectangle and
 * draws it. The texture and its size last between calls, so pictures of equal size reuse it.
 */
#include "app/MovieScreen.h"

#include "engine/Engine.h"
#include "engine/EngineVideo.h"
#include "engine/Overlay.h"
#include "render/Texture.h"
#include "render/Video.h"

#include <algorithm>
#include <cstring>

kxVideoMovieScreen::kxVideoMovieScreen(kxEngine& engine) : m_engine(engine) {}

kxVideoMovieScreen::~kxVideoMovieScreen()
{
    delete m_texture;
}

void kxVideoMovieScreen::ShowFrame(const kxMovieVideoFrame& frame)
{
    kxEngineVideo* seam = m_engine.GetEngineVideo();
    kxVideo* video = seam != nullptr ? seam->GetVideo() : nullptr;
    // The size checks also keep the scale below from dividing by zero.
    if (video == nullptr || frame.width <= 0 || frame.height <= 0)
        return;
    // A failed creation leaves the texture null, so the next picture tries again even at the same
    // size.
    if (m_texture == nullptr || m_width != frame.width || m_height != frame.height)
    {
        delete m_texture;
        TextureDesc desc;
        desc.format = kxFormat_A8R8G8B8;
        desc.imageWidth = desc.width = frame.width;
        desc.imageHeight = desc.height = frame.height;
        desc.dynamic = true;
        m_texture = video->CreateTexture(desc);
        m_width = frame.width;
        m_height = frame.height;
    }
    if (m_texture == nullptr)
        return;
    TextureImage image;
    image.pixels = frame.pixels.data();
    image.pitch = frame.width * 4;
    m_texture->CopyFromImage(TextureRect{0, 0, frame.width, frame.height}, 0, image, kxFormat_A8R8G8B8);

    const float screenWidth = static_cast<float>(std::max(1, seam->GetViewportWidth()));
    const float screenHeight = static_cast<float>(std::max(1, seam->GetViewportHeight()));
    // The smaller ratio fits both sides: 640x360 on an 800x600 screen gives min(1.25, 1.67) =
    // 1.25, so the picture is 800x450 and spans y 75 to 525.
    const float scale = std::min(screenWidth / frame.width, screenHeight / frame.height);
    const float width = frame.width * scale;
    const float height = frame.height * scale;
    const kxFloatRect source{0.0f, 0.0f, static_cast<float>(frame.width), static_cast<float>(frame.height)};
    const kxFloatRect destination{(screenWidth - width) / 2, (screenHeight - height) / 2, (screenWidth + width) / 2,
                                  (screenHeight + height) / 2};

    seam->BeginScene();
    seam->Clear(1, kxColour(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // Without an overlay the cleared black frame is still presented.
    if (kxOverlay* overlay = seam->CreateOverlay())
        overlay->DrawImageScaled(m_texture, source, destination, kxColour(1.0f, 1.0f, 1.0f, 1.0f),
                                 overlay->GetAlphaShader());
    seam->EndScene();
    seam->Present();
}
