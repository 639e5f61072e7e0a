// kxMissionEditorCommand: the console's MISSIONEDITOR and the editor's side of the game's editor
// bridge (frontend/EditorBridge.h).
//
// Every MISSIONEDITOR toggles the editor mode; the first one also runs the editor nested in the
// game, holding the game window's lock for the whole run. Later ones only switch the mode (and
// with it the node placement from the game window) on and off: the editor runs once per process.
//
// The one thing to know: the editor runs inside the console command, itself inside an engine
// frame; the game advances from the editor's idle passes. Main thread only.
#pragma once

#include "frontend/EditorBridge.h"

#include <functional>

class kxMissionEditorCommand : public kxEditorBridge
{
public:
    void OpenMissionEditor() override;
    kxScene* GetEditorScene() override;
    std::vector<int32_t> GetEditorSelection() override;

    // What the first MISSIONEDITOR runs (the nested editor; tests put a stand-in here).
    std::function<void()> runEditor;
};

// The program's one command object, installed as the game's editor bridge.
kxMissionEditorCommand& MissionEditorCommand();
void InstallMissionEditorBridge();
