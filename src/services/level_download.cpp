#include "services/level_download.h"

#include <algorithm>

#include "data/bundle_cache.h"
#include "platform/engine/log.h"
#include "platform/l10n/localization.h"

namespace ks {

LevelDownload::LevelDownload(std::string levelId, std::string url,
                             std::function<void(const std::string&)> finished)
    : levelId_(std::move(levelId)), finished_(std::move(finished)) {
    const LevelManifest::Entry* entry = BundleCache::streamed(levelId_);
    if (!entry) {
        done_ = true;
        error_ = tr("bundleunknown");
        return;
    }
    expectedBytes_ = entry->size;
    temporary_ = BundleCache::temporaryFile(levelId_);
    Log::info("downloading level " + levelId_ + " from " + url);
    // The cap is the manifest's size: a server sending more is refused as soon as the extra byte arrives.
    request_ = HttpClient::shared().downloadToFile(url, temporary_.string(), expectedBytes_,
                                                   [this](const HttpReply& reply) { end(reply); });
}

LevelDownload::~LevelDownload() {
    if (done_) return;
    request_.cancel();
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
}

float LevelDownload::progress() const {
    if (done_) return error_.empty() ? 1.0f : 0.0f;
    if (!expectedBytes_) return 0;
    // The manifest's size, not the server's word: a missing or wrong Content-Length cannot make the bar lie.
    return std::min(0.99f, static_cast<float>(request_.bytesReceived()) / static_cast<float>(expectedBytes_));
}

namespace {
// What the player reads after "The level could not be downloaded: "; the log keeps the transfer's own words.
std::string failureText(const HttpReply& reply) {
    if (reply.status != 0) return "the game server answered " + std::to_string(reply.status);
    if (reply.error.find("larger than") != std::string::npos) return "the download is larger than the level";
    if (reply.error.find("Connection") != std::string::npos ||
        reply.error.find("address") != std::string::npos)
        return "the game server cannot be reached";
    if (reply.error.find("cannot write") != std::string::npos) return "it cannot be saved on this computer";
    return "the connection broke off";
}
}  // namespace

void LevelDownload::end(const HttpReply& reply) {
    if (!reply.ok) {
        error_ = failureText(reply);
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    } else if (std::string refused = BundleCache::acceptDownload(levelId_, temporary_); !refused.empty()) {
        error_ = tr(refused);
    } else if (std::string unloaded = BundleCache::ensureLoaded(levelId_); !unloaded.empty()) {
        error_ = tr(unloaded);
    }
    done_ = true;
    if (error_.empty()) Log::info("level " + levelId_ + " downloaded and checked");
    if (finished_) finished_(error_);
}

}  // namespace ks
