// NamedFrameVideo: the program's own OpenGL device, keeping the next presented frame under a
// name when a test asks for it, and a program that uses it with a scripted input device.
//
// A test that plays the program as a player does asks for a picture once the screen it wants
// has settled, waits until Pending() is false and reads the picture after the run: the pictures
// live in the program object, which outlives the device.
#pragma once

#include "app/Program.h"
#include "render/EngineVideoAdapter.h"
#include "render/Overlay2D.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/app/ScreenPicture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

class NamedFrameVideo : public GLVideo
{
public:
    explicit NamedFrameVideo(std::map<std::string, Picture>& kept) : m_kept(kept) {}

    void Present() override
    {
        if (!m_pending.empty())
        {
            Picture picture;
            if (GrabFrontBuffer(picture.pixels))
            {
                picture.width = std::min(GetViewportWidth(), GetBackBufferWidth());
                picture.height = std::min(GetViewportHeight(), GetBackBufferHeight());
            }
            m_kept[m_pending] = std::move(picture);
            m_pending.clear();
        }
        GLVideo::Present();
    }

    // The next presented frame is kept as name (an empty picture when it cannot be read).
    void Request(const std::string& name) { m_pending = name; }
    bool Pending() const { return !m_pending.empty(); }

private:
    std::map<std::string, Picture>& m_kept;
    std::string m_pending;
};

// The program with the scripted input device Input and the named-frame video device; once
// start-up has made both, they are handed to `prepare`.
template <class Input>
class NamedFrameProgram : public kxProgram
{
public:
    std::function<void(Input&, NamedFrameVideo&)> prepare;
    Input* input = nullptr; // the program's; none before start-up made it
    std::map<std::string, Picture> pictures;

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        auto device = std::make_unique<Input>();
        device->SetLanguage(&language);
        input = device.get();
        return device;
    }
    std::unique_ptr<kxEngineVideo> CreateVideoDevice() override
    {
        RegisterTextureLoaders();
        auto* video = new NamedFrameVideo(pictures); // the adapter owns it
        if (prepare && input)
            prepare(*input, *video);
        return std::make_unique<kxVideoAdapter>(video, [](kxVideo* device) { return CreateOverlay2D(device); });
    }
};
