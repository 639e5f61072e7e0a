/*
 * Wraps the system's IPv4 sockets for TCP and UDP and turns addresses to and from text. Addresses
 * are held in network byte order throughout, while ports are ordinary integers that are converted
 * at the system calls. Every descriptor handed out is non-blocking and close-on-exec, and belongs
 * to the caller, who ends it with CloseSocketGracefully or close. Failures come back as result
 * values, and the send and receive calls report a socket that is merely not ready apart from a
 * broken one, except SocketSendTo.
 */
#include "engine/platform/Socket.h"

#include "engine/core/String.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The address is copied as it stands, so it must already be in network order. Only the low 16 bits
// of the port are used, so it must lie in 0..65535.
sockaddr_in MakeAddress(uint32_t address, int port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<uint16_t>(port));
    result.sin_addr.s_addr = address;
    return result;
}

// Reads the present flags first so that adding O_NONBLOCK leaves the others set.
bool SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetIntOption(int socket, int level, int option, int value)
{
    setsockopt(socket, level, option, &value, sizeof value);
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}
} // namespace

// The copy supplies the terminating null that inet_aton needs and a string_view does not promise.
// Short forms are accepted too: "127.1" gives 127.0.0.1.
uint32_t ParseIPv4Address(std::string_view text)
{
    const std::string copy(text);
    in_addr parsed{};
    if (copy.empty() || inet_aton(copy.c_str(), &parsed) == 0)
        return kxNoAddress;
    return parsed.s_addr;
}

// Dotted text is answered without asking the resolver. A real name may block the caller while it
// is looked up.
uint32_t ResolveHostAddress(std::string_view host)
{
    const uint32_t dotted = ParseIPv4Address(host);
    if (dotted != kxNoAddress || host.empty())
        return dotted;

    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string name(host);
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return kxNoAddress;
    // Takes the first result only, and must read it before the list is freed.
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

uint32_t ResolveHostAddress(const kxString& host)
{
    return ResolveHostAddress(host.ToNarrow());
}

std::string FormatIPv4Address(uint32_t address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Blocks until the connection stands or fails. The socket becomes non-blocking only afterwards;
// otherwise connect would return before the outcome is known.
int ConnectTcp(uint32_t address, int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return kxInvalidSocket;

    const sockaddr_in target = MakeAddress(address, port);
    int result;
    do
        result = connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    while (result != 0 && errno == EINTR);
    if (result != 0 || !SetNonBlocking(socket))
    {
        close(socket);
        return kxInvalidSocket;
    }
    // Sends small writes at once instead of holding them back to be merged.
    SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    return socket;
}

// Ends the sending side first, then reads away what has already arrived, because closing with
// unread data can reset the connection and cost the peer our last bytes. The result reports the
// close alone, not the drain.
bool CloseSocketGracefully(int socket, int drainLimit, int* drained)
{
    if (drained != nullptr)
        *drained = 0;
    if (socket < 0)
        return false;
    if (shutdown(socket, SHUT_WR) != 0)
        shutdown(socket, SHUT_RD);

    // Draining must not wait for a peer that keeps the connection open, nor read for as long
    // as a peer keeps sending.
    SetNonBlocking(socket);
    char scratch[4096];
    int total = 0;
    while (total < drainLimit)
    {
        // Keeps the total within the limit: with 5000, the first read takes at most 4096 bytes and
        // the second at most 904. A limit of 0 or less skips the loop.
        const size_t room = std::min(sizeof scratch, static_cast<size_t>(drainLimit - total));
        const ssize_t got = recv(socket, scratch, room, 0);
        if (got > 0)
            total += static_cast<int>(got);
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    if (drained != nullptr)
        *drained = total;
    return close(socket) == 0;
}

int OpenTcpListener(uint32_t address, int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return kxInvalidSocket;
    // Has to precede bind; it lets a restarted listener take its port while old connections still
    // linger in TIME_WAIT.
    SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);

    const sockaddr_in local = MakeAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(socket, SOMAXCONN) != 0)
    {
        close(socket);
        return kxInvalidSocket;
    }
    SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    return socket;
}

// Returns kxInvalidSocket both when no connection is waiting and on an error. The peer's address
// is written only on success.
int AcceptTcp(int listener, uint32_t* peerAddress)
{
    if (listener < 0)
        return kxInvalidSocket;
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    int socket;
    // The flags are passed here because Linux does not hand the listener's non-blocking mode on to
    // accepted sockets.
    do
        socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (socket < 0 && errno == EINTR);
    if (socket < 0)
        return kxInvalidSocket;
    SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    if (peerAddress != nullptr)
        *peerAddress = peer.sin_addr.s_addr;
    return socket;
}

int OpenUdpSocket(bool broadcast)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return kxInvalidSocket;
    // Without this option the system refuses sends to a broadcast address.
    if (broadcast)
        SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1);
    return socket;
}

