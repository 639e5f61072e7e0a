// kxEditScreenImage: the screen-image node: a full-screen picture that fades in and out.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h).
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/presentation/ScreenImage.h"

KX_ROW_EDIT_NODE(kxEditScreenImage, kxScreenImage);
