// Sections: request handle - URL rules - form encoding - workers - one transfer.
#include "platform/net/http_client.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/loopback.h"

namespace ks {

namespace detail {
// One request, shared by its handles, the client's lists, the worker running it and the closures
// posted to the main thread; the shared_ptr keeps it alive until the last of them lets go. The
// plain request fields are filled in before the job is queued and only read by the worker, so they
// need no lock.
struct HttpJob {
    enum class Kind { Post, Download, DownloadToFile } kind = Kind::Post;
    std::string url;
    std::string file;           // DownloadToFile: where the bytes go
    uint64_t maxFileBytes = 0;  // DownloadToFile: the most it may hold
    UrlParts parts;
    std::string body;
    HttpDone done;
    HttpProgress progress;

    std::atomic<bool> cancelled{false};
    std::atomic<bool> ready{false};  // written on the main thread only; atomic for reads from anywhere
    std::atomic<uint64_t> received{0}, total{0};
    // True while a progress call is posted but has not run yet, so a fast transfer has at most one
    // waiting.
    std::atomic<bool> progressPosted{false};
    HttpReply reply;  // written on the main thread before `ready`
    // The connection of the running transfer, so a shutdown can break it off instead of waiting for a
    // server that never answers (a worker only sees `cancelled` when data arrives).
    std::mutex connectionMutex;
    // Points at the Client on run()'s stack, so it is set only around send() and touched only
    // under connectionMutex.
    httplib::Client* connection = nullptr;

    // The flag must be set before the lock is taken. run() checks it under the same mutex before
    // publishing its connection, so either run() sees the flag and never sends, or this call sees
    // the connection and stops it.
    void breakOff() {
        cancelled = true;
        std::lock_guard lock(connectionMutex);
        if (connection) connection->stop();
    }
};
}  // namespace detail

using detail::HttpJob;

// ---- Request handle ----

bool HttpRequest::ready() const { return !job_ || job_->ready.load() || job_->cancelled.load(); }

// The static replies let a reference be returned even without a delivered one. The job's own reply
// is read only once `ready` is true, because the main thread fills it in just before setting that
// flag.
const HttpReply& HttpRequest::reply() const {
    static const HttpReply none{false, 0, {}, "no request"};
    static const HttpReply cancelledReply{false, 0, {}, "cancelled"};
    if (!job_) return none;
    if (job_->ready.load()) return job_->reply;
    return cancelledReply;
}

// Only raises the flag and returns without waiting. A queued job is dropped when a worker takes it
// out, a running one stops at its next callback from the HTTP library, and a reply already posted
// is discarded on the main thread.
void HttpRequest::cancel() {
    if (job_) job_->cancelled = true;
}
bool HttpRequest::cancelled() const { return job_ && job_->cancelled.load(); }
uint64_t HttpRequest::bytesReceived() const { return job_ ? job_->received.load() : 0; }
uint64_t HttpRequest::bytesTotal() const { return job_ ? job_->total.load() : 0; }
// 50 of 200 bytes gives 0.25; an unknown total gives 0 instead of a division by zero.
float HttpRequest::progress() const {
    uint64_t t = bytesTotal();
    return t ? std::min(1.0f, static_cast<float>(bytesReceived()) / static_cast<float>(t)) : 0.0f;
}

// ---- URL rules ----

std::string UrlParts::schemeHostPort() const {
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return scheme + "://" + h + ":" + std::to_string(port);
}

std::optional<UrlParts> HttpClient::parseUrl(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return std::nullopt;  // no header injection, no ambiguous spaces
    }
    size_t sep = url.find("://");
    if (sep == std::string::npos) return std::nullopt;
    UrlParts p;
    p.scheme = url.substr(0, sep);
    std::transform(p.scheme.begin(), p.scheme.end(), p.scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
    size_t hostStart = sep + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority =
        url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    std::string portText;
    // A bracketed IPv6 host is cut out first, because its own colons would be taken for the port
    // separator: "[::1]:8080" gives host "::1" and rest ":8080". Anything after the bracket other
    // than a port is refused.
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        p.host = authority.substr(1, close - 1);
        if (p.host.empty() || p.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            return std::nullopt;
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        size_t colon = authority.find(':');
        p.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
        if (p.host.empty()) return std::nullopt;
        for (unsigned char c : p.host) {
            if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
        }
    }
    if (!portText.empty()) {
        // At most five digits keeps std::stoi from overflowing or throwing; the range check then
        // refuses values such as 0 or 70000.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        p.port = std::stoi(portText);
        if (p.port < 1 || p.port > 65535) return std::nullopt;
    } else {
        p.port = p.scheme == "https" ? 443 : 80;
    }
    p.target = hostEnd == std::string::npos ? "/" : url.substr(hostEnd);
    // A query directly after the host gets its missing slash: "?x=1" becomes "/?x=1". Doing this
    // before the fragment is cut means "#top" ends as "/" and not as an empty target.
    if (p.target.empty() || p.target[0] != '/') p.target = "/" + p.target;
    if (size_t hash = p.target.find('#'); hash != std::string::npos) p.target.resize(hash);  // never sent
    return p;
}

// ---- Form encoding ----

namespace {
void appendEncoded(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for values above 0x7F.
    // Text is encoded byte by byte: "a b&c" becomes "a+b%26c", and a UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}
}  // namespace

std::string HttpClient::encodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        appendEncoded(out, name);
        out += '=';
        appendEncoded(out, value);
    }
    return out;
}

