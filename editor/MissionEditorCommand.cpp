#include "editor/MissionEditorCommand.h"

#include "editor/EditorApp.h"
#include "editor/EditorState.h"
#include "engine/Engine.h"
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
