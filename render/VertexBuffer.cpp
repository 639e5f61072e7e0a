/*
 * Implements the locking of vertex and index buffers over their CPU copies, and a ring allocator
 * on top of them. Lock checks the range, remembers its byte offset and size and returns a pointer;
 * Unlock passes that remembered range to the backend's Upload. Only one lock can be open on a
 * buffer at a time, and a second Lock returns null until Unlock.
 */
#include "render/VertexBuffer.h"

#include <cstring>

namespace
{

// Discard wins over no-overwrite; the read-back flag never reaches the device.
int32_t DeviceLockFlags(int32_t flags)
{
    // For example, discard with no-overwrite (3) gives 1, and read-back alone (4) gives 0.
    if (flags & kxLock_Discard)
        return kxLock_Discard;
    return flags & kxLock_NoOverwrite;
}

// Range [first, first + count) of total elements; count 0 runs to the end.
bool ClipLockRange(int32_t total, int32_t first, int32_t& count)
{
    // With first known to lie in 0..total, total - first cannot overflow, whereas first + count
    // could. Of 100 elements from 40, a count of 0 becomes 60 and 61 is refused.
    if (first < 0 || first > total)
        return false;
    if (count == 0)
        count = total - first;
    return count >= 0 && count <= total - first;
}

} // namespace

// --- kxVertexBuffer -------------------------------------------------------------------

kxVertexBuffer::kxVertexBuffer(kxVideo* video, int32_t stride, int32_t count, int32_t usage, ResourcePool pool)
    : kxDeviceResource(video), m_stride(stride > 0 ? stride : 0), m_count(count > 0 ? count : 0), m_usage(usage),
      m_pool(pool), m_contents(static_cast<size_t>(m_stride) * static_cast<size_t>(m_count))
{
}

// Contents are empty when the stride or count was zero or negative at construction, and such a
// buffer never locks. ClipLockRange may change count, so the byte size is computed after it.
void* kxVertexBuffer::Lock(int32_t first, int32_t count, int32_t flags)
{
    if (m_locked || !ClipLockRange(m_count, first, count) || m_contents.empty())
        return nullptr;
    m_lockOffset = static_cast<int64_t>(first) * m_stride;
    m_lockSize = static_cast<int64_t>(count) * m_stride;
    m_deviceLockFlags = DeviceLockFlags(flags);
    m_locked = m_contents.data() + m_lockOffset;
    return m_locked;
}

// The index counts from the start of the locked range, not of the buffer. With a stride of 32 and
// 10 vertices locked, index 9 gives byte 288 and index 10 gives null.
void* kxVertexBuffer::GetVertex(int32_t index)
{
    if (!m_locked)
        return nullptr;
    int64_t offset = static_cast<int64_t>(index) * m_stride;
    if (offset < 0 || offset >= m_lockSize)
        return nullptr;
    return m_locked + offset;
}

void kxVertexBuffer::Unlock()
{
    if (!m_locked)
        return;
    m_locked = nullptr;
    Upload(m_lockOffset, m_lockSize, m_deviceLockFlags == kxLock_Discard);
}

// The CPU copy outlives the device object, so the new object can be filled from it in full.
void kxVertexBuffer::RebuildCopy()
{
    ReleaseDeviceObject();
    CreateDeviceObject();
    Upload(0, GetByteSize(), true);
}

// --- kxIndexBuffer --------------------------------------------------------------------

kxIndexBuffer::kxIndexBuffer(kxVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool)
    : kxDeviceResource(video), m_count(count > 0 ? count : 0), m_is32Bit(is32Bit), m_usage(usage), m_pool(pool),
      m_contents(static_cast<size_t>(m_count) * (is32Bit ? 4u : 2u))
{
}

