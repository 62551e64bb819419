#pragma once
// One checked download of a streamed level's bundle. The bytes go into a temporary file of the bundle cache,
// never more than the manifest's size; once the transfer ends the file is checked against the manifest
// (size and SHA-256) and only then moved into the cache and loaded. A short, long or damaged download, an
// error page or a server that cannot be reached leaves nothing in the cache and ends with an error text.
// Dropping the download before it ends stops the transfer and deletes what it wrote.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/net/http_client.h"

namespace ks {

class LevelDownload {
  public:
    /// Starts at once; `finished` runs on the main thread when the download ended (error empty on success).
    LevelDownload(std::string levelId, std::string url,
                  std::function<void(const std::string& error)> finished = {});
    ~LevelDownload();
    LevelDownload(const LevelDownload&) = delete;
    LevelDownload& operator=(const LevelDownload&) = delete;

    const std::string& levelId() const { return levelId_; }
    bool done() const { return done_; }
    /// Empty after a successful download, else why it failed, in the player's language.
    const std::string& error() const { return error_; }
    /// 0 to 1; 1 only once the download is checked and in the cache.
    float progress() const;

  private:
    void end(const HttpReply& reply);

    std::string levelId_;
    std::filesystem::path temporary_;
    HttpRequest request_;
    uint64_t expectedBytes_ = 0;
    bool done_ = false;
    std::string error_;
    std::function<void(const std::string&)> finished_;
};

}  // namespace ks
