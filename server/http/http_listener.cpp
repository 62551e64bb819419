// Sections: open-file limit · request ids and paths · one connection · accepting · start and stop.
#include "server/http/http_listener.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kestrune::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// The first read of a request: a whole request line and the game's few headers fit, so one read usually
// brings the whole request.
constexpr std::size_t kFirstReadBytes = 2048;
// After a refusal the server stops sending but keeps reading (and dropping) what the client still sends
// for a moment, so closing does not reset the connection before the client has read the refusal.
constexpr auto kLingerAfterClose = std::chrono::seconds(2);
constexpr auto kLingerWhenStopping = std::chrono::milliseconds(200);
// A 408 is written to a client that has already used up its time: it gets a short while to read it.
constexpr auto kTimeoutAnswerWrite = std::chrono::seconds(2);
// Threads per event loop. Threads sharing a loop contend for it: on 15 cores, 32 keep-alive clients got
// 124,000 /hello and 22,000 syncs a second from loops of one thread, 72,000 and 21,000 from loops of two
// and 40,000 and 13,000 from loops of four; handing each route to a separate pool of threads cost more
// still (11,000 and 5,600). A route waiting on the database holds up only the other connections of its
// own loop, and each new connection goes to the loop with the fewest.
constexpr int kThreadsPerLoop = 1;
// With one thread per loop a connection's handlers never run at once, so they need no strand.
static_assert(kThreadsPerLoop == 1, "connections need strands once loops share threads");
// After accept fails for want of file descriptors, wait this long before trying again instead of spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(50);

// ---- request ids and paths ----------------------------------------------------------------------------

// A load balancer's id is kept when it is a plain token, so its log and ours name the request alike.
bool isRequestIdToken(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Routes match the decoded path, so "/bundle/scene/..%2Fx" is judged as the "../x" it stands for.
std::string decodedPath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            int hi = hexDigit(target[i + 1]), lo = hexDigit(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(target[i]);
    }
    return out;
}

bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// ---- open-file limit ------------------------------------------------------------------------------------

std::string raiseOpenFileLimit() {
    static std::once_flag once;
    std::string said;
    std::call_once(once, [&] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            said = "cannot read the open-file limit";
            return;
        }
        const rlim_t before = limit.rlim_cur;
        rlim_t want = limit.rlim_max;
        if (want == RLIM_INFINITY) {
            // An unlimited hard limit still stops at the kernel's per-process ceiling.
            want = 1048576;
            std::ifstream nrOpen("/proc/sys/fs/nr_open");
            unsigned long long ceiling = 0;
            if (nrOpen >> ceiling && ceiling > 0) want = static_cast<rlim_t>(ceiling);
        }
        if (want > before) {
            limit.rlim_cur = want;
            if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
                said = "open-file limit raised from " + std::to_string(before) + " to " +
                       std::to_string(want) + " (connections the server can hold at once)";
                return;
            }
        }
        said = "open-file limit is " + std::to_string(before) + ", the most this system allows";
    });
    return said;
}

// ---- one connection -------------------------------------------------------------------------------------

struct HttpListener::Impl {
    HttpLimits limits;
    HttpHandlers handlers;
    int threadCount;

    // Sessions remove themselves from here when they end, possibly while the event loops below are being
    // destroyed, so these are declared (and live) before them.
    struct SessionBase;
    std::mutex sessionsMutex;
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::condition_variable sessionsEnded;

    std::vector<std::unique_ptr<net::io_context>> loops;
    std::unique_ptr<std::atomic<int>[]> loopConnections;  // open connections per loop
    std::optional<ssl::context> tlsContext;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptRetry;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<bool> acceptFailureSaid{false};
    bool started = false, stopped = false;
    int boundPort = 0;

    std::string idPrefix;
    std::atomic<std::uint64_t> nextId{0};

