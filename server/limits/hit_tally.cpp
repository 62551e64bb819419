/*
 * Counts hits in memory under one mutex and lets a background thread carry them to the database in
 * batches. hit raises an entry's pending count and answers with known, flushing and pending added
 * up; flushOnce moves pending to flushing, writes with the mutex released, then folds the result
 * back in. A request reads the database itself only while the entry's known count is still -1.
 */
#include "server/limits/hit_tally.h"

#include <pthread.h>

#include <vector>

namespace kestrune::server {

HitTally::HitTally(Storage& storage, std::chrono::milliseconds flushInterval)
    : storage_(storage), flushInterval_(flushInterval) {
    flusher_ = std::thread([this] {
        // Linux takes at most 15 characters here, which this name uses up.
        pthread_setname_np(pthread_self(), "kestrune-limits");
        flushLoop();
    });
}

HitTally::~HitTally() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the last flush, so two flushes never run at once.
    flusher_.join();
    flushOnce();
}

std::int64_t HitTally::hit(const LimitWindow& window) {
    const Key key{window.kind, window.key, window.windowStart};
    {
        std::lock_guard lock(mutex_);
        Entry& e = entries_[key];
        e.expiresAt = window.expiresAt;
        ++e.pending;
        newestWindowStart_ = std::max(newestWindowStart_, window.windowStart);
        if (e.known >= 0) return e.known + e.flushing + e.pending;
    }
    // A counter this process has not met yet in this window: the other processes may have counted it.
    const std::int64_t stored = storage_.limitHits(window);
    std::lock_guard lock(mutex_);
    Entry& e = entries_[key];
    // A flush may have set known during the unlocked read; its figure is kept.
    if (e.known < 0) e.known = stored;
    return e.known + e.flushing + e.pending;
}

void HitTally::flushLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, flushInterval_, [&] { return stopping_; });
        if (stopping_) return;
        lock.unlock();
        flushOnce();
        lock.lock();
    }
}

void HitTally::flushOnce() {
    struct Work {
        Key key;
        LimitWindow window;
        std::int64_t hits;
    };
    std::vector<Work> work;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            Entry& e = it->second;
            if (e.pending > 0) {
                const auto& [kind, key, start] = it->first;
                work.push_back({it->first, LimitWindow{kind, key, start, e.expiresAt}, e.pending});
                e.flushing += e.pending;
                e.pending = 0;
            } else if (e.flushing == 0 && e.expiresAt <= newestWindowStart_) {
                it = entries_.erase(it);  // a window long past: nothing left to decide with it
                continue;
            }
            ++it;
        }
    }
    for (const Work& w : work) {
        std::int64_t total = -1;
        try {
            total = storage_.countLimitHit(w.window, w.hits);
        } catch (const StorageError&) {
            // Kept for the next flush; the requests meanwhile still see them counted.
        }
        std::lock_guard lock(mutex_);
        Entry& e = entries_[w.key];
        e.flushing -= w.hits;
        // With known 10 and 3 hits sent, a returned total of 15 means other processes added 2, and
        // known becomes 15. After a failure the hits return to pending, so the sum hit reports
        // stays the same.
        if (total >= 0)
            e.known = total - e.flushing;
        else
            e.pending += w.hits;
    }
}

}  // namespace kestrune::server
