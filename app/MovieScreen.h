// kxVideoMovieScreen: shows the intro movies' pictures through the engine's video device and its
// 2-D overlay, scaled to the back buffer with the picture's aspect kept (black bars).
//
// The picture goes into one dynamic texture, re-made when the picture size changes; each picture
// is drawn as a whole frame (begin, clear, draw, end, present), since no engine frame runs while
// a movie plays.
#pragma once

#include "engine/movie/MoviePlayer.h"

class kxEngine;
class kxTexture;

class kxVideoMovieScreen : public kxMovieScreen
{
public:
    explicit kxVideoMovieScreen(kxEngine& engine);
    ~kxVideoMovieScreen() override;
    void ShowFrame(const kxMovieVideoFrame& frame) override;

private:
    kxEngine& m_engine;
    kxTexture* m_texture = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
