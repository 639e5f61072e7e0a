// The mission editor as start-up enters it: "-ME" runs it instead of the game (its result is the
// process exit code), and the game's MISSIONEDITOR reaches it through the editor bridge that
// InstallMissionEditor sets up before the game starts.
#pragma once

int kxRunMissionEditor(int argc, const char* const* argv);
void InstallMissionEditor();
// Ends what the editor holds for the whole process; called once the game has shut down.
void ReleaseMissionEditor();
