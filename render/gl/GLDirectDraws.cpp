/*
 * Draws with raw OpenGL in two ways: a fixed pattern of four-vertex strips, and a replay of draws
 * recorded earlier. Recording queries GL's current state for each draw and appends a GLDrawRecord
 * to a GLDrawRecording; replay walks that list in order and sends the differences between
 * neighbouring records. Records hold GL object names, not the objects, so the programs, pipelines,
 * textures, samplers and buffers must still exist when they are replayed. The fixed pattern leaves
 * its last bindings and states in place, while the replay works in a separate vertex array.
 */
#include "render/gl/GLDirectDraws.h"

#include "render/Shader.h"
#include "render/gl/GLBuffers.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLTexture.h"
#include "render/gl/GLVideo.h"

#include <algorithm>
#include <map>
#include <string>

// Names and strides are fetched before the loop, so the loop itself holds nothing but GL calls.
// Both entries of each array must be non-null, and the static casts require them to be GLTexture2D
// and GLVertexBuffer objects.
void IssueDirectGLDraws(GLVideo*, kxShader* shader, kxTexture* const textures[2], kxVertexBuffer* const buffers[2],
                        int32_t draws)
{
    GLuint textureNames[2], bufferNames[2];
    GLsizei strides[2];
    for (int i = 0; i < 2; ++i)
    {
        textureNames[i] = static_cast<GLTexture2D*>(textures[i])->GetResource()->GetName();
        bufferNames[i] = static_cast<GLVertexBuffer*>(buffers[i])->GetName();
        strides[i] = buffers[i]->GetStride();
    }
    // The direct state access call in the loop needs the vertex array's name, so the one currently
    // bound is looked up once here.
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // The program is set once for all draws. Style -2 is the index the built-in shaders return for
    // style id 0.
    shader->BeginPass(0, 0, -2);
    for (int32_t i = 0; i < draws; ++i)
    {
        glBindTextureUnit(0, textureNames[i & 1]);
        glVertexArrayVertexBuffer(static_cast<GLuint>(vertexArray), 0, bufferNames[i & 1], 0, strides[i & 1]);
        // Blending and depth states are sent on every pass, even when unchanged. The pattern
        // repeats every four draws: 0 has depth only, 1 blending only, 2 neither, 3 blending only,
        // and 4 is like 0 again.
        if (i & 1)
        {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        else
        {
            glDisable(GL_BLEND);
        }
        if ((i & 3) == 0)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// glFinish blocks the calling thread, so a timer stopped after it includes the GPU's work, while
// one stopped before it mostly measures submission.
void FinishGL()
{
    glFinish();
}

namespace
{
// Suits only names that yield a single integer, since a longer answer would write past value. A
// query that GL rejects leaves the result at 0.
GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Records the first active vec4 uniform whose name starts with "_Global", with its whole array,
// and no other uniform. When there is none, globalLocation stays -1 and the replay sends nothing
// for the stage.
void CaptureStage(GLDrawRecord::Stage& stage, GLuint program)
{
    stage.program = program;
    if (!program)
        return;
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint u = 0; u < uniforms; ++u)
    {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(u), sizeof(name), nullptr, &size, &type, name);
        // Calling rfind with position 0 can match only at the start of the name, which makes it a
        // prefix test.
        if (std::string(name).rfind("_Global", 0) != 0 || type != GL_FLOAT_VEC4)
            continue;
        stage.globalLocation = glGetUniformLocation(program, name);
        // For an array, size counts its elements: 12 registers need 48 floats.
        stage.globals.resize(static_cast<size_t>(size) * 4);
        // Elements of a uniform array have consecutive locations, so each is read on its own. The
        // 16 is the buffer size in bytes for one vec4; register 3 lands at float 12.
        for (GLint r = 0; r < size; ++r)
            glGetnUniformfv(program, stage.globalLocation + r, 16, stage.globals.data() + r * 4);
        return;
    }
}
// Comparing entry by entry works because CaptureGLDraw lists the attributes in ascending location
// order. Buffers, offsets and strides are left out, as the replay compares those per stream.
bool SameLayout(const GLDrawRecord& a, const GLDrawRecord& b)
{
    if (a.attributes.size() != b.attributes.size())
        return false;
    for (size_t k = 0; k < a.attributes.size(); ++k)
    {
        const GLDrawRecord::Attribute &x = a.attributes[k], &y = b.attributes[k];
        if (x.location != y.location || x.size != y.size || x.binding != y.binding || x.type != y.type ||
            x.relativeOffset != y.relativeOffset || x.normalized != y.normalized)
            return false;
    }
    return true;
}
} // namespace

// Takes the state from GL itself and only the call's arguments from the caller, so it must run
// after the draw's state is set and before anything changes it. The many queries make it costly
// per draw.
void CaptureGLDraw(GLDrawRecording& recording, int32_t mode, bool indexed, int32_t baseVertex, DrawRange vertices,
                   int32_t indexCount, int32_t firstIndex, int32_t indexSize)
{
    GLDrawRecord draw;
    draw.program = static_cast<uint32_t>(GetInt(GL_CURRENT_PROGRAM));
    draw.pipeline = static_cast<uint32_t>(GetInt(GL_PROGRAM_PIPELINE_BINDING));
    // A program made current with glUseProgram overrides a bound pipeline, so the pipeline's
    // stages are read only when no such program is set. A single program fills stages[0] and
    // leaves stages[1] empty.
    if (draw.program)
        CaptureStage(draw.stages[0], draw.program);
    else if (draw.pipeline)
    {
        GLint vertex = 0, fragment = 0;
        glGetProgramPipelineiv(draw.pipeline, GL_VERTEX_SHADER, &vertex);
        glGetProgramPipelineiv(draw.pipeline, GL_FRAGMENT_SHADER, &fragment);
        CaptureStage(draw.stages[0], static_cast<GLuint>(vertex));
        CaptureStage(draw.stages[1], static_cast<GLuint>(fragment));
    }
    // The texture and sampler queries answer for the active unit, so the loop has to move it. The
    // old unit is kept here and restored after the loop.
    const GLint active = GetInt(GL_ACTIVE_TEXTURE);
    for (GLuint unit = 0; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        draw.textures[unit] = static_cast<uint32_t>(GetInt(GL_TEXTURE_BINDING_2D));
        draw.samplers[unit] = static_cast<uint32_t>(GetInt(GL_SAMPLER_BINDING));
    }
    glActiveTexture(static_cast<GLenum>(active));

    const GLuint vertexArray = static_cast<GLuint>(GetInt(GL_VERTEX_ARRAY_BINDING));
    for (GLuint location = 0; location < 16; ++location)
    {
        GLint enabled = 0;
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // Disabled locations are not stored; the replay disables all 16 before it enables the
        // recorded ones.
        if (!enabled)
            continue;
        GLDrawRecord::Attribute attribute;
        GLint value = 0;
        attribute.location = static_cast<int32_t>(location);
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribute.size);
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
        attribute.type = static_cast<uint32_t>(value);
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        attribute.normalized = value != 0;
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &value);
        attribute.relativeOffset = static_cast<uint32_t>(value);
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_BINDING, &attribute.binding);
        draw.attributes.push_back(attribute);
    }
    for (GLuint binding = 0; binding < 4; ++binding)
    {
        GLint buffer = 0, stride = 0;
        GLint64 offset = 0;
        glGetVertexArrayIndexediv(vertexArray, binding, GL_VERTEX_BINDING_BUFFER, &buffer);
        glGetVertexArrayIndexediv(vertexArray, binding, GL_VERTEX_BINDING_STRIDE, &stride);
        // The binding offset is a byte position that can exceed 32 bits, hence the 64-bit query.
        glGetVertexArrayIndexed64iv(vertexArray, binding, GL_VERTEX_BINDING_OFFSET, &offset);
        draw.streams[binding] = {static_cast<uint32_t>(buffer), offset, stride};
    }
    // The index buffer binding belongs to the vertex array, so it is read from there and set on
    // the replay's own array later.
    GLint elements = 0;
    glGetVertexArrayiv(vertexArray, GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    draw.elementBuffer = static_cast<uint32_t>(elements);

    draw.depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    draw.depthWrite = depthWrite;
    draw.depthFunc = static_cast<uint32_t>(GetInt(GL_DEPTH_FUNC));
    draw.blend = glIsEnabled(GL_BLEND);
    draw.blendSource = static_cast<uint32_t>(GetInt(GL_BLEND_SRC_RGB));
    draw.blendDestination = static_cast<uint32_t>(GetInt(GL_BLEND_DST_RGB));
    draw.cull = glIsEnabled(GL_CULL_FACE);
    draw.cullFace = static_cast<uint32_t>(GetInt(GL_CULL_FACE_MODE));

    draw.mode = mode;
    draw.indexed = indexed;
    draw.baseVertex = baseVertex;
    draw.vertices = vertices;
    draw.indexCount = indexCount;
    draw.firstIndex = firstIndex;
    draw.indexSize = indexSize;
    recording.draws.push_back(std::move(draw));
}

