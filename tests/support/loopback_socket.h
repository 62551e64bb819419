#pragma once
// One plain TCP connection to a port on 127.0.0.1, for clients that write raw HTTP bytes themselves
// (the server tests' odd and slow clients, the hold benchmark's probes and crowds).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace ks::testing_support {

class LoopbackSocket {
  public:
    /// Connects at once; `ok()` says whether it worked. `noDelay` sends each write without waiting to
    /// gather more (TCP_NODELAY).
    explicit LoopbackSocket(int port, bool noDelay = false) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (noDelay) {
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    /// Writes all of `bytes`; false once the server has closed (or reset) the connection.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }

  private:
    int fd_ = -1;
};

}  // namespace ks::testing_support
