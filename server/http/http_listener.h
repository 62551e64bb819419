#pragma once
// The server's HTTP/1.1 side: accepts connections on one address, reads requests within fixed bounds and
// hands each whole request to the routes. Connections wait for their next request without holding a
// thread, so thousands of idle keep-alive players cost a few kilobytes each; the threads only run routes
// and the reading and writing between them.
//
// Bounds, each answered once and then the connection closed:
//   a request (header and body) must arrive within requestDeadline of its first byte (408);
//   its header block within maxHeaderBytes and maxHeaderCount (431);
//   its body within maxBodyBytes, judged from Content-Length before any of it is read (413);
//   framing must be unambiguous: one Content-Length of plain digits, no Transfer-Encoding (400 / 411).
// Pipelined requests are answered one after another in the order they were sent.
//
// Usage: HttpListener l(limits, handlers, threads); l.start(host, port, tls); ... l.stop(grace).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/http/http_exchange.h"

namespace kestrune::server {

struct HttpLimits {
    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;  // request line and every header together
    std::size_t maxHeaderCount = 100;
    std::chrono::milliseconds requestDeadline{30000};
    std::chrono::milliseconds idleTimeout{120000};  // a keep-alive connection waiting for its next request
};

struct HttpHandlers {
    /// A whole request within the limits. Runs on one of the listener's threads; may block.
    std::function<void(const HttpRequest&, HttpResponse&)> answer;
    /// A request the transport refuses itself (status 400, 408, 411, 413, 431) with a short reason; the
    /// request holds what was read of it. The connection closes after the answer.
    std::function<void(const HttpRequest&, int status, const std::string& reason, HttpResponse&)> refuse;
    /// After an answer was written (or its connection failed while writing): the log line.
    std::function<void(const HttpRequest&, const HttpResponse&)> answered;
    /// A line for the operator about the listener itself (open-file limit, accept failures).
    std::function<void(const std::string&)> notice;
};

/// The listener cannot start: address, port or TLS files. The text says which.
class HttpListenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HttpListener {
  public:
    HttpListener(HttpLimits limits, HttpHandlers handlers, int threads);
    ~HttpListener();  // stops at once if still running
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    /// Binds host:port (0 picks a free port) and starts the threads. With tlsCert and tlsKey (PEM
    /// files) every connection speaks TLS. Throws HttpListenError.
    void start(const std::string& host, int port, const std::string& tlsCert = {},
               const std::string& tlsKey = {});
    /// The bound port; 0 before start().
    int port() const;
    bool running() const;
    /// Stops accepting, closes idle connections, lets requests being read or answered finish for up to
    /// `grace`, then closes the rest and joins the threads. Safe to call twice.
    void stop(std::chrono::milliseconds grace);
    /// Connections open now (idle ones included).
    std::size_t openConnections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Raises the process's open-file limit to the most the system allows, once per process; returns a
/// line for the operator saying what it is now (empty when another call already did).
std::string raiseOpenFileLimit();

}  // namespace kestrune::server
