// Fixtures of the effects tests: a shader that draws one pass in the render passes its mask
// names, a null video device whose shaders draw where the shipped effect shaders do (so effects
// see real pass masks while draws are recorded as lines), and small helpers to read back what an
// effect wrote into its buffers.
#pragma once

#include "effects/SkidMarks.h"
#include "engine/scene/FrameMessages.h"
#include "render/Shader.h"
#include "tests/support/NullVideo.h"
#include "world/WorldMessages.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Draws one pass in every render pass of its mask.
class MaskedTestShader : public kxShader
{
public:
    MaskedTestShader(std::string name, int32_t passMask) : name(std::move(name)), passMask(passMask) {}
    int32_t StyleIndexForId(int32_t) override { return -2; }
    bool Begin(int32_t, int32_t) override { return passMask != 0; }
    int32_t PassCount(int32_t, int32_t) override { return 1; }
    void BeginPass(int32_t, int32_t, int32_t) override {}
    int32_t GetPassMask(int32_t) override { return passMask; }
    kxString GetName() override { return kxString(name.c_str()); }

    std::string name;
    int32_t passMask;
};

// A null device whose shaders draw in the passes of the shipped effect shaders; a test may
// change a name's mask (0: the shader draws nothing on this device).
class EffectsVideo : public kxNullVideo
{
public:
    EffectsVideo()
    {
        CreateOrReset(nullptr, {640, 480}, nullptr);
        for (const char* name : {"kxDecal_Mod.KXS", "kxDecal_Add.KXS", "kxCarShadow.KXS", "kxSkidMarks.KXS"})
            passMasks[name] = 1 << 1;
        for (const char* name : {"kxParticle_Mod.KXS", "kxParticle_Add.KXS", "kxSpeedTrail.KXS"})
            passMasks[name] = 1 << 4;
    }
    kxShader* LoadShader(const kxString& name) override
    {
        kxNullVideo::LoadShader(name);
        const std::string narrow = name.ToNarrow();
        auto found = passMasks.find(narrow);
        return new MaskedTestShader(narrow, found == passMasks.end() ? 0 : found->second);
    }
    // The draws recorded since the last call, as "DrawIndexed <type> <first index> <count> <base>".
    std::vector<std::string> TakeDraws()
    {
        std::vector<std::string> draws;
        for (const std::string& line : calls)
            if (line.rfind("DrawIndexed", 0) == 0)
                draws.push_back(line);
        calls.clear();
        return draws;
    }

    std::map<std::string, int32_t> passMasks;
};

// A null device on which every shader draws in pass 1, so that models draw and tag their parts.
class DrawingVideo : public kxNullVideo
{
public:
    DrawingVideo() { CreateOrReset(nullptr, {640, 480}, nullptr); }
    kxShader* LoadShader(const kxString& name) override
    {
        kxNullVideo::LoadShader(name);
        return new MaskedTestShader(name.ToNarrow(), 1 << 1);
    }
    // How many indexed draws reached the device since the last call.
    size_t TakeDrawCount()
    {
        size_t draws = 0;
        for (const std::string& line : calls)
            draws += line.rfind("DrawIndexed", 0) == 0 ? 1 : 0;
        calls.clear();
        return draws;
    }
};

inline kxRenderPass RenderPass(int32_t pass, kxCamera* camera = nullptr)
{
    kxRenderPass record;
    record.camera = camera;
    record.pass = pass;
    record.passBit = 1 << pass;
    return record;
}

// Element i of a buffer's CPU copy, read as T.
template <typename T>
T ReadElement(const uint8_t* contents, int32_t stride, int32_t index)
{
    T value;
    std::memcpy(&value, contents + static_cast<size_t>(index) * static_cast<size_t>(stride), sizeof(T));
    return value;
}

inline uint16_t ReadIndex16(const kxIndexBuffer& buffer, int32_t index)
{
    return ReadElement<uint16_t>(buffer.GetContents(), 2, index);
}
