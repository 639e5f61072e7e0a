// kxEditorBridge: how the running game reaches the mission editor, which sits above the front
// end: the console's MISSIONEDITOR, the editor's scene and its selected nodes. The program
// installs the editor's bridge at start; without one the game has no editor.
//
// The one thing to know: main thread only; the editor runs nested on the game thread.
#pragma once

#include <cstdint>
#include <vector>

class kxScene;

class kxEditorBridge
{
public:
    virtual ~kxEditorBridge() = default;
    // MISSIONEDITOR: toggles the editor mode and runs the editor the first time.
    virtual void OpenMissionEditor() = 0;
    // While the editor mode is on: the current editor scene and the selected node ids.
    virtual kxScene* GetEditorScene() = 0;
    virtual std::vector<int32_t> GetEditorSelection() = 0;
};

void SetEditorBridge(kxEditorBridge* bridge);
kxEditorBridge* GetEditorBridge();