void ReplayGLDraws(const GLDrawRecording& recording)
{
    // A vertex array of its own, and the device's bindings and states put back afterwards, so
    // the device's caches stay true.
    static GLuint vertexArray = 0;
    // What each program's register block received so far in this frame.
    std::map<uint32_t, std::vector<float>> lastGlobals;
    // The array is created at the first call and kept for later ones. Vertex arrays are not shared
    // between contexts, so each call must run in the context of the first.
    if (!vertexArray)
        glCreateVertexArrays(1, &vertexArray);
    // These values have to be read before the first change below, or the restore at the end would
    // put back the replay's own settings.
    const GLint savedArray = GetInt(GL_VERTEX_ARRAY_BINDING), savedProgram = GetInt(GL_CURRENT_PROGRAM),
                savedPipeline = GetInt(GL_PROGRAM_PIPELINE_BINDING), savedActive = GetInt(GL_ACTIVE_TEXTURE);
    GLint savedTextures[8], savedSamplers[8];
    for (GLuint unit = 0; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        savedTextures[unit] = GetInt(GL_TEXTURE_BINDING_2D);
        savedSamplers[unit] = GetInt(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(savedActive));
    const bool savedDepthTest = glIsEnabled(GL_DEPTH_TEST), savedBlend = glIsEnabled(GL_BLEND),
               savedCull = glIsEnabled(GL_CULL_FACE);
    GLboolean savedDepthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthWrite);
    const GLint savedDepthFunc = GetInt(GL_DEPTH_FUNC), savedSource = GetInt(GL_BLEND_SRC_RGB),
                savedDestination = GetInt(GL_BLEND_DST_RGB), savedCullFace = GetInt(GL_CULL_FACE_MODE);
    // Draw calls take their vertices from the bound array, so it is bound once; the layout and
    // buffer calls below name it directly.
    glBindVertexArray(vertexArray);

    const auto enable = [](GLenum state, bool on) { on ? glEnable(state) : glDisable(state); };
    // Like a hand-written renderer that knows its frame, each draw sends only what differs from
    // the draw before it; the first draw sends everything.
    const GLDrawRecord* previous = nullptr;
    for (const GLDrawRecord& draw : recording.draws)
    {
        const bool first = previous == nullptr;
        if (first || draw.program != previous->program || draw.pipeline != previous->pipeline)
        {
            // A recorded program of 0 has to be sent too, because the pipeline takes effect only
            // while no program is current.
            glUseProgram(draw.program);
            glBindProgramPipeline(draw.pipeline);
        }
        // The device keeps one pipeline object and attaches each draw's stages to it.
        if (!draw.program && draw.pipeline)
        {
            if (first || draw.stages[0].program != previous->stages[0].program)
                glUseProgramStages(draw.pipeline, GL_VERTEX_SHADER_BIT, draw.stages[0].program);
            if (first || draw.stages[1].program != previous->stages[1].program)
                glUseProgramStages(draw.pipeline, GL_FRAGMENT_SHADER_BIT, draw.stages[1].program);
        }
        for (int k = 0; k < 2; ++k)
        {
            const GLDrawRecord::Stage& stage = draw.stages[k];
            if (!stage.program || stage.globalLocation < 0)
                continue;
            // A program keeps its uniforms: send them at its first use in the frame and then
            // when they differ from what it was given.
            std::vector<float>& sent = lastGlobals[stage.program];
            // A program's entry starts out empty, so its first non-empty block is sent. If draws
            // use programs A, B, A and both A draws carry equal registers, the second A sends
            // nothing, although the draw before it used B.
            if (sent == stage.globals)
                continue;
            glProgramUniform4fv(stage.program, stage.globalLocation, static_cast<GLsizei>(stage.globals.size() / 4),
                                stage.globals.data());
            sent = stage.globals;
        }
        for (GLuint unit = 0; unit < 8; ++unit)
        {
            if (first || draw.textures[unit] != previous->textures[unit])
                glBindTextureUnit(unit, draw.textures[unit]);
            if (first || draw.samplers[unit] != previous->samplers[unit])
                glBindSampler(unit, draw.samplers[unit]);
        }
        // The layout is rebuilt as a whole. Without disabling first, going from locations 0, 4 and
        // 6 to 0 and 4 would leave 6 enabled and reading the old stream.
        if (first || !SameLayout(draw, *previous))
        {
            for (GLuint location = 0; location < 16; ++location)
                glDisableVertexArrayAttrib(vertexArray, location);
            for (const GLDrawRecord::Attribute& a : draw.attributes)
            {
                const GLuint location = static_cast<GLuint>(a.location);
                glEnableVertexArrayAttrib(vertexArray, location);
                glVertexArrayAttribFormat(vertexArray, location, a.size, a.type, a.normalized, a.relativeOffset);
                glVertexArrayAttribBinding(vertexArray, location, static_cast<GLuint>(a.binding));
            }
        }
        for (GLuint binding = 0; binding < 4; ++binding)
        {
            const GLDrawRecord::Stream& stream = draw.streams[binding];
            if (first || stream.buffer != previous->streams[binding].buffer ||
                stream.offset != previous->streams[binding].offset ||
                stream.stride != previous->streams[binding].stride)
                glVertexArrayVertexBuffer(vertexArray, binding, stream.buffer, static_cast<GLintptr>(stream.offset),
                                          stream.stride);
        }
        if (first || draw.elementBuffer != previous->elementBuffer)
            glVertexArrayElementBuffer(vertexArray, draw.elementBuffer);
        if (first || draw.depthTest != previous->depthTest)
            enable(GL_DEPTH_TEST, draw.depthTest);
        if (first || draw.depthWrite != previous->depthWrite)
            glDepthMask(draw.depthWrite ? GL_TRUE : GL_FALSE);
        if (first || draw.depthFunc != previous->depthFunc)
            glDepthFunc(draw.depthFunc);
        if (first || draw.blend != previous->blend)
            enable(GL_BLEND, draw.blend);
        if (first || draw.blendSource != previous->blendSource || draw.blendDestination != previous->blendDestination)
            glBlendFunc(draw.blendSource, draw.blendDestination);
        if (first || draw.cull != previous->cull)
            enable(GL_CULL_FACE, draw.cull);
        if (first || draw.cullFace != previous->cullFace)
            glCullFace(draw.cullFace);
        // The pointer refers into the recording, which is const here, so it stays valid. It must
        // be set before the continue below, or non-indexed draws would be left out of the next
        // comparison.
        previous = &draw;
        if (!draw.indexed)
        {
            // glDrawArrays has no base vertex parameter, so it is added to the first vertex: base
            // 100 and first 8 start at vertex 108.
            glDrawArrays(static_cast<GLenum>(draw.mode), draw.baseVertex + draw.vertices.first, draw.vertices.count);
            continue;
        }
        // GL expects a byte offset into the index buffer: first index 30 with 2-byte indices gives
        // 60. Widening before the multiplication keeps large offsets from overflowing 32 bits.
        const intptr_t offset = static_cast<intptr_t>(draw.firstIndex) * draw.indexSize;
        // The range end is inclusive and describes index values before the base vertex is added:
        // first 10 with count 4 gives 10 to 13. Taking at least 1 as the count keeps the end from
        // falling below the start, which GL rejects. Index sizes other than 4 are drawn as 16-bit.
        glDrawRangeElementsBaseVertex(static_cast<GLenum>(draw.mode), static_cast<GLuint>(draw.vertices.first),
                                      static_cast<GLuint>(draw.vertices.first + std::max(draw.vertices.count, 1) - 1),
                                      draw.indexCount, draw.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(offset), draw.baseVertex);
    }

    glBindVertexArray(static_cast<GLuint>(savedArray));
    glUseProgram(static_cast<GLuint>(savedProgram));
    glBindProgramPipeline(static_cast<GLuint>(savedPipeline));
    // glBindTextureUnit and glBindSampler take the unit as an argument, so the active unit,
    // already put back before the draws, stays as it was.
    for (GLuint unit = 0; unit < 8; ++unit)
    {
        glBindTextureUnit(unit, static_cast<GLuint>(savedTextures[unit]));
        glBindSampler(unit, static_cast<GLuint>(savedSamplers[unit]));
    }
    enable(GL_DEPTH_TEST, savedDepthTest);
    enable(GL_BLEND, savedBlend);
    enable(GL_CULL_FACE, savedCull);
    glDepthMask(savedDepthWrite);
    glDepthFunc(static_cast<GLenum>(savedDepthFunc));
    glBlendFunc(static_cast<GLenum>(savedSource), static_cast<GLenum>(savedDestination));
    glCullFace(static_cast<GLenum>(savedCullFace));
}