// ---- Workers ----

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {
    // With no worker allowed, submit() would queue jobs that nothing ever runs.
    settings_.workerThreads = std::max(1, settings_.workerThreads);
}

HttpSettings HttpClient::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// A lower thread count does not end workers that already run, and a higher one takes effect as
// later requests are submitted.
void HttpClient::setSettings(HttpSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
    settings_.workerThreads = std::max(1, settings_.workerThreads);
}

// The lock is released before joining, since workers need mutex_ to leave their wait or to take a
// finished job off running_. Breaking off the connections keeps the join from waiting out a read
// time-out.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& j : queue_) j->cancelled = true;
        // Requests in flight are abandoned: the game is leaving, and no reply could reach it any more.
        for (auto& j : running_) j->breakOff();
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpRequest HttpClient::postForm(const std::string& url, const FormFields& fields, HttpDone done) {
    auto job = std::make_shared<HttpJob>();
    job->kind = HttpJob::Kind::Post;
    job->url = url;
    job->body = encodeForm(fields);
    job->done = std::move(done);
    return submit(std::move(job));
}

HttpRequest HttpClient::download(const std::string& url, HttpDone done, HttpProgress progress) {
    auto job = std::make_shared<HttpJob>();
    job->kind = HttpJob::Kind::Download;
    job->url = url;
    job->done = std::move(done);
    job->progress = std::move(progress);
    return submit(std::move(job));
}

HttpRequest HttpClient::downloadToFile(const std::string& url, const std::string& file, uint64_t maxBytes,
                                       HttpDone done, HttpProgress progress) {
    auto job = std::make_shared<HttpJob>();
    job->kind = HttpJob::Kind::DownloadToFile;
    job->url = url;
    job->file = file;
    job->maxFileBytes = maxBytes;
    job->done = std::move(done);
    job->progress = std::move(progress);
    return submit(std::move(job));
}

namespace {
// Replies reach game code only on the main thread, between frames.
void deliver(const std::shared_ptr<HttpJob>& job, HttpReply reply) {
    if (!reply.ok) Log::warning("request " + job->url + " failed: " + reply.error);
    if (!reply.ok && job->kind == HttpJob::Kind::DownloadToFile) std::remove(job->file.c_str());
    // Engine::post, not exists() then get(): a reply finishing while the game shuts down must not race it.
    bool posted = Engine::post([job, reply = std::move(reply)]() mutable {
        // Checked on the main thread at the last moment, so a cancel made there after the transfer
        // finished still keeps the callback from running.
        if (job->cancelled.load()) return;
        job->reply = std::move(reply);
        job->ready = true;
        if (job->done) job->done(job->reply);
    });
    if (!posted) Log::warning("request " + job->url + " finished with no engine running; reply dropped");
}
}  // namespace

