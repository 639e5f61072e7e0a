/*
 * Passes the three start-up entry points of the mission editor straight to the editor's own
 * functions, keeping no state.
 */
#include "app/MissionEditor.h"

#include "editor/EditorApp.h"
#include "editor/MissionEditorCommand.h"

int kxRunMissionEditor(int argc, const char* const* argv)
{
    return RunStandaloneMissionEditor(argc, argv);
}

void InstallMissionEditor()
{
    InstallMissionEditorBridge();
}

void ReleaseMissionEditor()
{
    ReleaseEditorQApplication();
}
