// CopyMemoryNonTemporal: a bulk copy whose stores bypass the processor caches.
//
// The game screen copies large frame buffers it will not read again soon; streaming stores
// keep them from pushing the game's working set out of the caches.
//
// The one thing to know: the byte count must be a positive multiple of 128 (checked: any
// other count copies nothing and logs). The areas must not overlap.
#pragma once

#include <cstddef>

void CopyMemoryNonTemporal(void* destination, const void* source, size_t byteCount);
