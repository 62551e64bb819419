#pragma once
// Web requests of the game: form posts (ordered name=value fields, names may repeat) and plain downloads.
// Each runs on a worker thread; its reply is delivered on the main thread between frames
// (Engine::postToMainThread) to the callback, and the request handle can be awaited in a routine:
//   HttpRequest r = http.postForm(url, {{"uid", id}, {"car", "1"}, {"car", "4"}});
//   co_await r;                     // resumes once the reply was delivered
//   if (r.reply().ok) parse(r.reply().body);
// Only https leaves the machine, with the server's certificate verified; plain http is allowed for loopback
// addresses (the embedded server). A cancelled request never calls its callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks {

struct HttpReply {
    bool ok = false;    // a reply with status 2xx arrived whole
    int status = 0;     // 0 when no reply arrived
    std::string body;   // the reply (also kept for error statuses)
    std::string error;  // why it failed; empty when ok
};

using FormFields = std::vector<std::pair<std::string, std::string>>;
using HttpDone = std::function<void(const HttpReply&)>;
using HttpProgress = std::function<void(uint64_t received, uint64_t total)>;  // total 0 when unknown

struct HttpSettings {
    double connectTimeoutSeconds = 10;
    double readTimeoutSeconds = 30;    // longest silence while waiting for or reading a reply
    size_t maxReplyBytes = 64u << 20;  // replies beyond this fail (level bundles are the largest)
    std::string caFile;                // PEM bundle to trust instead of the system's certificates
    int workerThreads = 2;
    std::string userAgent = "Kestrune/0.1";
};

namespace detail {
struct HttpJob;
}

/// A request in flight or finished. Copies share the request.
class HttpRequest {
  public:
    HttpRequest() = default;
    explicit HttpRequest(std::shared_ptr<detail::HttpJob> job) : job_(std::move(job)) {}

    /// True once the reply was delivered on the main thread, or the request was cancelled (or never made).
    bool ready() const;
    /// The delivered reply; error "cancelled" after cancel().
    const HttpReply& reply() const;
    /// The callback will not run; the transfer stops at its next chunk.
    void cancel();
    bool cancelled() const;
    uint64_t bytesReceived() const;
    uint64_t bytesTotal() const;  // 0 when the server did not say
    /// received / total in [0, 1]; 0 while the total is unknown.
    float progress() const;

  private:
    std::shared_ptr<detail::HttpJob> job_;
};

struct UrlParts {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // without brackets for IPv6
    int port = 0;
    std::string target;  // path and query, "/" when empty
    std::string schemeHostPort() const;
};

class HttpClient {
  public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();  // cancels every request and waits for the workers
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The client the game's services share.
    static HttpClient& shared();

    HttpRequest postForm(const std::string& url, const FormFields& fields, HttpDone done = {});
    HttpRequest download(const std::string& url, HttpDone done = {}, HttpProgress progress = {});
    /// A download written straight into `file` (created or truncated; the reply's body stays empty).
    /// More than `maxBytes` fails at once, announced or not. Whenever the request does not succeed (an
    /// error status, a broken transfer, too many bytes, a cancel) the file is deleted before the callback
    /// runs, so a failure never leaves part of a download behind.
    HttpRequest downloadToFile(const std::string& url, const std::string& file, uint64_t maxBytes,
                               HttpDone done = {}, HttpProgress progress = {});

    HttpSettings settings() const;
    /// Applies to requests started from now on (time-outs, caps, the trusted CA file from the settings).
    void setSettings(HttpSettings settings);

    /// application/x-www-form-urlencoded: fields in the given order, space as '+', everything but
    /// letters, digits and "*-._" as %XX.
    static std::string encodeForm(const FormFields& fields);
    /// Splits an absolute http(s) URL; nullopt for anything else (user info, spaces, control characters,
    /// bad ports).
    static std::optional<UrlParts> parseUrl(const std::string& url);

  private:
    HttpRequest submit(std::shared_ptr<detail::HttpJob> job);
    void workerLoop();
    void run(const std::shared_ptr<detail::HttpJob>& job);

    HttpSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<detail::HttpJob>> queue_;
    std::vector<std::shared_ptr<detail::HttpJob>> running_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

}  // namespace ks
