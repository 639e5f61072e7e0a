// The yardstick for the device's overhead: the same draws and state changes as a kxVideo
// caller makes, issued straight to OpenGL with no cache in between. Only the benchmarks use it.
#pragma once

#include "render/Video.h"

#include <cstdint>
#include <vector>

class GLVideo;
class kxShader;
class kxTexture;
class kxVertexBuffer;
class kxVertexFormat;

// For draw i: texture textures[i % 2] on stage 0, buffers[i % 2] on stream 0, blending on
// for odd i, depth test on for every fourth draw, then a strip of four vertices with the
// shader's program. The vertex format must already be bound through the device.
void IssueDirectGLDraws(GLVideo* video, kxShader* shader, kxTexture* const textures[2],
                        kxVertexBuffer* const buffers[2], int32_t draws);
// Waits until the GPU has finished everything issued so far.
void FinishGL();

// One draw as GL saw it: the programs with their register blocks, textures and samplers, the
// vertex layout and buffers, the states the engine's draws change, and the call itself.
struct GLDrawRecord
{
    struct Stage
    {
        uint32_t program = 0;
        int32_t globalLocation = -1;
        std::vector<float> globals; // the "_Global" registers, 4 floats each
    };
    struct Attribute
    {
        int32_t location = 0, size = 0, binding = 0;
        uint32_t type = 0, relativeOffset = 0;
        bool normalized = false;
    };
    struct Stream
    {
        uint32_t buffer = 0;
        int64_t offset = 0;
        int32_t stride = 0;
    };
    uint32_t pipeline = 0, program = 0;
    Stage stages[2];
    uint32_t textures[8] = {}, samplers[8] = {};
    std::vector<Attribute> attributes;
    Stream streams[4];
    uint32_t elementBuffer = 0;
    bool depthTest = false, depthWrite = true, blend = false, cull = false;
    uint32_t depthFunc = 0, cullFace = 0, blendSource = 0, blendDestination = 0;
    int32_t mode = 0;
    bool indexed = false;
    int32_t baseVertex = 0;
    DrawRange vertices;
    int32_t indexCount = 0, firstIndex = 0, indexSize = 2;
};

struct GLDrawRecording
{
    std::vector<GLDrawRecord> draws;
};

// Reads the current GL state of a draw about to be issued (GLVideo's draw path calls it).
void CaptureGLDraw(GLDrawRecording& recording, int32_t mode, bool indexed, int32_t baseVertex, DrawRange vertices,
                   int32_t indexCount, int32_t firstIndex, int32_t indexSize);
// Issues the recorded draws with plain GL calls, setting everything each draw needs.
void ReplayGLDraws(const GLDrawRecording& recording);
