#pragma once
// One request and its answer as the routes see them, whatever carried them (plain TCP or TLS, the first
// request of a connection or the tenth pipelined one). The transport fills an HttpRequest only once the
// whole request has arrived within its limits; routes fill the HttpResponse.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::server {

struct HttpRequest {
    std::string method;  // as sent: "GET", "POST", …
    std::string target;  // as sent: the path and any query
    std::string path;    // the target without its query, percent escapes decoded
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent; names as sent
    std::string body;
    std::string remoteAddress;  // the peer of the connection ("127.0.0.1", "::1")
    std::string requestId;      // names this request in the log line and the X-Request-Id answer header
    std::chrono::steady_clock::time_point started;  // the request's first byte

    /// The first header of that name (names compare without case), or nullptr.
    const std::string* header(std::string_view name) const;
    /// How many headers of that name were sent.
    std::size_t headerCount(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond Content-Type and Content-Length
    /// The route that answered, as the metrics name it ("/cmd/sync_v3"); never the raw path.
    std::string route;
    /// The route's part of the request's log line (" user=5 \"reason\""). Never secrets.
    std::string logDetail;

    void setHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

/// Compares header names and tokens as HTTP does: ASCII letters without case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kestrune::server
