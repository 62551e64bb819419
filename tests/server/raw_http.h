#pragma once
// Sends bytes exactly as given to the server and reads its answer: for requests no well-behaved client
// would produce (odd paths, lying headers, broken encodings).

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "support/loopback_socket.h"

namespace kestrune::server::testing {

struct RawAnswer {
    int status = -1;  // -1: no answer at all
    std::string text;
};

inline RawAnswer rawRequest(int port, const std::string& request) {
    RawAnswer answer;
    ks::testing_support::LoopbackSocket connection(port);
    if (!connection.ok()) return answer;
    connection.send(request);  // the server may refuse before it has read everything
    // Read until the server closes, at most 10 s in all.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{connection.fd(), POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.text.append(buffer, static_cast<std::size_t>(n));
        // Stop at the end of the first answer: the server may keep the connection open after it.
        std::size_t headerEnd = answer.text.find("\r\n\r\n");
        std::size_t lengthAt = answer.text.find("Content-Length: ");
        if (headerEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headerEnd) {
            std::size_t length = std::stoul(answer.text.substr(lengthAt + 16));
            if (answer.text.size() >= headerEnd + 4 + length) break;
        }
    }
    if (answer.text.rfind("HTTP/1.", 0) == 0 && answer.text.size() >= 12)
        answer.status = std::stoi(answer.text.substr(9, 3));
    return answer;
}

inline std::string formPost(const std::string& path, const std::string& body,
                            const std::string& contentType = "application/x-www-form-urlencoded",
                            const std::string& extraHeaders = "") {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

inline std::string get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

}  // namespace kestrune::server::testing

namespace kestrune::server::testing {

/// A loopback connection the test drives byte by byte: for slow, pipelined and flooding clients.
class RawConnection {
  public:
    explicit RawConnection(int port) : socket_(port) {}

    bool connected() const { return socket_.ok(); }
    /// False once the server has closed (or reset) the connection.
    bool send(const std::string& bytes) { return socket_.send(bytes); }
    /// Everything the server sends until it closes the connection or `wait` passes without a byte.
    std::string readUntilClosed(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::string text;
        char buffer[8192];
        for (;;) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
                timedOut_ = true;
                return text;
            }
            ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    /// True when the last readUntilClosed ended because the server closed the connection.
    bool closedByServer() const { return closed_; }

  private:
    ks::testing_support::LoopbackSocket socket_;
    bool closed_ = false;
    bool timedOut_ = false;
};

/// One answer cut from the front of a stream of answers; `rest` keeps what follows it.
struct ParsedAnswer {
    int status = -1;
    std::string headers;
    std::string body;
};

inline ParsedAnswer takeAnswer(std::string& stream, bool headRequest = false) {
    ParsedAnswer a;
    std::size_t end = stream.find("\r\n\r\n");
    if (stream.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return a;
    a.status = std::stoi(stream.substr(9, 3));
    a.headers = stream.substr(0, end + 2);
    std::size_t length = 0;
    if (std::size_t at = a.headers.find("Content-Length: "); at != std::string::npos)
        length = std::stoul(a.headers.substr(at + 16));
    if (headRequest) length = 0;
    a.body = stream.substr(end + 4, length);
    stream.erase(0, std::min(stream.size(), end + 4 + length));
    return a;
}

}  // namespace kestrune::server::testing
