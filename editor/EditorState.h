// The mission editor's process-wide state, which the game screen reads through the front end's
// editor bridge (frontend/EditorBridge.h).
//
// - editor mode: toggled by every MISSIONEDITOR; while it is set the game screen may place the
//   selected nodes (and show node markers).
// - started: set by the first MISSIONEDITOR and never cleared; the editor runs once per process.
// - current scene: the node scene of the document built or hovered last; cleared when that
//   document closes, so nothing points at a freed scene.
// - selected nodes: the node ids of the boxes selected in the view whose selection changed last.
// - pedestrian names: the "Pedestrians\*" names the file sources report, for the pedestrian
//   dialogs.
//
// The one thing to know: main thread only; the editor and the game share the thread.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <vector>

class kxScene;

struct kxEditorState
{
    bool editorMode = false;
    bool started = false;
    kxScene* currentScene = nullptr;
    std::vector<int32_t> selectedNodes;
    std::vector<kxString> pedestrianNames;
};

kxEditorState& EditorState();

// A node of that scene changed outside the editor's windows (a pose taken from the game window):
// the document holding the scene has edits to save. Nothing for any other scene.
void MarkNodeSceneEdited(const kxScene* scene);
