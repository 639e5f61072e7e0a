// The per-frame message types the game screen broadcasts every tick and every render pass.
//
// kxUserInput, kxUpdate and kxFinalUpdate carry one float (the step length in seconds);
// kxRender carries the render-pass record of the world scene. The records' layouts live with
// their senders; this header only names the types, so that any class can bind handlers to them.
#pragma once

#include "engine/core/TypeRecord.h"

KX_TYPE_RECORD(kxUserInput)
KX_TYPE_RECORD(kxUpdate)
KX_TYPE_RECORD(kxFinalUpdate)
KX_TYPE_RECORD(kxRender)
