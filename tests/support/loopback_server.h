#pragma once
// A cpp-httplib server on a free loopback port, serving on its own thread until it goes out of scope. The
// kernel picks the port, so test processes that CTest runs side by side never collide.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ks::testing_support {

template <class Server = httplib::Server>
class LoopbackServer {
  public:
    template <class... A>
    explicit LoopbackServer(A&&... args) : server(std::forward<A>(args)...) {}
    /// Binds and returns once the accept loop runs; register the routes first.
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        server.stop();  // issued after is_running(): a stop before the accept loop starts is lost
        if (thread.joinable()) thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return std::string(std::is_same_v<Server, httplib::SSLServer> ? "https" : "http") + "://" + host +
               ":" + std::to_string(port) + path;
    }

    Server server;
    int port = 0;
    std::thread thread;
};

}  // namespace ks::testing_support
