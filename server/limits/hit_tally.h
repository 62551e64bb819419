#pragma once
// The request counter of every client, kept cheap: a request's hit is counted here and added to the shared
// counter in the database by a background flush every flushInterval, so no request waits on the database
// for its count. A process sees its own hits at once and the other processes' hits as of its last flush of
// that counter, so N processes behind a balancer let through at most N flush intervals' worth of requests
// more than the limit.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "server/storage/storage.h"

namespace kestrune::server {

class HitTally {
  public:
    HitTally(Storage& storage, std::chrono::milliseconds flushInterval);
    ~HitTally();  // flushes what is still counted here
    HitTally(const HitTally&) = delete;
    HitTally& operator=(const HitTally&) = delete;

    /// Counts one hit and returns the counter's count with it, as well as this process knows it.
    /// Throws StorageError when the counter cannot be read the first time.
    std::int64_t hit(const LimitWindow& window);

  private:
    using Key = std::tuple<std::string, std::string, std::int64_t>;  // kind, key, window start
    struct Entry {
        std::int64_t known = -1;    // the database's count as last read or written; -1 not read yet
        std::int64_t flushing = 0;  // hits on their way to the database
        std::int64_t pending = 0;   // hits not yet handed to a flush
        std::int64_t expiresAt = 0;
    };

    void flushLoop();
    void flushOnce();

    Storage& storage_;
    const std::chrono::milliseconds flushInterval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<Key, Entry> entries_;
    std::int64_t newestWindowStart_ = 0;  // counters expired by the newest hit's window are dropped
    std::thread flusher_;
};

}  // namespace kestrune::server
