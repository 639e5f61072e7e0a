// The socket layer under the network transport: small wrappers over POSIX sockets.
//
// Used by kxNetClient, kxNetServer and the lobby's HTTP client. Sockets are plain file
// descriptors (-1 = none). IPv4 addresses are 32-bit values in network byte order, as
// they lie in a sockaddr_in; ports are given in host byte order. Every send uses
// MSG_NOSIGNAL, so a peer that has gone away gives an error instead of killing the
// process with SIGPIPE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class kxString;

constexpr int kxInvalidSocket = -1;

// "No address": what ResolveHostAddress gives when a name does not resolve. Like inet_addr's
// INADDR_NONE it is also the bit pattern of 255.255.255.255.
constexpr uint32_t kxNoAddress = 0xFFFFFFFFu;

// Results of SocketReceive / SocketReceiveFrom besides a byte count. SocketReceive gives 0
// when the peer closed the connection.
constexpr int kxSocketWouldBlock = -2;
constexpr int kxSocketFailed = -1;

// A dotted IPv4 text (the forms inet_addr accepts) to an address; name resolution
// (IPv4 only, first address) only when the text is not dotted. kxNoAddress when neither.
uint32_t ResolveHostAddress(std::string_view host);
uint32_t ResolveHostAddress(const kxString& host);

// Only the dotted forms, never name resolution: kxNoAddress when the text does not parse.
uint32_t ParseIPv4Address(std::string_view text);

// "%d.%d.%d.%d" from the four address bytes in network order.
std::string FormatIPv4Address(uint32_t address);

// A TCP connection to address:port: the connect() blocks until it is made or refused, then
// the socket becomes non-blocking with TCP_NODELAY. -1 when it fails.
int ConnectTcp(uint32_t address, int port);

// Bytes CloseSocketGracefully reads and discards at most, unless told otherwise: one receive
// buffer. A peer that keeps sending cannot hold the caller any longer than that.
constexpr int kxCloseDrainLimit = 65536;

// Shuts the sending side (the receiving side when that fails), reads and discards what is
// still pending until the peer closes, nothing more is there or drainLimit bytes were read,
// and closes the socket (a peer whose bytes were left unread gets a reset). Never blocks.
// *drained (when given) gets the bytes read. True when close() succeeded; false for -1.
bool CloseSocketGracefully(int socket, int drainLimit = kxCloseDrainLimit, int* drained = nullptr);

// A non-blocking TCP socket bound to address:port (port 0 picks a free one), listening with
// SO_REUSEADDR so a restarted host does not wait for TIME_WAIT. -1 when it cannot be made.
int OpenTcpListener(uint32_t address, int port);

// Accepts one pending connection as a non-blocking socket with TCP_NODELAY. -1 when none
// is waiting (or on failure); *peerAddress gets the peer's IPv4 address.
int AcceptTcp(int listener, uint32_t* peerAddress);

// A non-blocking UDP socket, optionally with SO_BROADCAST. Unbound. -1 when it cannot be made.
int OpenUdpSocket(bool broadcast);

// Binds a UDP socket to address:port with SO_REUSEADDR, so several local processes can hear
// the same port. Returns bind()'s result: 0 on success, -1 on failure.
int BindUdpSocket(int socket, uint32_t address, int port);

// The port the socket is bound to (host order), 0 when unknown.
int SocketLocalPort(int socket);

// True when the peer of a connected TCP socket has closed it or shut down its sending side, or
// the connection failed. Reads nothing, so bytes still waiting stay there. Never blocks.
bool SocketPeerHasGone(int socket);

// Sends what the socket takes now: the byte count (0 when it would block), kxSocketFailed
// when the connection is broken.
int SocketSend(int socket, const void* data, int size);

// One recv(): a byte count, 0 when the peer closed the connection, kxSocketWouldBlock when
// nothing is waiting, kxSocketFailed on an error.
int SocketReceive(int socket, void* buffer, int size);

// One datagram to address:port: the byte count sent, or kxSocketFailed.
int SocketSendTo(int socket, const void* data, int size, uint32_t address, int port);

// One datagram: its size, kxSocketWouldBlock when none is waiting, kxSocketFailed on an error.
// *senderAddress gets the sender's IPv4 address.
int SocketReceiveFrom(int socket, void* buffer, int size, uint32_t* senderAddress);

// The kernel buffer sizes of a socket (0 leaves one as it is); tests shrink them to force
// partial sends.
void SetSocketBufferSizes(int socket, int sendBytes, int receiveBytes);
