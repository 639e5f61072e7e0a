#include "engine/core/CopyMemory.h"

#include "engine/core/Log.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace
{
constexpr size_t kBlockSize = 128;
}

void CopyMemoryNonTemporal(void* destination, const void* source, size_t byteCount)
{
    if (byteCount == 0 || byteCount % kBlockSize != 0)
    {
        kxLog::Warning("CopyMemoryNonTemporal: %d bytes is not a positive multiple of 128",
                       static_cast<int32_t>(byteCount));
        return;
    }
#if defined(__SSE2__) && defined(__x86_64__)
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (size_t block = 0; block < byteCount; block += kBlockSize)
    {
        // Sixteen 8-byte streaming stores per block; the loads need no alignment.
        for (size_t offset = 0; offset < kBlockSize; offset += 8)
        {
            long long value;
            std::memcpy(&value, from + block + offset, sizeof(value));
            _mm_stream_si64(reinterpret_cast<long long*>(to + block + offset), value);
        }
    }
    // Streaming stores are weakly ordered: make them visible before anyone reads the copy.
    _mm_sfence();
#else
    std::memcpy(destination, source, byteCount);
#endif
}