    Impl(HttpLimits l, HttpHandlers h, int t)
        : limits(l), handlers(std::move(h)), threadCount(std::max(1, t)) {
        const int loopCount = (threadCount + kThreadsPerLoop - 1) / kThreadsPerLoop;
        for (int i = 0; i < loopCount; ++i)
            loops.push_back(std::make_unique<net::io_context>(std::min(kThreadsPerLoop, threadCount)));
        loopConnections = std::make_unique<std::atomic<int>[]>(loops.size());
        std::random_device random;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(random()));
        idPrefix = buffer;  // ids of several server processes behind one balancer stay apart
    }

    std::string newRequestId() { return idPrefix + "-" + std::to_string(++nextId); }

    void notice(const std::string& line) {
        if (handlers.notice) handlers.notice(line);
    }

    std::size_t quietestLoop() const {
        std::size_t best = 0;
        for (std::size_t i = 1; i < loops.size(); ++i)
            if (loopConnections[i].load(std::memory_order_relaxed) <
                loopConnections[best].load(std::memory_order_relaxed))
                best = i;
        return best;
    }

    struct SessionBase : std::enable_shared_from_this<SessionBase> {
        SessionBase(Impl& owner, std::size_t loop) : owner(owner), loop(loop) {
            ++owner.loopConnections[loop];
        }
        virtual ~SessionBase() {
            --owner.loopConnections[loop];
            std::lock_guard lock(owner.sessionsMutex);
            owner.sessions.erase(this);
            if (owner.sessions.empty()) owner.sessionsEnded.notify_all();
        }
        virtual void begin() = 0;
        virtual void closeIfIdle() = 0;
        virtual void closeNow() = 0;
        Impl& owner;
        std::size_t loop;
    };

    template <class Stream>
    class Session;

    void accept();
    template <class Stream, class... Args>
    void startSession(Args&&... args);
};

template <class Stream>
class HttpListener::Impl::Session : public HttpListener::Impl::SessionBase {
  public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... StreamArgs>
    Session(Impl& owner, std::size_t loop, std::string remote, StreamArgs&&... args)
        : SessionBase(owner, loop),
          stream_(std::forward<StreamArgs>(args)...),
          deadline_(stream_.get_executor()),
          remote_(std::move(remote)) {}

    void begin() override {
        net::dispatch(stream_.get_executor(), [self = shared()] { self->open(); });
    }

    void closeIfIdle() override {
        net::post(stream_.get_executor(), [self = shared()] {
            if (self->state_ == State::Idle) self->tcp().cancel();
        });
    }

    void closeNow() override {
        net::post(stream_.get_executor(), [self = shared()] { self->tcp().close(); });
    }

  private:
    enum class State { Idle, Reading, Answering, Closing };

