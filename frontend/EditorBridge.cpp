/*
 * Keeps one non-owning bridge pointer, null until set, for callers to test.
 */
#include "frontend/EditorBridge.h"

namespace
{
kxEditorBridge* g_bridge = nullptr;
}

void SetEditorBridge(kxEditorBridge* bridge)
{
    g_bridge = bridge;
}

kxEditorBridge* GetEditorBridge()
{
    return g_bridge;
}
