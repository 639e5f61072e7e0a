// The device's built-in shaders: small GLSL programs that draw coloured or textured geometry
// until shader descriptions are loaded from files. Positions arrive in clip space.
#include "engine/core/Log.h"
#include "render/Shader.h"
#include "render/VertexFormat.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLVideo.h"

#include <string>

namespace
{

// Attributes come in at fixed locations, 0 for position and 4 for colour, so the bound vertex
// layout must feed exactly these. Setting w to 1.0 lets the clip-space position pass the
// perspective divide unchanged.
const char* const kColouredVertex = R"(#version 450 compatibility
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 colour;
out vec4 vertexColour;
void main() { gl_Position = vec4(position, 1.0); vertexColour = colour; gl_PointSize = 1.0; }
)";

const char* const kColouredFragment = R"(#version 450 compatibility
in vec4 vertexColour;
layout(location = 0) out vec4 fragmentColour;
void main() { fragmentColour = vertexColour; }
)";

const char* const kTexturedVertex = R"(#version 450 compatibility
layout(location = 0) in vec3 position;
layout(location = 6) in vec2 texCoord;
out vec2 vertexTexCoord;
void main() { gl_Position = vec4(position, 1.0); vertexTexCoord = texCoord; }
)";

// The sampler is tied to texture unit 0 in the source itself, so no uniform has to be set before
// drawing; the texture only has to be bound on that unit.
const char* const kTexturedFragment = R"(#version 450 compatibility
layout(binding = 0) uniform sampler2D stage0;
in vec2 vertexTexCoord;
layout(location = 0) out vec4 fragmentColour;
void main() { fragmentColour = texture(stage0, vertexTexCoord); }
)";

// Returns 0 after logging when compilation fails, having deleted the shader object already. On
// success the caller owns the shader and must delete it.
GLuint CompileStage(GLenum stage, const char* source)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        kxLog::Print("GLVideo: Built-in shader failed: %hs", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Adapts one linked program to the kxShader interface with a single style and a single pass. A
// failed compile or link leaves m_program at 0, which Begin reports as false, so callers must
// check Begin before drawing.
class GLBuiltinProgram : public kxShader
{
public:
    GLBuiltinProgram(GLVideo* video, const char* vertexSource, const char* fragmentSource) : m_video(video)
    {
        GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
        GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
        if (vertex && fragment)
        {
            m_program = glCreateProgram();
            glAttachShader(m_program, vertex);
            glAttachShader(m_program, fragment);
            glLinkProgram(m_program);
            GLint ok = 0;
            glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
            if (!ok)
            {
                kxLog::Print("GLVideo: Built-in shader failed to link");
                glDeleteProgram(m_program);
                m_program = 0;
            }
        }
        // Deleting a shader that is still attached only marks it, and GL frees it together with
        // the program. A failed stage is 0 here, which glDeleteShader ignores.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
    }
    ~GLBuiltinProgram() override
    {
        // The device is told before the deletion because GL may give the same name to a later
        // program.
        m_video->ForgetProgram(m_program);
        glDeleteProgram(m_program);
    }

    // Style id 0 maps to index -2 and other ids to -1, the one index that Begin refuses.
    int32_t StyleIndexForId(int32_t styleId) override { return styleId == 0 ? -2 : -1; }
    bool Begin(int32_t, int32_t style) override { return m_program != 0 && style != -1; }
    int32_t PassCount(int32_t, int32_t) override { return 1; }
    void BeginPass(int32_t, int32_t, int32_t) override { m_video->UseProgram(m_program); }

private:
    GLVideo* m_video;
    GLuint m_program = 0;
};

} // namespace

// Returns null only for a null video. Any kind other than Coloured gives the textured program, and
// the caller owns the new object.
kxShader* CreateGLBuiltinShader(GLVideo* video, GLBuiltinShader kind)
{
    if (!video)
        return nullptr;
    if (kind == GLBuiltinShader::Coloured)
        return new GLBuiltinProgram(video, kColouredVertex, kColouredFragment);
    return new GLBuiltinProgram(video, kTexturedVertex, kTexturedFragment);
}
