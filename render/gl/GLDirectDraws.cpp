#include "render/gl/GLDirectDraws.h"

#include "render/Shader.h"
#include "render/gl/GLBuffers.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLTexture.h"
#include "render/gl/GLVideo.h"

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
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    shader->BeginPass(0, 0, -2);
    for (int32_t i = 0; i < draws; ++i)
    {
        glBindTextureUnit(0, textureNames[i & 1]);
        glVertexArrayVertexBuffer(static_cast<GLuint>(vertexArray), 0, bufferNames[i & 1], 0, strides[i & 1]);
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

void FinishGL()
{
    glFinish();
}
