/*
 * Answers the lobby client's requests over real TCP on loopback. One thread polls the listener and
 * takes one connection at a time: it reads a request, records it, passes it to the handler, turns
 * the returned Answer into HTTP bytes and closes the connection. The handler runs on that thread;
 * it can be built on the stateless Standard or on a HostDirectory, which remembers hosts between
 * requests. The request list and the host map are each guarded by a mutex of their own, because
 * tests read them from another thread.
 */
#include "tests/frontend/lobby/LobbyServiceFixture.h"

#include "frontend/lobby/LobbyEscape.h"
#include "frontend/lobby/LobbyMessages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lobbytest
{
namespace
{
// The length of one wait in poll. It bounds how late an idle loop notices m_stop, and so how long
// the destructor waits.
constexpr int kPollMilliseconds = 20;
constexpr int kRequestTimeoutMilliseconds = 3000;

// Chunk sizes are written in hexadecimal without a prefix: 26 bytes give "1a".
std::string Hex(size_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

// The body is built before the head because Content-Length needs its final size. A non-empty `raw`
// replaces everything, status line included.
std::string BuildAnswer(const Answer& answer)
{
    if (!answer.raw.empty())
        return answer.raw;
    std::string body;
    if (answer.chunked)
    {
        // "<CH_OK>" has 7 bytes and becomes "7\r\n<CH_OK>\r\n". An empty reply must not be put in
        // a chunked answer: its size of 0 would read as the closing chunk and cut off the replies
        // after it.
        for (const std::string& reply : answer.replies)
            body += Hex(reply.size()) + "\r\n" + reply + "\r\n";
        body += "0\r\n\r\n";
    }
    else
    {
        for (const std::string& reply : answer.replies)
            body += reply;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Error") + "\r\n";
    const std::string contentType = "Content-Type: text/html\r\n";
    if (!answer.contentTypeLast)
        head += contentType;
    head += "Server: lobbytest\r\n";
    head += answer.chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "Connection: close\r\n";
    if (answer.contentTypeLast)
        head += contentType;
    return head + "\r\n" + body;
}

// Writes all bytes, at most `splitEvery` at a time: 10 bytes split by 4 go out as 4, 4 and 2. send
// may take less than it was offered, so the position advances by its result and not by the size of
// the piece.
void SendAll(int socket, const std::string& bytes, size_t splitEvery)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        size_t piece = bytes.size() - sent;
        if (splitEvery != 0 && piece > splitEvery)
            piece = splitEvery;
        // MSG_NOSIGNAL turns writing to a client that has already closed into an error result; the
        // default signal would end the whole test program.
        const ssize_t result = send(socket, bytes.data() + sent, piece, MSG_NOSIGNAL);
        if (result <= 0)
            return;
        sent += static_cast<size_t>(result);
        if (splitEvery != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a separate read for each piece
    }
}
} // namespace

// The socket is bound and listening and m_port is known before the thread starts, so HostSetting()
// is valid as soon as the constructor returns. A client that connects before the first poll waits
// in the listen queue.
LobbyService::LobbyService(Handler handler) : m_handler(std::move(handler))
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 16);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose; the chosen number has to be read back from the
    // socket.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

LobbyService::~LobbyService()
{
    // The order matters: the thread still polls the listener until it sees the flag, so the socket
    // is closed only after the join.
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

std::string LobbyService::HostSetting() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

// Returns a copy taken under the lock, since the service thread may append while the caller walks
// the list.
std::vector<Request> LobbyService::Requests()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

int LobbyService::RequestCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_requests.size());
}

void LobbyService::Run()
{
    while (!m_stop)
    {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int connection = accept(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (connection < 0)
            continue;
        const int one = 1;
        // Without this the system may hold back small writes and merge them, undoing the separate
        // pieces SendAll makes.
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        // The connection is closed here, so Serve can return from anywhere without leaking it.
        Serve(connection, address);
        close(connection);
    }
}

// Leaves the loop when the head and the announced body are in, on the deadline or on m_stop.
// Without a complete head nothing is recorded or answered; with a head but a short body the
// request goes on with the bytes that came.
void LobbyService::Serve(int connection, const std::string& address)
{
    // Read the head, then Content-Length bytes of body.
    Request request;
    request.address = address;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMilliseconds);
    while (!m_stop && std::chrono::steady_clock::now() < deadline)
    {
        // The 4 is the blank line "\r\n\r\n" itself: with the head ending at 100 and a
        // Content-Length of 15, 119 bytes are needed. Without that header `wanted` stays 0 and the
        // head alone completes the request.
        if (headEnd != std::string::npos && request.raw.size() >= headEnd + 4 + wanted)
            break;
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, kPollMilliseconds) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return; // the client gave up on this request
        request.raw.append(buffer, static_cast<size_t>(count));
        // The search runs over everything received so far, so a blank line split between two reads
        // is still found.
        if (headEnd == std::string::npos && (headEnd = request.raw.find("\r\n\r\n")) != std::string::npos)
        {
            const size_t field = request.raw.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", matched exactly as written. A match beyond
            // headEnd would be body text and is ignored.
            if (field != std::string::npos && field < headEnd)
                wanted = std::strtoul(request.raw.c_str() + field + 16, nullptr, 10);
        }
    }
    if (headEnd == std::string::npos)
        return;
    // The path lies between the first two blanks: "POST /Game_GetHosts.php HTTP/1.1" gives
    // "/Game_GetHosts.php".
    const size_t pathStart = request.raw.find(' ') + 1;
    request.path = request.raw.substr(pathStart, request.raw.find(' ', pathStart) - pathStart);
    request.body = request.raw.substr(headEnd + 4);
    {
        // Recorded before the answer is sent, so a test whose client has its answer also finds the
        // request in the list. The lock is released before the handler runs.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(request);
    }
    const Answer answer = m_handler(request);
    SendAll(connection, BuildAnswer(answer), answer.splitEvery);
    shutdown(connection, SHUT_WR);
}

