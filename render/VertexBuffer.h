// Device resources shared by every video backend: the resource base that a device reset
// releases and rebuilds, vertex and index buffers with their lock protocol, and the
// depth-stencil surface interface.
//
// Buffers are created by kxVideo::CreateVertexBuffer / CreateIndexBuffer and deleted by their
// owners (or by the device's destructor for whatever is still listed then).
//
// The one thing to know: a buffer keeps a CPU copy of its contents. Lock hands out a pointer
// into that copy and Unlock sends the locked range to the device (the whole buffer again
// after a discarding lock), so reading back through a lock is always possible and a lock
// never stalls on the GPU. A 16-bit index buffer hands out a 32-bit staging slot per index
// (GetIndex) so that callers write every index as 32 bits; the value lands in the buffer
// when the next index is staged or at Unlock.
#pragma once

#include <cstdint>
#include <vector>

class kxVideo;

// Lock flags of the engine. At most one of the first two reaches the device, discard winning.
enum kxLockFlags : int32_t
{
    kxLock_Discard = 1,
    kxLock_NoOverwrite = 2,
    kxLock_ReadBack = 4, // 16-bit index buffers: GetIndex loads the current value
};

// Where a resource lives, which decides what a device reset does to it.
enum class ResourcePool : int32_t
{
    Default = 0,      // rebuilt empty after a reset
    Managed = 1,      // survives a reset
    SystemMemory = 2, // survives a reset
};

enum kxResourceUsage : int32_t
{
    kxUsage_RenderTarget = 0x1,
    kxUsage_WriteOnly = 0x8,
    kxUsage_SoftwareProcessing = 0x10,
    kxUsage_Dynamic = 0x200,
    kxUsage_AutoGenMipMap = 0x400,
};

// A device-side object that a device reset can release and create again.
class kxDeviceResource
{
public:
    explicit kxDeviceResource(kxVideo* video) : m_video(video) {}
    kxDeviceResource(const kxDeviceResource&) = delete;
    kxDeviceResource& operator=(const kxDeviceResource&) = delete;
    virtual ~kxDeviceResource() = default;

    virtual void ReleaseDeviceObject() = 0;
    virtual void CreateDeviceObject() = 0;
    // True when a device reset must release and rebuild this resource.
    virtual bool LostOnReset() const = 0;

    kxVideo* GetVideo() const { return m_video; }
    int32_t refCount = 0;

protected:
    kxVideo* m_video;
};

class kxVertexBuffer : public kxDeviceResource
{
public:
    kxVertexBuffer(kxVideo* video, int32_t stride, int32_t count, int32_t usage, ResourcePool pool);

    virtual bool IsLocked() const { return m_locked != nullptr; }
    // Locks count vertices from first (count 0: to the end); null when the range is outside.
    virtual void* Lock(int32_t first, int32_t count, int32_t flags);
    // Locked pointer + index x stride (null when not locked or outside the buffer).
    virtual void* GetVertex(int32_t index);
    virtual void Unlock();
    // The base vertex that draws add.
    virtual void SetFirstVertex(int32_t first) { m_firstVertex = first; }

    // Sends the whole contents to a new device object (used when usage or pool change).
    void RebuildCopy();

    bool LostOnReset() const override { return m_pool == ResourcePool::Default; }

    int32_t GetStride() const { return m_stride; }
    int32_t GetVertexCount() const { return m_count; }
    int32_t GetFirstVertex() const { return m_firstVertex; }
    int32_t GetUsage() const { return m_usage; }
    ResourcePool GetPool() const { return m_pool; }
    void SetUsageAndPool(int32_t usage, ResourcePool pool)
    {
        m_usage = usage;
        m_pool = pool;
    }
    // The flags the last lock passed on to the device (discard or no-overwrite or 0).
    int32_t GetLastDeviceLockFlags() const { return m_deviceLockFlags; }
    const uint8_t* GetContents() const { return m_contents.data(); }
    int64_t GetByteSize() const { return static_cast<int64_t>(m_contents.size()); }

protected:
    // The backend sends bytes [offset, offset + size) of the contents to its device object.
    virtual void Upload(int64_t offset, int64_t size, bool discard) = 0;