    std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }
    beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

    void open() {
        if constexpr (kTls) {
            state_ = State::Reading;
            tcp().expires_after(owner.limits.requestDeadline);
            stream_.async_handshake(ssl::stream_base::server, [self = shared()](beast::error_code ec) {
                if (ec) return self->tcp().close();
                self->waitForRequest();
            });
        } else {
            waitForRequest();
        }
    }

    // Between requests a connection holds no thread and, once its buffer is given back, next to no memory.
    void waitForRequest() {
        if (owner.stopping) return shutDown();
        state_ = State::Idle;
        parser_.reset();
        if (buffer_.size() > 0) return readHeader();  // the next pipelined request is already here
        buffer_.shrink_to_fit();
        tcp().expires_after(owner.limits.idleTimeout);
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared()](beast::error_code ec, std::size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) return self->tcp().close();
                                    self->readHeader();
                                });
    }

    void readHeader() {
        state_ = State::Reading;
        request_ = HttpRequest{};
        request_.remoteAddress = remote_;
        request_.started = std::chrono::steady_clock::now();
        request_.requestId = owner.newRequestId();
        // One deadline for the header and the body together: a client that trickles either is cut off.
        // It is a timer of its own rather than the stream's time-out, which would close the socket before
        // the 408 could be written.
        tcp().expires_never();
        timedOut_ = false;
        deadline_.expires_after(owner.limits.requestDeadline);
        deadline_.async_wait([self = shared()](beast::error_code ec) {
            if (ec || self->state_ != State::Reading) return;
            self->timedOut_ = true;
            self->tcp().cancel();
        });
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(owner.limits.maxHeaderBytes));
        parser_->body_limit(owner.limits.maxBodyBytes);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return readFailed(ec);
        const auto& message = parser_->get();
        request_.method = std::string(message.method_string());
        request_.target = std::string(message.target());
        request_.path = decodedPath(request_.target);
        std::size_t count = 0;
        for (const auto& field : message) {
            if (++count > owner.limits.maxHeaderCount) return refuse(431, "too many headers");
            request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        if (const std::string* id = request_.header("X-Request-Id"); id && isRequestIdToken(*id))
            request_.requestId = *id;

        // Framing a proxy in front could read differently is refused before the body is touched: with two
        // readings of where a request ends, a second request could hide inside the first.
        const std::size_t lengths = request_.headerCount("Content-Length");
        if (request_.headerCount("Transfer-Encoding") > 0) {
            if (lengths > 0) return refuse(400, "both Content-Length and Transfer-Encoding");
            return refuse(411, "send the body with a Content-Length");
        }
        if (lengths > 1) return refuse(400, "more than one Content-Length");
        if (lengths == 1 && !allDigits(*request_.header("Content-Length")))
            return refuse(400, "Content-Length is not a plain number");

        if (parser_->is_done()) return answer();
        if (const std::string* expect = request_.header("Expect")) {
            if (equalsIgnoringCase(*expect, "100-continue")) {
                auto interim =
                    std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
                http::async_write(stream_, *interim,
                                  [self = shared(), interim](beast::error_code e, std::size_t) {
                                      if (e) return self->tcp().close();
                                      self->readBody();
                                  });
                return;
            }
            return refuse(417, "only 100-continue is expected");
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_, [self = shared()](beast::error_code ec, std::size_t) {
            if (ec) return self->readFailed(ec);
            self->answer();
        });
    }

    void readFailed(beast::error_code ec) {
        deadline_.cancel();
        if (timedOut_ && !owner.stopping) return refuse(408, "the request took too long to arrive");
        if (ec == http::error::header_limit) return refuse(431, "headers too large");
        if (ec == http::error::body_limit) return refuse(413, "body too large");
        // The client went away (or the server is stopping): nobody to answer.
        if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset ||
            ec.category() == net::error::get_ssl_category() || ec == net::ssl::error::stream_truncated)
            return tcp().close();
        if (ec == http::error::bad_transfer_encoding)
            return refuse(400, "both Content-Length and Transfer-Encoding");
        if (ec == http::error::multiple_content_length) return refuse(400, "more than one Content-Length");
        if (ec == http::error::bad_content_length) return refuse(400, "Content-Length is not a plain number");
        refuse(400, "malformed request: " + ec.message());
    }

    void answer() {
        deadline_.cancel();
        state_ = State::Answering;
        request_.body = std::move(parser_->get().body());
        HttpResponse out;
        try {
            owner.handlers.answer(request_, out);
        } catch (const std::exception&) {
            out = HttpResponse{};
            owner.handlers.refuse(request_, 500, "internal error", out);
        }
        write(std::move(out), parser_->get().keep_alive() && !owner.stopping, owner.limits.requestDeadline);
    }

    // The transport's own refusals end the connection: what follows in its stream cannot be trusted to
    // start where this request was cut off.
    void refuse(int status, const std::string& reason) {
        deadline_.cancel();
        state_ = State::Answering;
        HttpResponse out;
        owner.handlers.refuse(request_, status, reason, out);
        write(std::move(out), false,
              status == 408 ? std::chrono::milliseconds(kTimeoutAnswerWrite) : owner.limits.requestDeadline);
    }

    void write(HttpResponse out, bool keepAlive, std::chrono::milliseconds deadline) {
        answer_ = std::move(out);
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(answer_.status));
        response_.set(http::field::content_type, answer_.contentType);
        for (const auto& [name, value] : answer_.headers) response_.insert(name, value);
        if (!request_.requestId.empty()) response_.set("X-Request-Id", request_.requestId);
        response_.keep_alive(keepAlive);
        if (request_.method == "HEAD") {
            response_.content_length(answer_.body.size());
        } else {
            response_.body() = std::move(answer_.body);
            response_.prepare_payload();
        }
        keepAlive_ = keepAlive;
        tcp().expires_after(deadline);
        http::async_write(stream_, response_,
                          [self = shared()](beast::error_code ec, std::size_t) { self->onWritten(ec); });
    }

    void onWritten(beast::error_code ec) {
        if (request_.method != "HEAD") answer_.body = std::move(response_.body());
        response_ = {};
        if (owner.handlers.answered) owner.handlers.answered(request_, answer_);
        answer_ = HttpResponse{};
        if (ec) return tcp().close();
        if (!keepAlive_) return shutDown();
        waitForRequest();
    }

    void shutDown() {
        state_ = State::Closing;
        // A stopping server does not wait long on clients that keep their end open.
        tcp().expires_after(owner.stopping ? kLingerWhenStopping : kLingerAfterClose);
        if constexpr (kTls) {
            stream_.async_shutdown([self = shared()](beast::error_code) { self->tcp().close(); });
        } else {
            beast::error_code ignored;
            tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(4096), [self = shared()](beast::error_code ec, std::size_t) {
            if (ec) return self->tcp().close();
            self->drain();
        });
    }

    Stream stream_;
    net::steady_timer deadline_;
    bool timedOut_ = false;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    HttpRequest request_;
    HttpResponse answer_;
    bool keepAlive_ = false;
    State state_ = State::Idle;
};

