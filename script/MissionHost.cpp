/*
 * Keeps one borrowed host pointer and answers with a headless host while it is null.
 */
#include "script/MissionHost.h"

namespace
{
kxMissionHost* g_host = nullptr;
} // namespace

kxMissionHost& GetMissionHost()
{
    static kxHeadlessMissionHost offline;
    return g_host ? *g_host : offline;
}

void SetMissionHost(kxMissionHost* host)
{
    g_host = host;
}