HttpRequest HttpClient::submit(std::shared_ptr<HttpJob> job) {
    std::optional<UrlParts> parts = parseUrl(job->url);
    std::string refusal;
    if (!parts)
        refusal = "not a valid http(s) address";
    else if (parts->scheme == "http" && !ks::isLoopbackHost(parts->host))
        refusal = "plain http is only allowed to this machine; use https";
    if (!refusal.empty()) {
        // A refused address takes the same path as a failed transfer, so callers get the reason
        // through the usual callback and handle, with status 0.
        deliver(job, HttpReply{false, 0, {}, refusal});
        return HttpRequest(job);
    }
    job->parts = *parts;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(job);
        // Threads are started on demand, up to the limit, when there are more unfinished jobs than
        // workers. With one idle worker and one new job, 1 < 1 + 0 is false and the worker is
        // reused; if it is busy, 1 < 1 + 1 starts a second.
        if (workers_.size() < static_cast<size_t>(settings_.workerThreads) &&
            workers_.size() < queue_.size() + running_.size())
            workers_.emplace_back([this] { workerLoop(); });
    }
    wake_.notify_one();
    return HttpRequest(job);
}

void HttpClient::workerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        // The condition is tested before sleeping, so a job queued before this thread began to
        // wait is not missed.
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<HttpJob> job = std::move(queue_.front());
        queue_.pop_front();
        if (job->cancelled) continue;
        // Listed before the lock is released, so the destructor finds the job in either queue_ or
        // running_. The transfer itself runs unlocked, which lets other threads submit and other
        // workers take jobs meanwhile.
        running_.push_back(job);
        lock.unlock();
        run(job);
        lock.lock();
        std::erase(running_, job);
    }
}

// ---- One transfer ----

