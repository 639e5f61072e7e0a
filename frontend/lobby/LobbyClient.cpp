/*
 * Talks to the lobby web service over HTTP, one request at a time, and parses what it sends back.
 * Post drops any request still running and starts the next; Poll must then be called regularly,
 * and passes arriving bytes through TakeBody, ParseReplies and HandleReply to OnReply, which
 * subclasses override. The buffer and flags describe the current answer only and are cleared by
 * ResetAnswer between requests. Warnings provoked by the service are limited per answer and over
 * time. The two free functions at the end check and decode the data of particular replies.
 */
#include "frontend/lobby/LobbyClient.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/net/HttpPost.h"
#include "engine/net/NetMessages.h"
#include "engine/platform/Socket.h"
#include "frontend/lobby/LobbyEscape.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/NetSettings.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Words whose reply means nothing without its data.
bool NeedsData(std::string_view word)
{
    return word == "GH_OK" || word == "CC_OK" || word == "VC_OK" || word == "VC_NOTOK";
}

constexpr int kHostRecordNameSize = 64;

// A line a lobby service provoked: through the client's rate limit when there is a client.
bool MayLogServiceLine(kxLobbyClient* client, int level)
{
    return client == nullptr || client->MayLogServiceLine(level);
}
} // namespace

kxLobbyClient::kxLobbyClient() : m_http(NewHttpPost()) {}

kxLobbyClient::~kxLobbyClient() = default;

// Two limits apply: a fixed number of lines per answer, then the limiter shared by all answers.
// Only lines over the first limit are counted as held, and ResetAnswer reports that count.
bool kxLobbyClient::MayLogServiceLine(int level)
{
    if (m_answerLines >= kLinesPerAnswer)
    {
        ++m_answerLinesHeld;
        return false;
    }
    ++m_answerLines;
    return m_serviceLines.Allow(m_clock(), level);
}

void kxLobbyClient::SetClock(kxNetClock clock)
{
    // An empty clock is replaced by the system one, because m_clock is called without a test.
    m_clock = clock ? std::move(clock) : kxNetClock(kxNetSystemSeconds);
}

// Opens no connection: it drops the current request, checks that the name resolves and remembers
// host and port for later posts. On failure the previous host and port stay in force.
bool kxLobbyClient::Connect(const kxString& host, int port)
{
    m_http->Abort();
    ResetAnswer();
    if (ResolveHostAddress(host) == kxNoAddress)
    {
        kxLog::Warning("kxLobbyClient: cannot resolve the lobby web host %s", host);
        return false;
    }
    m_host = host;
    m_port = port;
    return true;
}

bool kxLobbyClient::ConnectToSetting()
{
    kxString host;
    int port = kDefaultPort;
    const kxString& setting = GetNetSettings().lobbyHost;
    if (!SplitHostAndPort(setting, kDefaultPort, &host, &port))
    {
        kxLog::Warning("kxLobbyClient: the lobby web host setting \"%s\" is not name or name:port", setting);
        return false;
    }
    return Connect(host, port);
}

void kxLobbyClient::Post(const kxString& path, const kxString& body)
{
    // An answer still outstanding belongs to the request before; its bytes must not mix with
    // the next answer's.
    m_http->Abort();
    ResetAnswer();
    // Without a host the request is dropped silently, though the one before it has already been
    // aborted.
    if (m_host.IsEmpty())
        return;
    // Set only after ResetAnswer, whose summary line must still name the previous request.
    m_path = path;
    const std::string host = m_host.ToNarrow();
    const std::vector<std::string> headers = {
        "Host: " + host + ":" + std::to_string(m_port),
        "Content-Type: application/x-www-form-urlencoded",
    };
    if (!m_http->Start(host, m_port, path.ToNarrow(), headers, body.ToNarrow()))
        kxLog::Warning("kxLobbyClient: %s not sent: %hs", path, m_http->Error().c_str());
}

void kxLobbyClient::PostBytes(const kxString& path, const uint8_t* bytes, size_t count)
{
    // The limit applies to the escaped text, which can be longer than the bytes given. A refusal
    // returns before Post, so a request already running carries on.
    const kxLobbyEscaped escaped = LobbyEscape(bytes, count);
    if (escaped.overLimit)
    {
        kxLog::Warning("kxLobbyClient: %s not sent: %d bytes escape to more than %d", path, static_cast<int>(count),
                       static_cast<int>(kxLobbyBlockLimit));
        return;
    }
    Post(path, WideFromNarrow(escaped.text.data(), static_cast<int>(escaped.text.size())));
}

