#include "engine/core/StopSignal.h"
#include "engine/platform/Platform.h"

#include <SDL_hints.h>
#include <SDL_stdinc.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
void (*g_displayLost)() = nullptr;
std::atomic<bool> g_ending{false};
thread_local bool t_ending = false;

// The program ends here, after the display-lost handler has written what must not be lost.
// connected: the connection broke; else the display never answered. One thread ends the
// process: one that finds the loss while another is ending it waits for that (and ends the
// process itself should the other not, stuck on something this thread holds).
[[noreturn]] void EndForLostDisplay(bool connected, const char* name, void (*displayLost)())
{
    if (!g_ending.exchange(true))
    {
        t_ending = true;
        if (name == nullptr)
            name = "";
        if (connected)
            std::fprintf(stderr, "Kerbside Rally: lost the connection to the display %s; the game ends now.\n", name);
        else
            std::fprintf(stderr, "Kerbside Rally: the display %s does not answer; the game ends now.\n", name);
        std::fflush(stderr);
        if (displayLost != nullptr)
            displayLost();
    }
    else if (!t_ending)
    {
        timespec wait{3, 0};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
        {
        }
    }
    _exit(1);
}

[[noreturn]] void EndForLostDisplay(bool connected, const char* name)
{
    EndForLostDisplay(connected, name, g_displayLost);
}

// Xlib calls this when the connection to the X server breaks, and calls exit() if it returns.
// That exit would run the static destructors with the frame still on the stack: the engine's
// would tear the devices down against the dead connection (every X request made there fails
// into this handler again).
int OnDisplayConnectionLost(Display* display)
{
    EndForLostDisplay(true, display != nullptr ? DisplayString(display) : "");
}
} // namespace

void InstallStopHandlers(void (*displayLost)())
{
    InstallStopSignalHandlers();
    // SDL would otherwise turn the two signals into quit events, and only while its events are
    // pumped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_displayLost = displayLost;
    ReclaimDisplayLostHandler();
}

void ReclaimDisplayLostHandler()
{
    XSetIOErrorHandler(OnDisplayConnectionLost);
}

namespace
{
// The X display the program shows on: the one the environment names, unless another video
// driver is asked for; null when there is none.
const char* NamedXDisplay()
{
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver != nullptr && *driver != 0 && SDL_strcasecmp(driver, "x11") != 0)
        return nullptr;
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != 0 ? name : nullptr;
}

// The live guard's connection to the display and the fault handlers it replaced.
Display* g_guardDisplay = nullptr;
const char* g_guardDisplayName = nullptr;
struct sigaction g_faultHandlers[2];
constexpr int kFaultSignals[2] = {SIGSEGV, SIGBUS};

// Whether the X server has closed the guard's connection (it ends every connection as it ends),
// or does within waitMs: an ending server closes its connections one after the other, the GL
// library's may go before the guard's. Only calls that are safe in a signal handler: the server
// sends nothing on this connection unasked, so anything to read is its end.
bool GuardDisplayEnded(int waitMs)
{
    const int socket = ConnectionNumber(g_guardDisplay);
    pollfd readable{socket, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&readable, 1, waitMs)) < 0 && errno == EINTR)
    {
    }
    if (ready <= 0)
        return false;
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void RestoreFaultHandlers()
{
    for (int i = 0; i < 2; ++i)
        sigaction(kFaultSignals[i], &g_faultHandlers[i], nullptr);
}

void OnFaultWhileGuarded(int)
{
    if (g_guardDisplay != nullptr && GuardDisplayEnded(500))
        EndForLostDisplay(true, g_guardDisplayName);
    // Not the display: the fault happens again as the instruction runs again, and reaches the
    // handler that was there before.
    RestoreFaultHandlers();
}
} // namespace

void EndIfDisplayUnreachable()
{
    const char* name = NamedXDisplay();
    if (name == nullptr)
        return;
    if (Display* display = XOpenDisplay(name))
    {
        XCloseDisplay(display);
        return;
    }
    EndForLostDisplay(false, name);
}

kxDisplayFaultGuard::kxDisplayFaultGuard()
{
    const char* name = NamedXDisplay();
    if (name == nullptr || g_guardDisplay != nullptr)
        return;
    // Opening the connection is a round trip: a server already gone is learnt of here.
    g_guardDisplay = XOpenDisplay(name);
    if (g_guardDisplay == nullptr)
        EndForLostDisplay(false, name);
    g_guardDisplayName = name;
    struct sigaction action = {};
    action.sa_handler = OnFaultWhileGuarded;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i)
        sigaction(kFaultSignals[i], &action, &g_faultHandlers[i]);
    m_guarding = true;
}

kxDisplayFaultGuard::~kxDisplayFaultGuard()
{
    if (!m_guarding)
        return;
    RestoreFaultHandlers();
    // A display gone meanwhile ends the process here, through the handler of a lost connection.
    XCloseDisplay(g_guardDisplay);
    g_guardDisplay = nullptr;
    g_guardDisplayName = nullptr;
}

struct kxDisplayWatch::State
{
    Display* display = nullptr;
    const char* name = nullptr;
    void (*displayLost)() = nullptr;
    int stop[2] = {-1, -1}; // written to end the watch
    std::thread thread;

    void Watch() const
    {
        const int socket = ConnectionNumber(display);
        for (;;)
        {
            pollfd waits[2] = {{socket, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (poll(waits, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (waits[1].revents != 0)
                return;
            if ((waits[0].revents & (POLLHUP | POLLERR)) != 0)
                EndForLostDisplay(true, name, displayLost);
            if ((waits[0].revents & POLLIN) != 0)
            {
                // Nothing is asked on this connection, so the server sends nothing but its end.
                char byte = 0;
                const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    EndForLostDisplay(true, name, displayLost);
                // Something else came after all: look again a little later, not at once.
                pollfd stopWait{stop[0], POLLIN, 0};
                if (poll(&stopWait, 1, 150) > 0)
                    return;
            }
        }
    }
};

kxDisplayWatch::kxDisplayWatch(void (*displayLost)())
{
    const char* name = NamedXDisplay();
    if (name == nullptr)
        return;
    auto state = std::make_unique<State>();
    // Opening the connection is a round trip: a server already gone is learnt of here.
    state->display = XOpenDisplay(name);
    if (state->display == nullptr)
        EndForLostDisplay(false, name);
    state->name = name;
    state->displayLost = displayLost;
    if (pipe2(state->stop, O_CLOEXEC) != 0)
    {
        XCloseDisplay(state->display);
        return;
    }
    // The stop signals and the like stay with the main thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    State* watched = state.get();
    state->thread = std::thread([watched] { watched->Watch(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    m_state = std::move(state);
}

kxDisplayWatch::~kxDisplayWatch()
{
    if (!m_state)
        return;
    const char stop = 1;
    while (write(m_state->stop[1], &stop, 1) < 0 && errno == EINTR)
    {
    }
    m_state->thread.join();
    close(m_state->stop[0]);
    close(m_state->stop[1]);
    // A display gone meanwhile ends the process here, through the handler of a lost connection.
    XCloseDisplay(m_state->display);
}