// On failure the socket stays open and remains the caller's, unlike in OpenTcpListener, which
// closes its own.
int BindUdpSocket(int socket, uint32_t address, int port)
{
    if (socket < 0)
        return -1;
    SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
    const sockaddr_in local = MakeAddress(address, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

// Tells which port the system picked after a bind to port 0; 0 stands for failure.
int SocketLocalPort(int socket)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The zero timeout makes this a glance that never waits. A failed poll counts as not gone.
bool SocketPeerHasGone(int socket)
{
    if (socket < 0)
        return true;
    // POLLRDHUP reports the peer's FIN even while unread data is queued before it.
    pollfd watched{socket, POLLRDHUP, 0};
    int ready;
    do
        ready = poll(&watched, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// May take fewer bytes than given, so the caller must send the rest later. 0 means that the send
// buffer is full or there was nothing to send.
int SocketSend(int socket, const void* data, int size)
{
    if (socket < 0)
        return kxSocketFailed;
    if (size <= 0)
        return 0;
    while (true)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t sent = send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        if (errno == EINTR)
            continue;
        return WouldBlock(errno) ? 0 : kxSocketFailed;
    }
}

// On TCP, 0 means the peer has finished sending; an empty queue gives kxSocketWouldBlock. Refusing
// a size of 0 keeps the two apart.
int SocketReceive(int socket, void* buffer, int size)
{
    if (socket < 0 || size <= 0)
        return kxSocketFailed;
    while (true)
    {
        const ssize_t got = recv(socket, buffer, static_cast<size_t>(size), 0);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno == EINTR)
            continue;
        return WouldBlock(errno) ? kxSocketWouldBlock : kxSocketFailed;
    }
}

// Size 0 is allowed and sends an empty datagram. There is a single attempt, so a full send buffer
// also gives kxSocketFailed.
int SocketSendTo(int socket, const void* data, int size, uint32_t address, int port)
{
    if (socket < 0 || size < 0)
        return kxSocketFailed;
    const sockaddr_in target = MakeAddress(address, port);
    const ssize_t sent = sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent >= 0 ? static_cast<int>(sent) : kxSocketFailed;
}

// Each call takes one datagram, and whatever exceeds the buffer is lost. A result of 0 is an empty
// datagram, not an end.
int SocketReceiveFrom(int socket, void* buffer, int size, uint32_t* senderAddress)
{
    if (socket < 0 || size <= 0)
        return kxSocketFailed;
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    while (true)
    {
        const ssize_t got =
            recvfrom(socket, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got >= 0)
        {
            if (senderAddress != nullptr)
                *senderAddress = sender.sin_addr.s_addr;
            return static_cast<int>(got);
        }
        if (errno == EINTR)
            continue;
        return WouldBlock(errno) ? kxSocketWouldBlock : kxSocketFailed;
    }
}

// A size of 0 or less leaves that buffer as it is.
void SetSocketBufferSizes(int socket, int sendBytes, int receiveBytes)
{
    if (socket < 0)
        return;
    if (sendBytes > 0)
        SetIntOption(socket, SOL_SOCKET, SO_SNDBUF, sendBytes);
    if (receiveBytes > 0)
        SetIntOption(socket, SOL_SOCKET, SO_RCVBUF, receiveBytes);
}
