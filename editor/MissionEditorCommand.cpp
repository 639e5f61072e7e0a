#include "editor/MissionEditorCommand.h"

#include "editor/EditorApp.h"
#include "editor/EditorState.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/Window.h"

void kxMissionEditorCommand::OpenMissionEditor()
{
    kxEditorState& state = EditorState();
    // 1-2. Every call switches the mode; the editor itself runs once per process.
    state.editorMode = !state.editorMode;
    if (state.started)
        return;
    // 3.
    state.started = true;
    // The console would keep the game window's keys (the node placement among them) for its
    // input line while the editor runs inside its command.
    if (kxGUIConsole* console = kxEngine::Get().GetConsole(); console != nullptr && console->IsOpen())
        console->Close();
    kxWindow* window = kxEngine::Get().GetWindow();
    if (window != nullptr)
        window->BeginDispatch();
    if (runEditor)
        runEditor();
    else
        RunNestedMissionEditor();
    if (window != nullptr)
        window->EndDispatch();
}

kxScene* kxMissionEditorCommand::GetEditorScene()
{
    const kxEditorState& state = EditorState();
    return state.editorMode ? state.currentScene : nullptr;
}

std::vector<int32_t> kxMissionEditorCommand::GetEditorSelection()
{
    const kxEditorState& state = EditorState();
    return state.editorMode ? state.selectedNodes : std::vector<int32_t>{};
}

kxMissionEditorCommand& MissionEditorCommand()
{
    static kxMissionEditorCommand command;
    return command;
}

void InstallMissionEditorBridge()
{
    SetEditorBridge(&MissionEditorCommand());
}
