// Sections: raw connections · slow clients · idle keep-alive · keep-alive crowd · header flood · report.
#include "server_hold.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace kestrune::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlowClients = 64;
constexpr auto kSlowPhase = std::chrono::seconds(15);  // probes once a second while the slow clients trickle
constexpr int kIdleConnections = 1000;
constexpr int kCrowdClients = 100;
constexpr auto kCrowdPhase = std::chrono::seconds(10);  // each client asks every 20 ms for this long
// Counted from the start of the crowd phase, not per request: it covers the 10 s of asking plus 30
// s in which late answers may still arrive.
constexpr auto kCrowdDeadline = std::chrono::seconds(40);
constexpr int kFloodClients = 16;
constexpr std::size_t kFloodHeaders = 1000000;  // per client, unless the server stops reading
// Longer than the 1 s goal, so an answer after 1.5 s still counts as answered and shows its real
// latency, while the goal is missed.
constexpr auto kProbeTimeout = std::chrono::seconds(2);

// ---- raw connections ------------------------------------------------------------------------------------

class Connection {
  public:
    explicit Connection(int port) : socket_(port, /*noDelay=*/true) {}
    bool ok() const { return socket_.ok(); }
    bool send(const std::string& bytes) { return socket_.send(bytes); }

    /// The status of one whole answer read within `timeout`, or -1.
    int readAnswer(std::chrono::milliseconds timeout) {
        // The deadline is fixed once, so an answer that trickles in over many reads cannot stretch
        // the wait beyond `timeout`.
        auto deadline = Clock::now() + timeout;
        for (;;) {
            // Buffered bytes are examined before any waiting, so an answer that arrived along with
            // the previous one is returned without touching the socket.
            std::size_t end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                // An answer with no Content-Length is taken to end at the blank line. The `at <
                // end` test keeps a body that happens to contain that text from being read as a
                // header.
                std::size_t length = 0;
                if (std::size_t at = pending_.find("Content-Length: "); at != std::string::npos && at < end)
                    length = std::stoul(pending_.substr(at + 16));
                // The 4 is the blank line's own bytes: with `end` at 80 and a 5-byte body, the
                // answer is whole once 89 bytes are held.
                if (pending_.size() >= end + 4 + length) {
                    // The code follows "HTTP/1.x " at offset 9. Anything that does not begin as
                    // HTTP/1 gives -1, the same as no answer.
                    int status = pending_.rfind("HTTP/1.", 0) == 0 ? std::atoi(pending_.c_str() + 9) : -1;
                    // Removes just this answer; bytes of a following one stay for the next call.
                    pending_.erase(0, end + 4 + length);
                    return status;
                }
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return -1;
            // poll bounds the wait to the time left, as recv alone could block for as long as the
            // peer stays silent.
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
            char buffer[4096];
            ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            // Zero means the peer closed the connection, so an answer still incomplete here will
            // never be finished.
            if (n <= 0) return -1;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    ks::testing_support::LoopbackSocket socket_;
    // Bytes received but not yet returned as an answer. They outlive a call, which lets one
    // connection carry several answers in turn.
    std::string pending_;
};

const std::string kHello = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kHelloClose = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

// A fresh connection's /hello: its latency in ms, or -1 when unanswered within the probe time-out.
double probe(int port) {
    // The clock starts before the connection is made, so a server slow to accept shows up in the
    // latency too.
    auto begin = Clock::now();
    Connection c(port);
    if (!c.ok() || !c.send(kHelloClose) || c.readAnswer(kProbeTimeout) != 200) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double statusField(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::char_traits<char>::length(field);
    // The field name is matched at the start of the line, colon included; atof then skips the
    // padding and stops at the unit, so "VmRSS:  204800 kB" gives 204800.
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atof(line.c_str() + length);
    return -1;
}

double residentMb(pid_t pid) { return statusField(pid, "VmRSS:") / 1024.0; }

struct Probes {
    int sent = 0, answered = 0;
    double worstMs = 0;
    void add(double ms) {
        // A probe without an answer raises `sent` alone and leaves `worstMs` untouched, so the
        // worst latency means little unless `answered` equals `sent`.
        ++sent;
        if (ms >= 0) {
            ++answered;
            worstMs = std::max(worstMs, ms);
        }
    }
};

// ---- slow clients ---------------------------------------------------------------------------------------

Probes slowClients(int port) {
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<Connection>(port));
        // The header block is left open in the middle of a value. Without a blank line the request
        // never completes, and each further byte merely lengthens X-Slow.
        slow.back()->send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    std::atomic<bool> running{true};
    std::thread trickle([&] {
        while (running) {
            for (auto& c : slow) c->send("a");
            // The one-second pause is cut into ten slices so that the thread notices `running`
            // turning false within about 100 ms.
            for (int i = 0; i < 10 && running; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    Probes probes;
    auto end = Clock::now() + kSlowPhase;
    while (Clock::now() < end) {
        // The next start is set before the probe runs, so its duration is part of the second. A
        // probe that takes 2 s is followed by the next one at once.
        auto next = Clock::now() + std::chrono::seconds(1);
        probes.add(probe(port));
        std::this_thread::sleep_until(next);
    }
    // The flag must fall before the join, or the thread would loop forever; the join must come
    // before the return, as the thread still sends through `slow`.
    running = false;
    trickle.join();
    return probes;
}

// ---- idle keep-alive ------------------------------------------------------------------------------------

struct IdleFigures {
    int opened = 0, firstAnswered = 0, secondAnswered = 0;
    double addedMb = 0;
    int threads = 0;
    Probes probes;
};

IdleFigures idleKeepAlive(int port, pid_t pid) {
    IdleFigures f;
    const double beforeMb = residentMb(pid);
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < kIdleConnections; ++i) {
        auto c = std::make_unique<Connection>(port);
        if (!c->ok()) continue;
        ++f.opened;
        // All requests go out before any answer is read, so the server faces the whole set of
        // connections at once.
        c->send(kHello);
        idle.push_back(std::move(c));
    }
    // Every connection gets its answer within one shared window of 3 s.
    auto within = [](Clock::time_point deadline) {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                        std::chrono::milliseconds(1));
    };
    // Remembers which connections answered in the first round, by their index in `idle`, for the
    // check in the second round.
    std::vector<bool> answered(idle.size());
    auto deadline = Clock::now() + std::chrono::seconds(3);
    for (std::size_t i = 0; i < idle.size(); ++i)
        if (idle[i]->readAnswer(within(deadline)) == 200) {
            answered[i] = true;
            ++f.firstAnswered;
        }
    // Memory and threads are read while the connections are still open, so the figures include
    // what the server keeps for them.
    f.addedMb = residentMb(pid) - beforeMb;
    f.threads = static_cast<int>(statusField(pid, "Threads:"));
    for (int i = 0; i < 20; ++i) f.probes.add(probe(port));
    for (auto& c : idle) c->send(kHello);
    deadline = Clock::now() + std::chrono::seconds(3);
    // A connection silent in the first round may deliver that late answer now. Requiring
    // `answered[i]` keeps it from passing as a second one.
    for (std::size_t i = 0; i < idle.size(); ++i)
        if (idle[i]->readAnswer(within(deadline)) == 200 && answered[i]) ++f.secondAnswered;
    return f;
}

// ---- keep-alive crowd -----------------------------------------------------------------------------------

struct CrowdFigures {
    int requests = 0, answered = 0;
    double p99Ms = 0, worstMs = 0;
};

CrowdFigures keepAliveCrowd(int port) {
    // One list per client, sized before the threads start, so each thread appends to its own list
    // without a lock.
    std::vector<std::vector<double>> latencies(kCrowdClients);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto deadline = start + kCrowdDeadline;
    std::atomic<int> requests{0};
    for (int t = 0; t < kCrowdClients; ++t)
        threads.emplace_back([&, t] {
            Connection c(port);
            while (Clock::now() < start + kCrowdPhase) {
                // Counted before sending, so a failed send also leaves a request without an
                // answer. A client stops at its first failure, which makes `requests` minus
                // `answered` the number of clients that gave up.
                ++requests;
                auto begin = Clock::now();
                if (!c.send(kHello)) break;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (c.readAnswer(std::max(left, std::chrono::milliseconds(1))) != 200) break;
                latencies[t].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                // The pause begins after the answer, so a client's rate falls as latency grows: at
                // 5 ms an answer it asks about every 25 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    for (auto& th : threads) th.join();
    CrowdFigures f;
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    f.requests = requests;
    f.answered = static_cast<int>(all.size());
    if (!all.empty()) {
        // Index into the sorted list: 200 latencies give 198, the second largest, while 50 give
        // 49, which is the largest itself.
        f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        f.worstMs = all.back();
    }
    // A client never answered waited the whole phase.
    if (f.answered < f.requests)
        f.worstMs = std::chrono::duration<double, std::milli>(kCrowdDeadline).count();
    return f;
}

// ---- header flood ---------------------------------------------------------------------------------------

struct FloodFigures {
    double beforeMb = 0, peakMb = 0, afterMb = 0;
    int refused = 0;
    Probes probes;
};

FloodFigures headerFlood(int port, pid_t pid) {
    FloodFigures f;
    f.beforeMb = residentMb(pid);
    std::atomic<bool> flooding{true};
    std::atomic<int> refused{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < kFloodClients; ++i)
        flooders.emplace_back([&] {
            Connection c(port);
            c.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            std::string chunk;
            // Each header is 8 bytes, so a chunk is 64 KiB. Reaching a million headers takes 123
            // chunks, nearly 8 MiB per client and about 123 MiB for all 16, well above the 64 MB
            // goal if the server kept it all.
            for (int h = 0; h < 8192; ++h) chunk += "X-F: 1\r\n";
            bool open = true;
            for (std::size_t sent = 0; sent < kFloodHeaders && open; sent += 8192) open = c.send(chunk);
            if (open) c.send("\r\n");
            // Read even after a failed send, since the server may have answered before it stopped
            // reading.
            int status = c.readAnswer(std::chrono::seconds(20));
            // A refusal has to arrive as a status; a connection cut without one is not counted.
            if (status == 431 || status == 400) ++refused;
        });
    std::thread watch([&] {
        while (flooding) {
            // Sampled about every 20 ms, so a shorter spike can be missed. Until the join this
            // thread alone touches `peakMb`, while the main thread fills `probes`.
            f.peakMb = std::max(f.peakMb, residentMb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int i = 0; i < 5; ++i) f.probes.add(probe(port));
    for (auto& t : flooders) t.join();
    // Lowered after the flooders are joined, so sampling spans the whole flood.
    flooding = false;
    watch.join();
    // Gives the server a second to release memory before the closing figure, which is printed but
    // is not part of the goal.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    f.afterMb = residentMb(pid);
    f.refused = refused;
    return f;
}

}  // namespace

// ---- report ---------------------------------------------------------------------------------------------

int runHoldFigures(int port, pid_t serverPid) {
    // The idle phase holds a thousand sockets on this side too.
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without extra rights. If the limit
    // stays too low, the shortfall shows as fewer connections opened.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::printf("HTTP side under clients that hold on (server on port %d, pid %d)\n", port, serverPid);
    // Flushed here and after the later phases so that finished results appear while the next phase
    // runs, even when output goes to a pipe.
    std::fflush(stdout);
    const Probes slow = slowClients(port);
    std::printf(
        "  %d slow clients (a byte a second), %lld s: /hello answered %d of %d probes, worst %.1f ms\n",
        kSlowClients, static_cast<long long>(kSlowPhase.count()), slow.answered, slow.sent, slow.worstMs);
    std::fflush(stdout);
    const IdleFigures idle = idleKeepAlive(port, serverPid);
    std::printf(
        "  %d idle keep-alive connections: %d opened, %d answered at once, %d answered again; "
        "/hello beside them %d of %d, worst %.1f ms; server +%.1f MB, %d threads\n",
        kIdleConnections, idle.opened, idle.firstAnswered, idle.secondAnswered, idle.probes.answered,
        idle.probes.sent, idle.probes.worstMs, idle.addedMb, idle.threads);
    std::fflush(stdout);
    const CrowdFigures crowd = keepAliveCrowd(port);
    std::printf(
        "  %d keep-alive clients, a request every 20 ms each for %lld s: %d of %d answered, p99 %.1f ms, "
        "worst %.1f ms\n",
        kCrowdClients, static_cast<long long>(kCrowdPhase.count()), crowd.answered, crowd.requests,
        crowd.p99Ms, crowd.worstMs);
    std::fflush(stdout);
    const FloodFigures flood = headerFlood(port, serverPid);
    std::printf(
        "  %d clients sending up to %zu headers each: %d refused; server memory %.0f MB before, %.0f MB "
        "peak, %.0f MB after; /hello %d of %d\n",
        kFloodClients, kFloodHeaders, flood.refused, flood.beforeMb, flood.peakMb, flood.afterMb,
        flood.probes.answered, flood.probes.sent);

    const bool slowMet = slow.answered == slow.sent && slow.worstMs < 1000;
    // Compared with the constant, not with `opened`: if 998 connections open and all answer twice,
    // the goal is still missed.
    const bool idleMet = idle.secondAnswered == kIdleConnections && idle.probes.answered == idle.probes.sent;
    const bool crowdMet = crowd.answered == crowd.requests && crowd.worstMs < 1000;
    // Judged on growth, not on the total: 40 MB before and 90 MB at the peak is 50 MB added, which
    // passes.
    const bool floodMet = flood.refused == kFloodClients && flood.peakMb - flood.beforeMb < 64 &&
                          flood.probes.answered == flood.probes.sent;
    std::printf(
        "goals: /hello answers every probe within 1 s beside the slow clients %s; all %d idle "
        "connections stay usable %s; the 100 clients' worst latency < 1 s %s; a header flood adds < "
        "64 MB %s\n",
        slowMet ? "met" : "MISSED", kIdleConnections, idleMet ? "met" : "MISSED", crowdMet ? "met" : "MISSED",
        floodMet ? "met" : "MISSED");
    return slowMet && idleMet && crowdMet && floodMet ? 0 : 1;
}

}  // namespace kestrune::bench
