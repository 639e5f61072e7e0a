// kxHttpPost: one HTTP/1.1 POST request at a time, without blocking the main thread.
//
// The lobby web client (frontend/lobby/LobbyClient.h) sends its form requests through it. The
// answer is read as the HTTP it is: status line, headers in any order, a body with or without
// chunked transfer coding; the caller sees only the status and the body's bytes, in order, as
// they arrive. Every request travels on a connection of its own, closed when it ends; starting
// a request abandons the one before it (its answer is lost).
//
// The one thing to know: nothing happens between Polls. Poll advances the transfer and calls
// the body sink from inside itself, on the caller's thread; a sink that answers false stops
// the transfer (state Failed, error "stopped by the receiver"). The backend is libcurl's multi
// interface (engine/platform/CurlHttpPost.cpp); NewHttpPost makes one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class kxHttpPost
{
public:
    enum class State
    {
        Idle,    // nothing started, or the last request was abandoned
        Running, // connecting, sending or receiving
        Done,    // the whole answer arrived
        Failed,  // name not resolved, connection refused or lost, malformed answer, sink said stop
    };

    // Called with the body's bytes (transfer coding removed) as they arrive; false stops.
    using BodySink = std::function<bool(const char* data, size_t size)>;

    virtual ~kxHttpPost() = default;

    // Abandons a running request, then starts "POST path HTTP/1.1" to host:port with a Host
    // line, these header lines ("Name: value"; a Host line given here replaces the one made from
    // host and port), a Content-Length of the body's size, and the body. Nothing else is added
    // (no Accept, no Expect). False when the request could not even be started (the error says
    // why).
    virtual bool Start(const std::string& host, int port, const std::string& path,
                       const std::vector<std::string>& headers, const std::string& body) = 0;

    // Advances the running request: connects, sends, receives; body bytes go to the sink.
    // Returns the state after it.
    virtual State Poll(const BodySink& sink) = 0;

    // Stops a running request; its connection is closed and the state is Idle.
    virtual void Abort() = 0;

    virtual State GetState() const = 0;
    // The answer's HTTP status (200, ...), 0 before the status line has arrived.
    virtual int StatusCode() const = 0;
    // Why the last request failed, in words for the log; empty otherwise.
    virtual const std::string& Error() const = 0;
};

// The platform's implementation.
std::unique_ptr<kxHttpPost> NewHttpPost();
