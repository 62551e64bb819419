#include "multiplayer/picture_fetch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"
#include "platform/render/image_decoder.h"

namespace ks {

namespace {
// Pictures have a client of their own, so their caps and time-outs never touch the game's requests and a
// slow picture host never holds a worker the game server's requests need.
HttpClient& pictureClient() {
    static HttpClient client;
    return client;
}
}  // namespace

// Shared by the fetch, its HTTP callback and its thread, so whichever ends last frees it.
struct PictureFetch::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<HttpReply> reply;  // set on the main thread when the transfer ends
    bool cancelled = false;
    bool finished = false;  // done has run, or never will
    Done done;
    HttpRequest request;
    std::thread worker;

    // On the main thread: the one call of done.
    void finish(TexturePtr picture, const std::string& why) {
        Done d;
        {
            std::lock_guard lock(mutex);
            if (cancelled || finished) return;
            finished = true;
            d = std::move(done);
        }
        if (!picture) Log::warning("multiplayer: no opponent picture: " + why);
        if (d) d(std::move(picture), why);
    }
};

PictureFetch::PictureFetch(const std::string& url, Done done, Limits limits)
    : state_(std::make_shared<State>()) {
    state_->done = std::move(done);
    const std::optional<UrlParts> parts = HttpClient::parseUrl(url);
    if (!parts) {
        // Failures are answered on the main thread between frames, like every other outcome.
        std::weak_ptr<State> weak = state_;
        Engine::post([weak] {
            if (auto s = weak.lock()) s->finish(nullptr, "not an http(s) address");
        });
        return;
    }
    HttpClient& client = pictureClient();
    HttpSettings settings = client.settings();
    settings.maxReplyBytes = limits.maxBytes;
    settings.connectTimeoutSeconds = limits.timeoutSeconds;
    settings.readTimeoutSeconds = limits.timeoutSeconds;
    settings.workerThreads = 2;
    client.setSettings(settings);

    std::weak_ptr<State> weak = state_;
    state_->request = client.download(url, [weak](const HttpReply& reply) {
        auto s = weak.lock();
        if (!s) return;
        std::lock_guard lock(s->mutex);
        s->reply = reply;
        s->wake.notify_all();
    });

    // The thread waits for the reply (or the time-out), decodes it and hands the picture to the main thread.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.timeoutSeconds);
    state_->worker = std::thread([s = state_.get(), weak, deadline, side = limits.side] {
        std::unique_lock lock(s->mutex);
        const bool ended = s->wake.wait_until(lock, deadline, [&] { return s->cancelled || s->reply; });
        if (s->cancelled) return;
        if (!ended) {
            lock.unlock();
            s->request.cancel();
            Engine::post([weak] {
                if (auto st = weak.lock()) st->finish(nullptr, "timed out");
            });
            return;
        }
        const HttpReply reply = *s->reply;
        lock.unlock();
        std::string why;
        std::optional<DecodedPicture> picture;
        if (!reply.ok)
            why = reply.error.empty() ? "status " + std::to_string(reply.status) : reply.error;
        else
            picture = ImageDecoder::decodeSquare(std::vector<uint8_t>(reply.body.begin(), reply.body.end()),
                                                 side, why);
        Engine::post([weak, picture = std::move(picture), why]() mutable {
            auto st = weak.lock();
            if (!st) return;
            TexturePtr texture;
            if (picture) {
                texture = std::make_shared<Texture>(picture->width, picture->height);
                texture->pixels = std::move(picture->rgba);
                texture->markChanged();
            }
            st->finish(std::move(texture), why);
        });
    });
}

PictureFetch::~PictureFetch() {
    cancel();
    if (state_->worker.joinable()) state_->worker.join();
}

void PictureFetch::cancel() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        state_->done = nullptr;
        state_->wake.notify_all();
    }
    state_->request.cancel();
}

bool PictureFetch::finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished || state_->cancelled;
}

}  // namespace ks
