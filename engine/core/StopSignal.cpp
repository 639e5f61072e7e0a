#include "engine/core/StopSignal.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal)
{
    // A second stop signal of either kind while the first is still being served (a frame that
    // never ends, a shutdown that hangs) ends the process the default way, at once. Only
    // async-signal-safe calls here.
    if (g_stopSignal != 0)
    {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    g_stopSignal = signal;
}
} // namespace

void InstallStopSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the next delivery of the same signal takes the default action. SA_RESTART: a
    // read or write the signal interrupts goes on instead of failing.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int StopSignalReceived()
{
    return g_stopSignal;
}

void ClearStopSignal()
{
    g_stopSignal = 0;
}