// ---- accepting ------------------------------------------------------------------------------------------

template <class Stream, class... Args>
void HttpListener::Impl::startSession(Args&&... args) {
    auto session = std::make_shared<Session<Stream>>(*this, std::forward<Args>(args)...);
    {
        std::lock_guard lock(sessionsMutex);
        sessions.emplace(session.get(), session);
    }
    session->begin();
}

void HttpListener::Impl::accept() {
    const std::size_t loop = quietestLoop();
    acceptor->async_accept(
        loops[loop]->get_executor(), [this, loop](beast::error_code ec, tcp::socket socket) {
            if (stopping || ec == net::error::operation_aborted) return;
            if (ec) {
                // Out of file descriptors (or kernel memory): the connection waits in the backlog and
                // accepting resumes shortly, once finished connections have given theirs back.
                if (!acceptFailureSaid.exchange(true))
                    notice("cannot accept connections: " + ec.message() +
                           " (retrying; the open-file limit may be "
                           "too low for this many players)");
                acceptRetry->expires_after(kAcceptBackoff);
                acceptRetry->async_wait([this](beast::error_code e) {
                    if (!e && !stopping) accept();
                });
                return;
            }
            acceptFailureSaid = false;
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto peer = socket.remote_endpoint(ignored);
            std::string remote = ignored ? std::string() : peer.address().to_string();
            if (remote.rfind("::ffff:", 0) == 0) remote.erase(0, 7);  // an IPv4 client of a dual-stack socket
            if (tlsContext)
                startSession<beast::ssl_stream<beast::tcp_stream>>(loop, std::move(remote), std::move(socket),
                                                                   *tlsContext);
            else
                startSession<beast::tcp_stream>(loop, std::move(remote), std::move(socket));
            accept();
        });
}

// ---- start and stop -------------------------------------------------------------------------------------