void HttpClient::run(const std::shared_ptr<HttpJob>& self) {
    HttpJob& job = *self;
    // A copy, so a setSettings() during the transfer cannot change its limits halfway.
    const HttpSettings settings = this->settings();
    httplib::Client cli(job.parts.schemeHostPort());
    // Splits a time into whole seconds and microseconds: 2.5 becomes 2 and 500000. Zero or
    // negative settings are raised to one millisecond.
    auto seconds = [](double s, time_t& sec, time_t& usec) {
        s = std::max(0.001, s);
        sec = static_cast<time_t>(s);
        usec = static_cast<time_t>(std::lround((s - static_cast<double>(sec)) * 1e6));
    };
    time_t sec, usec;
    seconds(settings.connectTimeoutSeconds, sec, usec);
    cli.set_connection_timeout(sec, usec);
    seconds(settings.readTimeoutSeconds, sec, usec);
    cli.set_read_timeout(sec, usec);
    cli.set_write_timeout(sec, usec);
    // The redirect itself is then the reply, and its 3xx status counts as a failure below.
    cli.set_follow_location(false);  // a redirect could lead from https to plain http
    cli.set_keep_alive(false);
    cli.set_tcp_nodelay(true);  // a small form post must not wait for a delayed ACK between headers and body
    if (job.parts.scheme == "https") {
        cli.enable_server_certificate_verification(true);
        if (!settings.caFile.empty()) cli.set_ca_cert_path(settings.caFile);
    }

    httplib::Request req;
    req.method = job.kind == HttpJob::Kind::Post ? "POST" : "GET";
    req.path = job.parts.target;
    req.headers = {{"User-Agent", settings.userAgent}};
    if (job.kind == HttpJob::Kind::Post) {
        req.body = job.body;
        req.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    }
    std::string body;
    bool tooLarge = false;
    const bool toFile = job.kind == HttpJob::Kind::DownloadToFile;
    const uint64_t cap = toFile ? job.maxFileBytes : settings.maxReplyBytes;
    std::FILE* out = nullptr;
    uint64_t written = 0;
    bool writeFailed = false;
    // Closes the file on the early returns. It holds a reference to `out`, so setting that to null
    // after the explicit fclose prevents a second close.
    struct CloseFile {
        std::FILE*& f;
        ~CloseFile() {
            if (f) std::fclose(f);
        }
    } closeOut{out};
    if (toFile) {
        out = std::fopen(job.file.c_str(), "wb");
        if (!out) {
            deliver(self, HttpReply{false, 0, {}, "cannot write " + job.file});
            return;
        }
    }
    req.response_handler = [&](const httplib::Response& res) {
        if (res.has_header("Content-Length")) {
            uint64_t length = res.get_header_value<uint64_t>("Content-Length");
            job.total = length;
            // An announced length over the cap ends the transfer before any of the body is read.
            // Replies without the header are caught by the running count in the content receiver.
            if (length > cap) {
                tooLarge = true;
                return false;
            }
        }
        return !job.cancelled.load();
    };
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (job.cancelled.load()) return false;
        const uint64_t had = toFile ? written : body.size();
        // Tested before storing, so the cap is never exceeded: with a cap of 100 and 90 bytes
        // held, a chunk of 20 is refused whole.
        if (had + n > cap) {
            tooLarge = true;
            return false;
        }
        if (toFile) {
            if (std::fwrite(data, 1, n, out) != n) {
                writeFailed = true;
                return false;
            }
            written += n;
        } else {
            body.append(data, n);
        }
        job.received = had + n;
        // exchange returns the old value, so only the chunk that finds no call pending posts one.
        // The closure clears the flag first and then reads the newest counts, so chunks arriving
        // before it runs are reported together.
        if (job.progress && !job.progressPosted.exchange(true)) {
            bool posted = Engine::post([self] {
                self->progressPosted = false;
                if (!self->cancelled.load() && !self->ready.load())
                    self->progress(self->received.load(), self->total.load());
            });
            if (!posted) job.progressPosted = false;
        }
        return true;
    };
    req.progress = [&](uint64_t, uint64_t) { return !job.cancelled.load(); };

    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    {
        std::lock_guard lock(job.connectionMutex);
        if (job.cancelled.load()) {
            if (toFile) std::remove(job.file.c_str());
            return;
        }
        job.connection = &cli;
    }
    bool sent = cli.send(req, res, err);
    {
        std::lock_guard lock(job.connectionMutex);
        job.connection = nullptr;
    }
    if (toFile) {
        // fclose writes out what is still buffered, so a full disk may show only here; its result
        // has to count as a write failure.
        writeFailed |= std::fclose(out) != 0;
        out = nullptr;
    }
    if (job.cancelled.load()) {
        if (toFile) std::remove(job.file.c_str());
        return;
    }

    HttpReply reply;
    // The order matters: a callback that returned false also makes send() fail, so the specific
    // causes are tested before the general one.
    if (writeFailed) {
        reply.error = "cannot write " + job.file;
    } else if (tooLarge) {
        reply.error = "reply larger than " + std::to_string(cap) + " bytes";
    } else if (!sent) {
        reply.error = "request failed: " + httplib::to_string(err);
        if (err == httplib::Error::SSLServerVerification) {
            reply.error += " (certificate not trusted, verify code " +
                           std::to_string(cli.get_openssl_verify_result()) + ")";
        }
    } else {
        reply.status = res.status;
        reply.body = std::move(body);
        // Error statuses keep their body, so callers can read what the server said about the
        // failure.
        reply.ok = res.status >= 200 && res.status < 300;
        if (!reply.ok) reply.error = "HTTP " + std::to_string(res.status);
    }
    deliver(self, std::move(reply));
}

}  // namespace ks