Answer LobbyService::Standard(const Request& request, const std::vector<std::string>& hostRecords,
                              const std::string& connectAddress)
{
    Answer answer;
    if (request.path == "/Game_GetHosts.php")
    {
        for (const std::string& record : hostRecords)
            answer.replies.push_back("<GH_OK " + record + ">");
    }
    else if (request.path == "/Game_CreateHost.php")
        answer.replies.push_back("<CH_OK>");
    else if (request.path == "/Game_ValidateClient.php")
        answer.replies.push_back("<VC_OK " + request.body.substr(3) + ">");
    else if (request.path == "/Game_ClientConnect.php")
        answer.replies.push_back("<CC_OK " + connectAddress + ">");
    else if (request.path == "/Game_UpdateHost.php")
        answer.replies.push_back("<UH_OK>");
    else if (request.path == "/Game_DestroyHost.php")
        answer.replies.push_back("<DH_OK>");
    return answer;
}

Answer HostDirectory::Serve(const Request& request)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Answer answer;
    if (request.path == "/Game_CreateHost.php")
    {
        // Creating again from the same address replaces the old entry: the host gets a new id and
        // an empty record, and so is unlisted until its next update.
        m_hosts[request.address] = Host{m_nextId++, {}};
        answer.replies.push_back("<CH_OK>");
    }
    else if (request.path == "/Game_UpdateHost.php")
    {
        const kxLobbyUnescaped data = LobbyUnescape(request.body);
        const auto host = m_hosts.find(request.address);
        constexpr size_t kField = 5; // "Data="
        // Only a body of exactly the prefix plus one record is stored. Anything else leaves the
        // old record in place, though the reply is still "<UH_OK>".
        if (host != m_hosts.end() && data.bytes.size() == kField + kxLobbyHostRecord::kSize)
            host->second.record.assign(data.bytes.begin() + kField, data.bytes.end());
        answer.replies.push_back("<UH_OK>");
    }
    else if (request.path == "/Game_GetHosts.php")
    {
        for (const auto& [address, host] : m_hosts)
        {
            kxLobbyHostRecord record;
            // A host that has registered but not yet sent its record has no bytes here; Read
            // refuses them and the host is left out of the list.
            if (!kxLobbyHostRecord::Read(host.record.data(), static_cast<int32_t>(host.record.size()), &record))
                continue;
            answer.replies.push_back("<GH_OK " + HostRecord(host.id, record.sessionName, record.players, record.limit) +
                                     ">");
        }
    }
    else if (request.path == "/Game_ClientConnect.php")
    {
        // Without a '=' the search yields npos, and adding 1 wraps to 0, so the body is read from
        // its start. Text that is no number gives 0, which matches no host because ids start at 1.
        const int id = std::atoi(request.body.c_str() + request.body.find('=') + 1);
        std::string reply = "<CC_NOTOK>";
        for (const auto& [address, host] : m_hosts)
            if (host.id == id && !host.record.empty())
                reply = "<CC_OK " + address + ">";
        answer.replies.push_back(reply);
    }
    else if (request.path == "/Game_ValidateClient.php")
        answer.replies.push_back("<VC_OK " + request.body.substr(3) + ">");
    else if (request.path == "/Game_DestroyHost.php")
    {
        m_hosts.erase(request.address);
        answer.replies.push_back("<DH_OK>");
    }
    return answer;
}

int HostDirectory::HostCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_hosts.size());
}

// Counts the stored records without parsing them, unlike the GetHosts answer.
int HostDirectory::ListedHostCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int listed = 0;
    for (const auto& [address, host] : m_hosts)
        listed += host.record.empty() ? 0 : 1;
    return listed;
}

std::string HostRecord(int id, const std::string& name, int players, int limit)
{
    std::string bytes = std::to_string(id) + " ";
    std::string nameField = name;
    // Pads a short name with blanks and cuts a long one, so the block after it starts exactly 64
    // bytes behind the id and its blank.
    nameField.resize(64, ' ');
    bytes += nameField;
    kxLobbyInfoBlock info;
    info.text = "Rush";
    info.players = players;
    info.limit = limit;
    uint8_t block[kxLobbyInfoBlock::kSize];
    info.Write(block);
    // The block is binary and may hold zero bytes, so it is appended with its size; the escaping
    // then makes the whole record fit for a text reply.
    bytes.append(reinterpret_cast<const char*>(block), sizeof block);
    return LobbyEscape(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).text;
}
} // namespace lobbytest
