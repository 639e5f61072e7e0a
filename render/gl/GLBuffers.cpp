/*
 * Puts vertex buffers, index buffers and depth surfaces into OpenGL objects, and translates vertex
 * elements into attribute formats. Each resource creates its GL object in the constructor and then
 * lists itself with the device, which can release and recreate the object while the C++ object
 * lives on. A GL name of 0 means there is no object, and both halves of that cycle test it, so
 * repeating either is harmless. Buffer data flows from the CPU copy through Upload to the GL
 * object.
 */
#include "render/gl/GLBuffers.h"

#include "engine/core/Log.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLTexture.h"
#include "render/gl/GLVideo.h"

#include <algorithm>

namespace
{

// Orphans the buffer's storage when discarding, then sends the range.
void SendRange(uint32_t buffer, const uint8_t* contents, int64_t total, int64_t offset, int64_t size, bool discard,
               bool dynamic)
{
    // Uploads to a released buffer are dropped here. The bytes stay in the CPU copy.
    if (!buffer || size <= 0)
        return;
    // The new storage has undefined contents, and only the given range is sent afterwards, so a
    // discarding caller must not draw from bytes outside that range.
    if (discard)
        glNamedBufferData(buffer, total, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // contents points at the start of the whole CPU copy, so the same offset applies to source and
    // destination.
    glNamedBufferSubData(buffer, offset, size, contents + offset);
}

uint32_t CreateBufferObject(int64_t size, const uint8_t* contents, bool dynamic)
{
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    // An empty buffer still gets one byte of storage, with no source pointer, so the name always
    // refers to a buffer with a data store.
    glNamedBufferData(buffer, size > 0 ? size : 1, size > 0 ? contents : nullptr,
                      dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return buffer;
}

} // namespace

// --- GLVertexBuffer -------------------------------------------------------------------

GLVertexBuffer::GLVertexBuffer(GLVideo* video, int32_t stride, int32_t count, int32_t usage, ResourcePool pool)
    : kxVertexBuffer(video, stride, count, usage, pool)
{
    // A virtual call in a constructor runs this class's own version, so a further override in a
    // derived class would not be reached here.
    CreateDeviceObject();
    video->ListResource(this);
}

GLVertexBuffer::~GLVertexBuffer()
{
    // Leaves the resource list and tells the device while the GL name still exists. The name is
    // deleted last.
    m_video->UnlistResource(this);
    static_cast<GLVideo*>(m_video)->ForgetBuffer(this);
    ReleaseDeviceObject();
}

void GLVertexBuffer::CreateDeviceObject()
{
    if (m_buffer)
        return;
    // A rebuilt default-pool buffer starts empty, as its owner expects after a reset.
    if (m_pool == ResourcePool::Default)
        std::fill(m_contents.begin(), m_contents.end(), 0);
    // Buffers outside the default pool are refilled from the CPU copy, so their contents survive a
    // release and recreate.
    m_buffer = CreateBufferObject(GetByteSize(), m_contents.data(), (m_usage & kxUsage_Dynamic) != 0);
    m_firstVertex = 0;
    m_locked = nullptr;
}

void GLVertexBuffer::ReleaseDeviceObject()
{
    if (m_buffer)
        glDeleteBuffers(1, &m_buffer);
    // Clearing the name lets CreateDeviceObject build a new buffer. Without it the early return
    // there would keep a deleted name in use.
    m_buffer = 0;
}

void GLVertexBuffer::Upload(int64_t offset, int64_t size, bool discard)
{
    SendRange(m_buffer, m_contents.data(), GetByteSize(), offset, size, discard, (m_usage & kxUsage_Dynamic) != 0);
}

// --- GLIndexBuffer --------------------------------------------------------------------

GLIndexBuffer::GLIndexBuffer(GLVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool)
    : kxIndexBuffer(video, count, is32Bit, usage, pool)
{
    CreateDeviceObject();
    video->ListResource(this);
}

GLIndexBuffer::~GLIndexBuffer()
{
    m_video->UnlistResource(this);
    static_cast<GLVideo*>(m_video)->ForgetBuffer(this);
    ReleaseDeviceObject();
}

void GLIndexBuffer::CreateDeviceObject()
{
    if (m_buffer)
        return;
    // Only the default pool loses its contents. Other index buffers are sent again as they were.
    if (m_pool == ResourcePool::Default)
        std::fill(m_contents.begin(), m_contents.end(), 0);
    m_buffer = CreateBufferObject(GetByteSize(), m_contents.data(), (m_usage & kxUsage_Dynamic) != 0);
    m_firstIndex = 0;
    m_locked = nullptr;
    m_stagedIndex = -1;
}

void GLIndexBuffer::ReleaseDeviceObject()
{
    if (m_buffer)
        glDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
}

void GLIndexBuffer::Upload(int64_t offset, int64_t size, bool discard)
{
    SendRange(m_buffer, m_contents.data(), GetByteSize(), offset, size, discard, (m_usage & kxUsage_Dynamic) != 0);
}

// --- GLDepthStencil -------------------------------------------------------------------

GLDepthStencil::GLDepthStencil(GLVideo* video, int32_t width, int32_t height, DeviceFormat format, bool autoDiscard)
    : kxDeviceResource(video), m_width(width), m_height(height), m_format(format), m_autoDiscard(autoDiscard)
{
    CreateDeviceObject();
    video->ListResource(this);
}

GLDepthStencil::~GLDepthStencil()
{
    m_video->UnlistResource(this);
    // The class has two bases whose addresses can differ, so the cast makes sure the device gets
    // the kxDepthStencil pointer.
    static_cast<GLVideo*>(m_video)->ForgetBuffer(static_cast<kxDepthStencil*>(this));
    ReleaseDeviceObject();
}

void GLDepthStencil::CreateDeviceObject()
{
    if (m_renderbuffer)
        return;
    GLFormatInfo info;
    // Clears errors left by earlier GL calls, so the check after the allocation reports only on
    // this surface.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint renderbuffer = 0;
    // The format lookup comes first because it fills info, which the allocation reads.
    if (GetGLFormatInfo(m_format, &info) && IsDepthFormat(m_format) && m_width > 0 && m_height > 0)
    {
        glCreateRenderbuffers(1, &renderbuffer);
        glNamedRenderbufferStorage(renderbuffer, info.internalFormat, m_width, m_height);
        if (glGetError() != GL_NO_ERROR)
        {
            glDeleteRenderbuffers(1, &renderbuffer);
            renderbuffer = 0;
        }
    }
    // Reached for a bad format or size as well as for a failed allocation. The object stays alive
    // and listed with name 0, so a later CreateDeviceObject tries again.
    if (!renderbuffer)
    {
        kxLog::Warning("GLVideo: Failed creating DepthStencil surface");
        kxLog::Warning("GLVideo: Size = %d, %d", m_width, m_height);
        kxLog::Warning("GLVideo: Format = %d", static_cast<int32_t>(m_format));
        kxLog::Warning("GLVideo: AutoDiscard = %d", m_autoDiscard ? 1 : 0);
        return;
    }
    m_renderbuffer = renderbuffer;
    kxLog::Verbose("GLVideo: DepthStencil surface created");
}

void GLDepthStencil::ReleaseDeviceObject()
{
    if (m_renderbuffer)
        glDeleteRenderbuffers(1, &m_renderbuffer);
    m_renderbuffer = 0;
}

// --- GLVertexDeclaration --------------------------------------------------------------

GLVertexDeclaration::GLVertexDeclaration(const std::vector<VertexElement>& elements) : kxVertexDeclaration(elements)
{
    for (const VertexElement& element : elements)
    {
        // Either mark ends the list, and elements after it are ignored.
        if (element.stream == 0xFF || element.type == kxDecl_Unused)
            break;
        const int32_t location = VertexAttributeLocation(element.usage, element.usageIndex);
        // An element with no attribute location is skipped without marking the declaration as
        // failed.
        if (location < 0)
            continue;
        // Starts as plain floats, so the float cases below need no changes and the others override
        // only what differs.
        Attribute attribute{
            static_cast<uint32_t>(location),       VertexElementComponents(element.type), GL_FLOAT, false, false,
            static_cast<uint32_t>(element.offset), static_cast<uint32_t>(element.stream)};
        switch (element.type)
        {
        case kxDecl_Float1:
        case kxDecl_Float2:
        case kxDecl_Float3:
        case kxDecl_Float4:
            break;
        case kxDecl_Color:
            // The colour's bytes lie in memory as blue, green, red, alpha. GL_BGRA puts them back
            // in order, and GL accepts it only with normalized set.
            attribute.size = GL_BGRA;
            attribute.type = GL_UNSIGNED_BYTE;
            attribute.normalized = true;
            break;
        // Not normalized, so a byte of 255 reads as 255.0, while kxDecl_UByte4N turns it into 1.0.
        case kxDecl_UByte4:
            attribute.type = GL_UNSIGNED_BYTE;
            break;
        case kxDecl_UByte4N:
            attribute.type = GL_UNSIGNED_BYTE;
            attribute.normalized = true;
            break;
        case kxDecl_Short2:
        case kxDecl_Short4:
            attribute.type = GL_SHORT;
            break;
        case kxDecl_Short2N:
        case kxDecl_Short4N:
            attribute.type = GL_SHORT;
            attribute.normalized = true;
            break;
        case kxDecl_UShort2N:
        case kxDecl_UShort4N:
            attribute.type = GL_UNSIGNED_SHORT;
            attribute.normalized = true;
            break;
        case kxDecl_UDec3:
            // GL requires four components for packed 2_10_10_10 types, even though the element
            // carries three values.
            attribute.size = 4;
            attribute.type = GL_UNSIGNED_INT_2_10_10_10_REV;
            break;
        case kxDecl_Dec3N:
            attribute.size = 4;
            attribute.type = GL_INT_2_10_10_10_REV;
            attribute.normalized = true;
            break;
        case kxDecl_Float16_2:
        case kxDecl_Float16_4:
            attribute.type = GL_HALF_FLOAT;
            break;
        default:
            // One unknown type marks the whole declaration as not created. The continue belongs to
            // the for loop, so this element is left out while the rest are still translated.
            m_created = false;
            continue;
        }
        m_attributes.push_back(attribute);
        // Location 3 sets bit 3, value 8. The mask has 32 bits, so locations must stay below 32.
        m_locationMask |= 1u << location;
    }
    kxLog::Verbose(m_created ? "GLVideo: VertexFormat created" : "GLVideo: Failed creating vertexformat");
}