HttpListener::HttpListener(HttpLimits limits, HttpHandlers handlers, int threads)
    : impl_(std::make_unique<Impl>(limits, std::move(handlers), threads)) {}

HttpListener::~HttpListener() { stop(std::chrono::milliseconds(0)); }

void HttpListener::start(const std::string& host, int port, const std::string& tlsCert,
                         const std::string& tlsKey) {
    Impl& s = *impl_;
    if (s.started) throw HttpListenError("the listener starts once");
    if (std::string said = raiseOpenFileLimit(); !said.empty()) s.notice(said);

    if (!tlsCert.empty() || !tlsKey.empty()) {
        s.tlsContext.emplace(ssl::context::tls_server);
        beast::error_code ec;
        s.tlsContext->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                                      ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                                  ec);
        s.tlsContext->use_certificate_chain_file(tlsCert, ec);
        if (!ec) s.tlsContext->use_private_key_file(tlsKey, ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(s.tlsContext->native_handle()) != 1)
            throw HttpListenError("cannot load the TLS certificate " + tlsCert + " or key " + tlsKey);
    }

    beast::error_code ec;
    tcp::resolver resolver(*s.loops.front());
    auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || endpoints.empty())
        throw HttpListenError("cannot listen on " + host + ": not an address of this machine");
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    s.acceptor.emplace(net::make_strand(*s.loops.front()));
    s.acceptor->open(endpoint.protocol(), ec);
    if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(1024, ec);
    if (ec)
        throw HttpListenError("cannot listen on " + host + ":" + std::to_string(port) + " (" + ec.message() +
                              ")");
    s.boundPort = s.acceptor->local_endpoint().port();
    s.acceptRetry.emplace(s.acceptor->get_executor());

    s.started = true;
    for (auto& loop : s.loops) s.work.emplace_back(loop->get_executor());
    net::dispatch(s.acceptor->get_executor(), [&s] { s.accept(); });
    for (int i = 0; i < s.threadCount; ++i)
        s.threads.emplace_back([&s, &loop = *s.loops[static_cast<std::size_t>(i) % s.loops.size()]] {
            for (;;) {
                try {
                    loop.run();
                    return;
                } catch (const std::exception& e) {
                    s.notice(std::string("request thread: ") + e.what());  // and it carries on
                }
            }
        });
}

int HttpListener::port() const { return impl_->boundPort; }

bool HttpListener::running() const { return impl_->started && !impl_->stopped; }

std::size_t HttpListener::openConnections() const {
    std::lock_guard lock(impl_->sessionsMutex);
    return impl_->sessions.size();
}

void HttpListener::stop(std::chrono::milliseconds grace) {
    Impl& s = *impl_;
    if (!s.started || s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    net::post(s.acceptor->get_executor(), [&s] {
        beast::error_code ignored;
        s.acceptor->close(ignored);
        s.acceptRetry->cancel();
    });

    auto everySession = [&s](auto&& act) {
        std::vector<std::shared_ptr<Impl::SessionBase>> live;
        {
            std::lock_guard lock(s.sessionsMutex);
            for (auto& [raw, weak] : s.sessions)
                if (auto session = weak.lock()) live.push_back(std::move(session));
        }
        for (auto& session : live) act(*session);
    };
    // Idle connections close now; the others close once the request they are on is answered.
    everySession([](Impl::SessionBase& session) { session.closeIfIdle(); });
    {
        std::unique_lock lock(s.sessionsMutex);
        s.sessionsEnded.wait_for(lock, grace, [&s] { return s.sessions.empty(); });
    }
    everySession([](Impl::SessionBase& session) { session.closeNow(); });
    {
        std::unique_lock lock(s.sessionsMutex);
        s.sessionsEnded.wait_for(lock, std::chrono::seconds(1), [&s] { return s.sessions.empty(); });
    }
    s.work.clear();
    for (auto& loop : s.loops) loop->stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
}

}  // namespace kestrune::server
