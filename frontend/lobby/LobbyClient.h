// kxLobbyClient: the client of the lobby web service, which lists the multiplayer sessions open
// on the internet ("Live" mode, beside the LAN discovery of frontend/lobby/MPScreenLocal.h).
//
// Requests are HTTP/1.1 POSTs with form bodies to fixed paths on the lobby web host (a setting,
// frontend/lobby/NetSettings.h); each answer's body holds one or more replies "<WORD data>",
// WORD a result word ("CH_OK", "GH_OK", ...) and data an escaped byte block (LobbyEscape.h).
// Every reply found goes to the overridable OnReply. Three owners embed one: the connect
// screen's Live host finder (host list, create, join), the lobby section (host registration,
// host updates, client admission) and the end of a Rush game (it registers a new host).
//
// The one thing to know: nothing blocks but the name look-up in Connect (a dotted address needs
// none). Post starts a request on a connection of its own and returns; the owner calls Poll once per frame while it waits, and replies arrive from inside
// Poll. A new request abandons the one before it, answer and all, and starts with an empty
// buffer. An answer that is not HTTP, that fails or whose status is not 200 gives no reply
// (one log line). The receive buffer holds 16384 bytes of an unfinished reply: text outside
// "<...>" is dropped as it arrives, and an answer that fills the buffer without closing its
// reply is dropped with a log line. A reply whose data does not decode (over the 1024-byte
// block limit, an escape cut short) or a word that needs data but comes without is dropped with
// a log line; the client stays usable for the next request. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/net/NetLogLimiter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kxHttpPost;
struct kxLobbyHostRecord;
struct kxServerMessage;

class kxLobbyClient
{
public:
    static constexpr int kBufferSize = 16384;
    static constexpr int kDefaultPort = 80;
    // Lines one answer may provoke; the rest are counted in one line at the answer's end.
    static constexpr int kLinesPerAnswer = 3;

    kxLobbyClient();
    virtual ~kxLobbyClient();
    kxLobbyClient(const kxLobbyClient&) = delete;
    kxLobbyClient& operator=(const kxLobbyClient&) = delete;

    // Stores the lobby web host (a name or dotted IPv4 address) and port for the requests to
    // come, abandoning a request still running. False (nothing stored) when the name does not
    // resolve. No connection is held between requests: each Post opens its own.
    bool Connect(const kxString& host, int port);
    // Connect to the lobby web host setting ("name" or "name:port"; port 80 when none).
    bool ConnectToSetting();

    // Sends one request: "POST path HTTP/1.1", "Host: host:port", the form Content-Type, the
    // Content-Length of the body, then the body (8-bit). Nothing is sent without a stored host;
    // a request that cannot start is logged and lost (the owner gets no reply).
    void Post(const kxString& path, const kxString& body);
    // Post with the escaped bytes as the body; refused with a log line when the escaped form
    // passes the 1024-byte block limit.
    void PostBytes(const kxString& path, const uint8_t* bytes, size_t count);

    // Advances the request and hands every complete reply to OnReply. The frame time is unused.
    void Poll(float frameTime);

    // One reply: its word and its decoded data (empty when it has none). The base knows the
    // words of the service and acts on none of them.
    virtual void OnReply(const kxString& word, const std::vector<uint8_t>& data);

    // --- The requests ---
    // "/Game_GetHosts.php", "GameID=%d": answered with one "GH_OK" per open host.
    void GetHosts();
    // "/Game_CreateHost.php", "GameID=%d\r\n": "CH_OK" or "CH_NOTOK".
    void CreateHost();
    // "/Game_DestroyHost.php", empty body: "DH_OK".
    void DestroyHost();
    // "/Game_ValidateClient.php", "IP=%s": "VC_OK address" or "VC_NOTOK address".
    void ValidateClient(const kxString& address);
    // "/Game_ClientConnect.php", "HostID=%d&GameID=0xb00b" (that fixed text, not the game id):
    // "CC_OK address" or "CC_NOTOK".
    void ClientConnect(int32_t hostId);
    // "/Game_UpdateHost.php", "Data=" and the 116-byte host record, escaped together: "UH_OK".
    void UpdateHost(const kxLobbyHostRecord& record);

    void SetGameId(int32_t id) { m_gameId = id; }
    int32_t GetGameId() const { return m_gameId; }
    const kxString& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    // Polls until the running request has its answer (or fails), waiting at most maxSeconds;
    // then abandons it with a log line. For the one request that must go out as its owner
    // goes away (DestroyHost).
    void FinishRequest(double maxSeconds);
    // True while a request is on its way or its answer is being read.
    bool IsBusy() const;
    // Bytes of an unfinished reply waiting in the buffer.
    int BufferedBytes() const { return static_cast<int>(m_buffer.size()); }
    // Whether a line the service provoked may be logged now (at most kLinesPerAnswer for the
    // answer being read, and the transport's rate limit); one held back is counted and reported
    // later.
    bool MayLogServiceLine(int level);
    // The clock of that rate limit; null restores the system clock.
    void SetClock(kxNetClock clock);

private:
    bool TakeBody(const char* data, size_t size);
    void ParseReplies();
    void HandleReply(std::string_view reply);
    void ResetAnswer();

    std::unique_ptr<kxHttpPost> m_http;
    kxString m_host;
    int m_port = kDefaultPort;
    kxString m_path; // of the request running, for the log
    std::string m_buffer;
    bool m_inReply = false; // the buffer starts with the "<" of an unfinished reply
    bool m_answerDropped = false;
    int32_t m_gameId = 0;
    kxNetClock m_clock = kxNetSystemSeconds;
    kxNetLogLimiter m_serviceLines{"kxLobbyClient"};
    int m_answerLines = 0;     // lines the current answer provoked
    int m_answerLinesHeld = 0; // and those held back, counted in one line at its end
};

// The data of a "GH_OK" reply: a decimal host id, one blank, a 64-byte name and the 64-byte
// session block. Fills the host id (as session id), the name (trailing blanks and 0s removed)
// and the block. False, with a log line, for a record without the blank, without digits, or
// shorter than that; the line goes through the client's rate limit when a client is given.
bool ParseLobbyHostRecord(const std::vector<uint8_t>& data, kxServerMessage* record, kxLobbyClient* client = nullptr);
// The data of "CC_OK" and "VC_OK"/"VC_NOTOK": a dotted IPv4 address. False, with a log line,
// when it is not one.
bool ParseLobbyAddress(const std::vector<uint8_t>& data, kxString* address, kxLobbyClient* client = nullptr);
