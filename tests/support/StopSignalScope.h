// While it lives, SIGTERM and SIGINT have the program's stop handlers; afterwards a received
// stop signal is forgotten and both signals take their default action again, even when the
// test failed half-way (a signal left behind would stop every later engine in the process).
#pragma once

#include "engine/core/StopSignal.h"

#include <csignal>

class kxStopSignalScope
{
public:
    kxStopSignalScope() { InstallStopSignalHandlers(); }
    ~kxStopSignalScope()
    {
        ClearStopSignal();
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
    kxStopSignalScope(const kxStopSignalScope&) = delete;
    kxStopSignalScope& operator=(const kxStopSignalScope&) = delete;
};