    int32_t m_stride;
    int32_t m_count;
    int32_t m_firstVertex = 0;
    int32_t m_usage;
    ResourcePool m_pool;
    std::vector<uint8_t> m_contents;
    uint8_t* m_locked = nullptr;
    int64_t m_lockOffset = 0;
    int64_t m_lockSize = 0;
    int32_t m_deviceLockFlags = 0;
};

class kxIndexBuffer : public kxDeviceResource
{
public:
    // 16-bit indices unless is32Bit.
    kxIndexBuffer(kxVideo* video, int32_t count, bool is32Bit, int32_t usage, ResourcePool pool);

    virtual bool IsLocked() const { return m_locked != nullptr; }
    virtual void* Lock(int32_t first, int32_t count, int32_t flags);
    // A pointer to a 32-bit slot for index i: straight into the buffer for 32-bit indices,
    // the staging slot for 16-bit ones (its low 16 bits are stored later).
    virtual uint32_t* GetIndex(int32_t index);
    virtual void Unlock();
    virtual void SetFirstIndex(int32_t first) { m_firstIndex = first; }
    virtual bool Is16Bit() const { return !m_is32Bit; }

    void RebuildCopy();

    bool LostOnReset() const override { return m_pool == ResourcePool::Default; }

    int32_t GetIndexCount() const { return m_count; }
    int32_t GetIndexSize() const { return m_is32Bit ? 4 : 2; }
    int32_t GetFirstIndex() const { return m_firstIndex; }
    int32_t GetUsage() const { return m_usage; }
    ResourcePool GetPool() const { return m_pool; }
    void SetUsageAndPool(int32_t usage, ResourcePool pool)
    {
        m_usage = usage;
        m_pool = pool;
    }
    int32_t GetLastDeviceLockFlags() const { return m_deviceLockFlags; }
    const uint8_t* GetContents() const { return m_contents.data(); }
    int64_t GetByteSize() const { return static_cast<int64_t>(m_contents.size()); }

protected:
    virtual void Upload(int64_t offset, int64_t size, bool discard) = 0;
    void WriteStagedIndex();

    int32_t m_count;
    bool m_is32Bit;
    int32_t m_firstIndex = 0;
    int32_t m_usage;
    ResourcePool m_pool;
    std::vector<uint8_t> m_contents;
    uint8_t* m_locked = nullptr;
    int64_t m_lockOffset = 0;
    int64_t m_lockSize = 0;
    int32_t m_lockFlags = 0;
    int32_t m_deviceLockFlags = 0;
    uint32_t m_stagedValue = 0;
    int32_t m_stagedIndex = -1;
};

// A depth-stencil surface as its owners see it: they only delete it.
class kxDepthStencil
{
public:
    virtual ~kxDepthStencil() = default;
};

// A vertex or index buffer used as a ring: users lock the next free range and wrap to 0 with
// a discarding lock when the end would be passed. Owns its buffer.
class kxDynamicBuffer
{
public:
    explicit kxDynamicBuffer(kxVertexBuffer* buffer) : vertexBuffer(buffer) {}
    explicit kxDynamicBuffer(kxIndexBuffer* buffer) : indexBuffer(buffer) {}
    kxDynamicBuffer(const kxDynamicBuffer&) = delete;
    kxDynamicBuffer& operator=(const kxDynamicBuffer&) = delete;
    ~kxDynamicBuffer();

    // Locks count elements after the used ones, or from 0 with a discard when they would not
    // fit; first receives where the range starts. Null when count exceeds the whole buffer.
    void* LockNext(int32_t count, int32_t* first);
    void Unlock();

    kxVertexBuffer* vertexBuffer = nullptr;
    kxIndexBuffer* indexBuffer = nullptr;
    int32_t used = 0;
};
