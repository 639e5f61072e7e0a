// The OpenGL device's buffers, depth-stencil surfaces and vertex declarations.
//
// Buffers keep their CPU copy in the shared base (render/VertexBuffer.h) and send locked ranges
// to a GL buffer object at Unlock: a discarding lock orphans the old storage first, so draws
// still in flight keep their data. Depth-stencil surfaces are renderbuffers, rebuilt empty by
// every reset. A declaration is the list of attribute formats the device applies to its one
// vertex array when the declaration is bound.
#pragma once

#include "render/PixelFormat.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"

class GLVideo;

class GLVertexBuffer : public kxVertexBuffer
{
public:
    GLVertexBuffer(GLVideo* video, int32_t stride, int32_t count, int32_t usage, ResourcePool pool);
    ~GLVertexBuffer() override;

    void ReleaseDeviceObject() override;
    void CreateDeviceObject() override;
    uint32_t GetName() const { return m_buffer; }

protected:
    void Upload(int64_t offset, int64_t size, bool discard) override;

private:
    uint32_t m_buffer = 0;
};

class GLIndexBuffer : public kxIndexBuffer
{
public:
    GLIndexBuffer(GLVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool);
    ~GLIndexBuffer() override;

    void ReleaseDeviceObject() override;
    void CreateDeviceObject() override;
    uint32_t GetName() const { return m_buffer; }

protected:
    void Upload(int64_t offset, int64_t size, bool discard) override;

private:
    uint32_t m_buffer = 0;
};

class GLDepthStencil : public kxDepthStencil, public kxDeviceResource
{
public:
    GLDepthStencil(GLVideo* video, int32_t width, int32_t height, DeviceFormat format, bool autoDiscard);
    ~GLDepthStencil() override;

    void ReleaseDeviceObject() override;
    void CreateDeviceObject() override;
    bool LostOnReset() const override { return true; }

    uint32_t GetName() const { return m_renderbuffer; }
    DeviceFormat GetFormat() const { return m_format; }

private:
    uint32_t m_renderbuffer = 0;
    int32_t m_width, m_height;
    DeviceFormat m_format;
    bool m_autoDiscard;
};

class GLVertexDeclaration : public kxVertexDeclaration
{
public:
    explicit GLVertexDeclaration(const std::vector<VertexElement>& elements);
    bool IsCreated() const override { return m_created; }

    struct Attribute
    {
        uint32_t location;
        int32_t size; // components, or GL_BGRA
        uint32_t type;
        bool normalized;
        bool integer;
        uint32_t offset;
        uint32_t stream;
    };
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }
    // Bit i set when attribute location i is fed.
    uint32_t GetLocationMask() const { return m_locationMask; }

private:
    std::vector<Attribute> m_attributes;
    uint32_t m_locationMask = 0;
    bool m_created = true;
};
