// The shipped program with the shipped OpenGL device and a scripted player at the keys, keeping
// the presented frames the player asks for: the tests that play the program as a player would
// look at what it showed through it.
//
// The one thing to know: the device is the running program's and goes with it; the pictures it
// kept and the player (`input`) are the program object's and outlive the run.
#pragma once

#include "render/EngineVideoAdapter.h"
#include "render/Overlay2D.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The shipped device, keeping the next presented frame when asked.
class GrabbingVideo : public GLVideo
{
public:
    explicit GrabbingVideo(std::vector<Picture>& kept) : grabs(kept) {}
    void Present() override
    {
        if (grabNext)
        {
            Keep();
            grabNext = false;
            if (afterGrab)
            {
                const std::function<void()> then = std::move(afterGrab);
                afterGrab = nullptr;
                then();
            }
        }
        GLVideo::Present();
    }
    // Keeps the picture drawn so far in this frame.
    void Keep()
    {
        Picture picture;
        if (GrabFrontBuffer(picture.pixels))
        {
            picture.width = std::min(GetViewportWidth(), GetBackBufferWidth());
            picture.height = std::min(GetViewportHeight(), GetBackBufferHeight());
            grabs.push_back(std::move(picture));
        }
    }
    bool grabNext = false;
    // Runs once the next kept frame is kept, before it is presented: the world stands as it was
    // drawn, so a frame drawn again here (and kept with Keep) differs only by what was changed.
    std::function<void()> afterGrab;
    std::vector<Picture>& grabs;
};

// The running program's device, for the player to ask for a picture; null between runs.
inline GrabbingVideo* g_grabbingVideo = nullptr;

// Player: the scripted input device (a kxScriptedInput) that plays the run.
template <class Player>
class GrabbingProgram : public kxScriptedInputProgram<Player>
{
public:
    ~GrabbingProgram() override { g_grabbingVideo = nullptr; }

    std::vector<Picture> grabs;

protected:
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        g_grabbingVideo = new GrabbingVideo(grabs);
        return std::make_unique<kxVideoAdapter>(g_grabbingVideo,
                                                [](kxVideo* device) { return CreateOverlay2D(device); });
    }
};
