// The yardstick for the device's overhead: the same draws and state changes as a kxVideo
// caller makes, issued straight to OpenGL with no cache in between. Only the benchmarks use it.
#pragma once

#include <cstdint>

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
