// kxFlipBookTexture: an animated texture that plays its frames once at 20 frames per second
// and then says it has finished. The explosion maker's fireballs are flip-books.
//
// The explosion kind table (effects/ExplosionMaker.h) loads one flip-book per frame folder and
// keeps it; every fireball plays a Clone, which shares the frames and has its own clock.
//
// The one thing to know: the flip-book that loaded the frames owns them; its clones only point
// at them and must not outlive it. A flip-book without frames binds no texture and is finished
// as soon as it advances.
#pragma once

#include "render/Texture.h"

#include <memory>
#include <vector>

class kxVideo;

class kxFlipBookTexture : public kxAnimatedTexture
{
public:
    static constexpr float kFramesPerSecond = 20.0f;

    kxFlipBookTexture();
    // Loads every "<folder>\*.KXT" frame in listing order (none without a video device).
    kxFlipBookTexture(kxVideo* video, const kxString& folder);

    // Moves the clock on: the frame is the integer part of time x 20, held at the last frame,
    // and the flip-book has finished once the clock has run past the last frame.
    void Advance(float seconds);
    // A new flip-book over the same frames, at frame 0 with its clock at 0.
    std::unique_ptr<kxFlipBookTexture> CloneFlipBook() const;
    kxTexture* Clone() override { return CloneFlipBook().release(); }

    bool IsFinished() const { return finished; }

    float duration = 0.0f; // frame count / 20 seconds
    bool finished = false;
    float offsetX = 0.0f, offsetY = 0.0f; // sprite offset, fractions of the sprite size

private:
    std::vector<std::unique_ptr<kxTexture>> m_ownedFrames; // empty in clones
};
