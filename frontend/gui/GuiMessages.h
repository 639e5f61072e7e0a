// The six messages GUI toolkit items send to the panel that owns them (kxGuiItem::SendToParent).
//
// Payloads are little-endian records of fixed size: a screen's handler binds the record type
// and compares the item id with the ids of its own items. Each type registers its name in the
// engine's type-name map before its first send.
#pragma once

#include "engine/core/TypeRecord.h"

#include <cstdint>

KX_TYPE_RECORD(kxItemClicked)
KX_TYPE_RECORD(kxItemStateChanged)
KX_TYPE_RECORD(kxItemDoubleClicked)
KX_TYPE_RECORD(kxKeyUpMessage)
KX_TYPE_RECORD(kxKeyDownMessage)
KX_TYPE_RECORD(kxKeyPressedMessage)

// Buttons: {item id}.
struct kxItemClickedData
{
    uint32_t id = 0;
};
static_assert(sizeof(kxItemClickedData) == 4);

// Text fields (index 0, confirmed 1 when Enter ended the editing) and lists and tables (index =
// the selected row, confirmed 0). The three bytes after confirmed are always zero.
struct kxItemStateChangedData
{
    uint32_t id = 0;
    int32_t index = 0;
    uint8_t confirmed = 0;
    uint8_t zero[3] = {0, 0, 0};
};
static_assert(sizeof(kxItemStateChangedData) == 12);

// Lists and tables: {item id}.
struct kxItemDoubleClickedData
{
    uint32_t id = 0;
};
static_assert(sizeof(kxItemDoubleClickedData) == 4);

// Key bindings (up, down and pressed alike): {item id, input code}.
struct kxKeyMessageData
{
    uint32_t id = 0;
    int32_t key = 0;
};
static_assert(sizeof(kxKeyMessageData) == 8);
