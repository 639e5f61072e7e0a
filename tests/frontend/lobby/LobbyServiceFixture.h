// A small lobby web service for the tests: an HTTP/1.1 server on 127.0.0.1 (a free port) in a
// thread of its own, answering each POST with the replies its handler returns, one chunk per
// reply, then the zero chunk. It records every request it read, byte for byte.
//
// Answers can be shaped to test the client's reading: header lines in another order, pieces
// written separately with a pause between them (so they arrive in separate reads), a body
// without chunked coding, or raw bytes sent as they are. Test code only; it stops by itself
// when destroyed and never waits longer than a few seconds for anything.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lobbytest
{
struct Request
{
    std::string address; // the sender's dotted address
    std::string raw;     // the request as read: head and body
    std::string path; // from the request line
    std::string body;
};

struct Answer
{
    std::vector<std::string> replies; // each "<WORD data>", one chunk each
    int status = 200;
    bool chunked = true;
    bool contentTypeLast = true; // "Content-Type: text/html" as the last header line, else first
    size_t splitEvery = 0;       // write in pieces of this many bytes (0: at once)
    std::string raw;             // when not empty: sent instead of the above
};

class LobbyService
{
public:
    using Handler = std::function<Answer(const Request&)>;

    explicit LobbyService(Handler handler);
    ~LobbyService();
    LobbyService(const LobbyService&) = delete;
    LobbyService& operator=(const LobbyService&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:port", for the lobby host setting.
    std::string HostSetting() const;
    std::vector<Request> Requests();
    int RequestCount();

    // The service's usual answers: "GH_OK" for every listed host, "CH_OK", "VC_OK <address>" for
    // ValidateClient, "CC_OK <address>", acknowledgements for the rest.
    static Answer Standard(const Request& request, const std::vector<std::string>& hostRecords,
                           const std::string& connectAddress);

private:
    void Run();
    void Serve(int connection, const std::string& address);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

// The service as a directory of hosts, for whole sessions: CreateHost registers a host under
// the sender's address (one host per address, a new id each time), UpdateHost gives it its
// session record, GetHosts lists the hosts that have one ("GH_OK" with the record's name, info
// text and player counts), ClientConnect answers the address of a listed host ("CC_NOTOK" for
// an unknown id), ValidateClient admits every address and DestroyHost removes the sender's host.
// Safe to call from the service's thread while a test reads it.
class HostDirectory
{
public:
    Answer Serve(const Request& request);
    // Hosts registered now, and those with a session record.
    int HostCount();
    int ListedHostCount();

private:
    struct Host
    {
        int id = 0;
        std::vector<uint8_t> record; // the 116-byte session record, once sent
    };
    std::mutex m_mutex;
    std::map<std::string, Host> m_hosts; // by address
    int m_nextId = 1;
};

// The escaped form of a "GH_OK" record: id, blank, 64-byte name, 64-byte block.
std::string HostRecord(int id, const std::string& name, int players, int limit = 4);
} // namespace lobbytest