void kxLobbyClient::Poll(float)
{
    // Ticks on idle polls too, so the limiter keeps up with the clock between requests.
    m_serviceLines.Tick(m_clock());
    const kxHttpPost::State before = m_http->GetState();
    // Makes the end of a request handled once: after it finishes or fails, later polls return
    // here.
    if (before != kxHttpPost::State::Running)
        return;
    const kxHttpPost::State after =
        m_http->Poll([this](const char* data, size_t size) { return TakeBody(data, size); });
    // A dropped answer has had its reason dealt with in TakeBody, so the failure that may follow
    // is not reported again.
    if (after == kxHttpPost::State::Failed && !m_answerDropped && MayLogServiceLine(KX_LOG_WARNING))
        kxLog::Warning("kxLobbyClient: %s failed: %hs", m_path, m_http->Error().c_str());
    if (after == kxHttpPost::State::Done && m_inReply && !m_answerDropped && MayLogServiceLine(KX_LOG_WARNING))
        kxLog::Warning("kxLobbyClient: the answer to %s ended inside a reply", m_path);
    // Comes after the checks above, which still need m_inReply and m_answerDropped.
    if (after != kxHttpPost::State::Running)
        ResetAnswer();
}

// Takes one piece of the answer, cut anywhere, even inside a reply. False refuses the rest, and
// m_answerDropped makes further pieces be refused without another warning.
bool kxLobbyClient::TakeBody(const char* data, size_t size)
{
    if (m_answerDropped)
        return false;
    if (m_http->StatusCode() != 200)
    {
        if (MayLogServiceLine(KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: %s answered with status %d; no replies taken", m_path, m_http->StatusCode());
        m_answerDropped = true;
        return false;
    }
    while (size > 0)
    {
        // A piece larger than the free room goes in by portions: with room for 100 bytes and 250
        // arriving, 100 are added and parsed before more are copied.
        const size_t room = kBufferSize - m_buffer.size();
        const size_t take = size < room ? size : room;
        m_buffer.append(data, take);
        data += take;
        size -= take;
        ParseReplies();
        // ParseReplies leaves at most one unfinished reply in the buffer, so a full buffer means
        // that this reply cannot fit. Stopping here also guarantees room on the next turn; with
        // none the loop would take 0 bytes forever.
        if (static_cast<int>(m_buffer.size()) == kBufferSize)
        {
            if (MayLogServiceLine(KX_LOG_WARNING))
                kxLog::Warning("kxLobbyClient: the answer to %s holds a reply longer than %d bytes; answer dropped", m_path,
                               kBufferSize);
            m_answerDropped = true;
            return false;
        }
    }
    return true;
}

void kxLobbyClient::ParseReplies()
{
    // For "<CH_OK 12>x<GH" the first turn hands on "CH_OK 12"; the second drops the x, keeps "<GH"
    // and sets m_inReply until more bytes arrive.
    for (;;)
    {
        const size_t open = m_buffer.find('<');
        if (open == std::string::npos)
        {
            m_buffer.clear(); // text between replies
            m_inReply = false;
            return;
        }
        const size_t close = m_buffer.find('>', open + 1);
        if (close == std::string::npos)
        {
            m_buffer.erase(0, open);
            m_inReply = true;
            return;
        }
        const std::string reply = m_buffer.substr(open + 1, close - open - 1);
        // The reply is copied out and removed before it is handled, so a handler that calls Post,
        // which clears the buffer, neither invalidates the text nor sees it parsed twice.
        m_buffer.erase(0, close + 1);
        m_inReply = false;
        HandleReply(reply);
    }
}

void kxLobbyClient::HandleReply(std::string_view reply)
{
    // Only the first blank separates: "GH_OK a b" gives the word GH_OK and the data "a b". Without
    // a blank the whole reply is the word and the data is empty.
    const size_t blank = reply.find(' ');
    const std::string_view word = reply.substr(0, blank);
    const std::string_view escaped = blank == std::string_view::npos ? std::string_view() : reply.substr(blank + 1);
    const kxString wideWord = WideFromNarrow(word.data(), static_cast<int>(word.size()));

    // Unescaping follows the split, so an escaped character cannot be taken for the separator.
    const kxLobbyUnescaped data = LobbyUnescape(escaped);
    if (data.cutShort)
    {
        if (MayLogServiceLine(KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: reply %s from %s ends inside an escape; ignored", wideWord, m_path);
        return;
    }
    if (data.overLimit)
    {
        if (MayLogServiceLine(KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: reply %s from %s carries more than %d bytes; ignored", wideWord, m_path,
                           static_cast<int>(kxLobbyBlockLimit));
        return;
    }
    // Other words may arrive without data and still reach OnReply, so an override must accept an
    // empty vector.
    if (data.bytes.empty() && NeedsData(word))
    {
        if (MayLogServiceLine(KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: reply %s from %s carries no data; ignored", wideWord, m_path);
        return;
    }
    OnReply(wideWord, data.bytes);
}

void kxLobbyClient::ResetAnswer()
{
    m_buffer.clear();
    m_inReply = false;
    m_answerDropped = false;
    // The summary passes the time limiter as well; if refused, the count is cleared all the same
    // and does not carry over to the next answer.
    if (m_answerLinesHeld > 0 && m_serviceLines.Allow(m_clock(), KX_LOG_WARNING))
        kxLog::Warning("kxLobbyClient: %d more problems with the answer to %s were not logged", m_answerLinesHeld,
                       m_path);
    m_answerLines = 0;
    m_answerLinesHeld = 0;
}

void kxLobbyClient::OnReply(const kxString& word, const std::vector<uint8_t>&)
{
    // The service's words; the owners act on them, the base on none.
    static const char16_t* const kKnownWords[] = {u"CH_OK", u"CH_NOTOK", u"UH_OK", u"DH_OK", u"VC_OK",
                                                  u"VC_NOTOK", u"GH_OK", u"CC_OK", u"CC_NOTOK"};
    for (const char16_t* known : kKnownWords)
    {
        if (word == kxString(known))
            return;
    }
}

// Blocks the calling thread, polling about once a millisecond, and OnReply runs inside this call.
// The deadline uses the steady clock, not m_clock. With 0 seconds a running request is abandoned
// without a poll.
void kxLobbyClient::FinishRequest(double maxSeconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (IsBusy() && std::chrono::steady_clock::now() < until)
    {
        Poll(0.0f);
        if (IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (IsBusy())
    {
        kxLog::Warning("kxLobbyClient: %s still unanswered after %d ms; abandoned", m_path,
                       static_cast<int>(maxSeconds * 1000.0));
        m_http->Abort();
        ResetAnswer();
    }
}

bool kxLobbyClient::IsBusy() const
{
    return m_http->GetState() == kxHttpPost::State::Running;
}

void kxLobbyClient::GetHosts()
{
    Post(u"/Game_GetHosts.php", FormatWide("GameID=%d", m_gameId));
}

void kxLobbyClient::CreateHost()
{
    Post(u"/Game_CreateHost.php", FormatWide("GameID=%d\r\n", m_gameId));
}

void kxLobbyClient::DestroyHost()
{
    Post(u"/Game_DestroyHost.php", kxString());
}

void kxLobbyClient::ValidateClient(const kxString& address)
{
    Post(u"/Game_ValidateClient.php", FormatWide("IP=%s", address));
}

void kxLobbyClient::ClientConnect(int32_t hostId)
{
    Post(u"/Game_ClientConnect.php", FormatWide("HostID=%d&GameID=0xb00b", hostId));
}

void kxLobbyClient::UpdateHost(const kxLobbyHostRecord& record)
{
    uint8_t body[5 + kxLobbyHostRecord::kSize];
    // Copies five characters without the terminating null; the record follows directly, and prefix
    // and record go through the escaping together.
    std::memcpy(body, "Data=", 5);
    record.Write(body + 5);
    PostBytes(u"/Game_UpdateHost.php", body, sizeof body);
}

// The data is a decimal id, one blank, a name field of 64 bytes and the info block. With the id
// "42" the name starts at byte 3 and the block at byte 67. Everything is checked before the first
// write, so a refused record leaves the output untouched.
bool ParseLobbyHostRecord(const std::vector<uint8_t>& data, kxServerMessage* record, kxLobbyClient* client)
{
    size_t blank = 0;
    while (blank < data.size() && data[blank] != ' ')
        ++blank;
    // The id takes 1 to 10 characters, sign included; a minus counts only in front and with a
    // digit after it.
    bool digits = blank > 0 && blank <= 10;
    for (size_t i = 0; digits && i < blank; ++i)
        digits = (data[i] >= '0' && data[i] <= '9') || (i == 0 && data[i] == '-' && blank > 1);
    // Reaching the end without a blank is refused, as is data too short for both fields; extra
    // bytes after the block are ignored.
    if (blank == data.size() || !digits || data.size() < blank + 1 + kHostRecordNameSize + kxLobbyInfoBlock::kSize)
    {
        if (MayLogServiceLine(client, KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: a host record of %d bytes is not \"id name block\"; ignored",
                           static_cast<int>(data.size()));
        return false;
    }
    const kxString id = WideFromNarrow(reinterpret_cast<const char*>(data.data()), static_cast<int>(blank));
    const auto* name = reinterpret_cast<const char*>(data.data() + blank + 1);
    record->sessionId = id.ToInt();
    // The name may fill all 64 bytes with no null, so the search is bounded and the full field is
    // then used.
    const auto* end = static_cast<const char*>(std::memchr(name, 0, kHostRecordNameSize));
    record->name = WideFromNarrow(name, end != nullptr ? static_cast<int>(end - name) : kHostRecordNameSize).TrimRight();
    std::memcpy(record->block, data.data() + blank + 1 + kHostRecordNameSize, kxLobbyInfoBlock::kSize);
    return true;
}

bool ParseLobbyAddress(const std::vector<uint8_t>& data, kxString* address, kxLobbyClient* client)
{
    const std::string text(data.begin(), data.end());
    if (text.empty() || text.size() > 15 || ParseIPv4Address(text) == kxNoAddress ||
        text.find_first_not_of("0123456789.") != std::string::npos)
    {
        // An overlong text is replaced in the message, which keeps the line short.
        if (MayLogServiceLine(client, KX_LOG_WARNING))
            kxLog::Warning("kxLobbyClient: \"%hs\" is not a dotted IPv4 address; ignored",
                           text.size() > 15 ? "(long)" : text.c_str());
        return false;
    }
    *address = WideFromNarrow(text.c_str());
    return true;
}