void* kxIndexBuffer::Lock(int32_t first, int32_t count, int32_t flags)
{
    if (m_locked || !ClipLockRange(m_count, first, count) || m_contents.empty())
        return nullptr;
    m_lockOffset = static_cast<int64_t>(first) * GetIndexSize();
    m_lockSize = static_cast<int64_t>(count) * GetIndexSize();
    // The caller's flags are kept as well, because DeviceLockFlags drops the read-back flag that
    // GetIndex needs.
    m_lockFlags = flags;
    m_deviceLockFlags = DeviceLockFlags(flags);
    m_stagedIndex = -1;
    m_locked = m_contents.data() + m_lockOffset;
    return m_locked;
}

// Must run while the buffer is still locked. Only the low 16 bits are kept, so 0x12345 is stored
// as 0x2345. Resetting the staged index makes a repeated call harmless.
void kxIndexBuffer::WriteStagedIndex()
{
    if (m_stagedIndex < 0)
        return;
    const uint16_t low = static_cast<uint16_t>(m_stagedValue);
    std::memcpy(m_locked + static_cast<int64_t>(m_stagedIndex) * 2, &low, 2);
    m_stagedIndex = -1;
}

uint32_t* kxIndexBuffer::GetIndex(int32_t index)
{
    if (!m_locked || index < 0 || static_cast<int64_t>(index) * GetIndexSize() >= m_lockSize)
        return nullptr;
    if (m_is32Bit)
        return reinterpret_cast<uint32_t*>(m_locked + static_cast<int64_t>(index) * 4);
    // The previous value has to be stored before the slot is reused. Every call returns the same
    // address for 16-bit indices, so a pointer from an earlier call now writes to the new index.
    WriteStagedIndex();
    m_stagedIndex = index;
    // Without read-back the slot starts at 0, so an index that is staged but never written becomes
    // 0.
    m_stagedValue = 0;
    if (m_lockFlags & kxLock_ReadBack)
    {
        uint16_t current;
        std::memcpy(&current, m_locked + static_cast<int64_t>(index) * 2, 2);
        m_stagedValue = current;
    }
    return &m_stagedValue;
}

void kxIndexBuffer::Unlock()
{
    if (!m_locked)
        return;
    // Stores the last staged index while m_locked is still valid, so that the upload includes it.
    WriteStagedIndex();
    m_locked = nullptr;
    Upload(m_lockOffset, m_lockSize, m_deviceLockFlags == kxLock_Discard);
}

void kxIndexBuffer::RebuildCopy()
{
    ReleaseDeviceObject();
    CreateDeviceObject();
    Upload(0, GetByteSize(), true);
}

// --- kxDynamicBuffer ------------------------------------------------------------------

kxDynamicBuffer::~kxDynamicBuffer()
{
    delete vertexBuffer;
    delete indexBuffer;
}

void* kxDynamicBuffer::LockNext(int32_t count, int32_t* first)
{
    const int32_t capacity =
        vertexBuffer ? vertexBuffer->GetVertexCount() : (indexBuffer ? indexBuffer->GetIndexCount() : 0);
    // A count of 0 must be refused here, since Lock would take it as everything up to the end.
    if (count <= 0 || count > capacity)
        return nullptr;
    int32_t flags = kxLock_NoOverwrite;
    // With a capacity of 100 and 80 used, 20 more fit exactly, but 30 wrap to the start and leave
    // used at 30. No-overwrite promises the device that ranges handed out earlier stay untouched;
    // wrapping breaks that promise, hence the discard.
    if (used + count > capacity)
    {
        used = 0;
        flags = kxLock_Discard;
    }
    void* pixels = vertexBuffer ? vertexBuffer->Lock(used, count, flags) : indexBuffer->Lock(used, count, flags);
    if (!pixels)
        return nullptr;
    if (first)
        *first = used;
    used += count;
    return pixels;
}

void kxDynamicBuffer::Unlock()
{
    if (vertexBuffer)
        vertexBuffer->Unlock();
    if (indexBuffer)
        indexBuffer->Unlock();
}
