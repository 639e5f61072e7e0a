// The mission editor application as start-up enters it ("-ME"): it runs instead of the game and
// its result is the process exit code.
//
// The editor itself is not part of this program yet; the entry says so and returns 0.
#pragma once

int kxRunMissionEditor(int argc, const char* const* argv);
