/*
 * Sends one HTTP POST at a time through libcurl's multi interface, without a thread of its own and
 * without waiting. Start builds the request and only queues it. The caller then calls Poll
 * repeatedly; each call moves the transfer as far as it can go at that moment and hands arriving
 * bytes through Write to the sink. Release frees the request's handles when it ends, is aborted or
 * is replaced by a new one.
 */
#include "engine/net/HttpPost.h"

#include <curl/curl.h>

#include <mutex>

namespace
{
// libcurl's global start-up is not thread-safe and must come before any handle; once per process.
void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Seconds a connection may take to be made before the request fails.
constexpr long kConnectTimeoutSeconds = 10;

// libcurl keeps the addresses of this object, m_errorBuffer and m_body during a request, so the
// object must stay in place while one runs.
class kxCurlHttpPost final : public kxHttpPost
{
public:
    kxCurlHttpPost()
    {
        StartCurl();
        m_multi = curl_multi_init();
    }

    ~kxCurlHttpPost() override
    {
        Release();
        if (m_multi != nullptr)
            curl_multi_cleanup(m_multi);
    }

    bool Start(const std::string& host, int port, const std::string& path, const std::vector<std::string>& headers,
               const std::string& body) override
    {
        Release();
        m_error.clear();
        m_status = 0;
        // Set in advance, so that the early returns below leave the request failed.
        m_state = State::Failed;
        if (m_multi == nullptr)
        {
            m_error = "libcurl could not be started";
            return false;
        }
        m_easy = curl_easy_init();
        if (m_easy == nullptr)
        {
            m_error = "libcurl could not make a request";
            return false;
        }
        // CURLOPT_POSTFIELDS does not copy, and the transfer goes on after this call returns, so
        // the caller's string cannot be used directly.
        m_body = body;
        // The path follows the port directly, so it must begin with a slash.
        m_url = "http://" + host + ":" + std::to_string(port) + path;
        // "Accept:" and "Expect:" with nothing after the colon remove what libcurl would add.
        m_headers = curl_slist_append(m_headers, "Accept:");
        m_headers = curl_slist_append(m_headers, "Expect:");
        for (const std::string& line : headers)
            m_headers = curl_slist_append(m_headers, line.c_str());

        curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.data());
        // The explicit length lets the body contain zero bytes.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        // One connection per request, as the lobby service expects; nothing is kept for reuse.
        curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // A redirect is therefore reported as Done with its 3xx status.
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &kxCurlHttpPost::Write);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        m_errorBuffer[0] = '\0';

        if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        {
            m_error = "libcurl refused the request";
            Release();
            m_state = State::Failed;
            return false;
        }
        m_state = State::Running;
        return true;
    }

    State Poll(const BodySink& sink) override
    {
        if (m_state != State::Running)
            return m_state;
        // The sink belongs to the caller, so its address is held only while curl_multi_perform can
        // call Write.
        m_sink = &sink;
        m_stoppedBySink = false;
        int running = 0;
        curl_multi_perform(m_multi, &running);
        m_sink = nullptr;

        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
        {
            if (message->msg != CURLMSG_DONE || message->easy_handle != m_easy)
                continue;
            // Status and result must be read before Release, which frees the handle and ends the
            // life of the message.
            long status = 0;
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
            m_status = static_cast<int>(status);
            const CURLcode result = message->data.result;
            // An HTTP error such as 404 also ends as Done, because the transfer itself worked; the
            // caller must look at StatusCode.
            if (result == CURLE_OK)
            {
                m_state = State::Done;
            }
            else
            {
                m_state = State::Failed;
                if (m_stoppedBySink)
                    m_error = "stopped by the receiver";
                else
                    m_error = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(result);
            }
            Release();
            break;
        }
        return m_state;
    }

    // The last status and error text stay readable until the next Start.
    void Abort() override
    {
        Release();
        m_state = State::Idle;
    }

    State GetState() const override { return m_state; }
    int StatusCode() const override { return m_status; }
    const std::string& Error() const override { return m_error; }

private:
    // The status is stored before the sink runs, so the sink can already look at it. With no sink
    // the bytes are dropped but counted as taken, and the transfer goes on.
    static size_t Write(char* data, size_t size, size_t count, void* self)
    {
        auto* post = static_cast<kxCurlHttpPost*>(self);
        const size_t bytes = size * count;
        long status = 0;
        curl_easy_getinfo(post->m_easy, CURLINFO_RESPONSE_CODE, &status);
        post->m_status = static_cast<int>(status);
        if (post->m_sink != nullptr && *post->m_sink && !(*post->m_sink)(data, bytes))
        {
            post->m_stoppedBySink = true;
            return 0; // anything but the byte count ends the transfer with CURLE_WRITE_ERROR
        }
        return bytes;
    }

    // The easy handle must leave the multi handle before its cleanup, and the header list goes
    // last because the easy handle refers to it. Nulling both pointers makes a repeated call do
    // nothing.
    void Release()
    {
        if (m_easy != nullptr)
        {
            curl_multi_remove_handle(m_multi, m_easy);
            curl_easy_cleanup(m_easy);
            m_easy = nullptr;
        }
        if (m_headers != nullptr)
        {
            curl_slist_free_all(m_headers);
            m_headers = nullptr;
        }
    }

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    std::string m_url;
    std::string m_body; // libcurl reads the body from here while it sends
    const BodySink* m_sink = nullptr;
    bool m_stoppedBySink = false;
    State m_state = State::Idle;
    int m_status = 0;
    std::string m_error;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};
} // namespace

std::unique_ptr<kxHttpPost> NewHttpPost()
{
    return std::make_unique<kxCurlHttpPost>();
}
