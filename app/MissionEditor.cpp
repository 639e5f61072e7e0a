#include "app/MissionEditor.h"

#include <cstdio>

int kxRunMissionEditor(int, const char* const*)
{
    // Nothing of the engine runs in editor mode, so there is no log to write to.
    std::fprintf(stderr, "Kerbside Rally: the mission editor is not built yet.\n");
    return 0;
}
