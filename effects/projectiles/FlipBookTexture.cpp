/*
 * Loads a folder of frames into a flip-book and plays it through once by elapsed time. Clones
 * borrow the frame pointers and keep separate clocks.
 */
#include "effects/projectiles/FlipBookTexture.h"

#include "engine/core/Format.h"
#include "engine/files/FileSource.h"
#include "render/Video.h"

#include <algorithm>
#include <cmath>

kxFlipBookTexture::kxFlipBookTexture()
{
    framesPerSecond = kFramesPerSecond;
}

kxFlipBookTexture::kxFlipBookTexture(kxVideo* video, const kxString& folder) : kxFlipBookTexture()
{
    std::vector<kxString> files;
    FindFiles(files, FormatWide("%s\\*.KXT", folder), false, true);
    for (const kxString& file : files)
    {
        std::unique_ptr<kxTexture> frame(video ? video->LoadTexture(FormatWide("%s\\%s", folder, file)) : nullptr);
        // A frame that fails to load is left out without a gap, and the duration counts only
        // loaded frames: 30 give 1.5 seconds.
        if (!frame)
            continue;
        frames.push_back(frame.get());
        m_ownedFrames.push_back(std::move(frame));
    }
    duration = static_cast<float>(frames.size()) / kFramesPerSecond;
}

void kxFlipBookTexture::Advance(float seconds)
{
    elapsed += seconds;
    const int32_t count = static_cast<int32_t>(frames.size());
    const int32_t frame = static_cast<int32_t>(std::floor(elapsed * framesPerSecond));
    // With no frames the flip-book ends at once rather than holding frame -1.
    currentFrame = count > 0 ? std::min(frame, count - 1) : 0;
    // With 10 frames the last one appears at 0.45 s and is held; the flip-book finishes at about
    // 0.55 s, when the computed frame reaches 11.
    if (frame > count || count == 0)
        finished = true;
}

// The clone's m_ownedFrames stays empty, so destroying it frees no frame.
std::unique_ptr<kxFlipBookTexture> kxFlipBookTexture::CloneFlipBook() const
{
    auto clone = std::make_unique<kxFlipBookTexture>();
    clone->frames = frames;
    clone->duration = duration;
    clone->offsetX = offsetX;
    clone->offsetY = offsetY;
    clone->SetName(GetName());
    return clone;
}
