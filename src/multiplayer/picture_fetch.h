#pragma once
// Fetching another player's profile picture (`PictureURL`): the address is the other player's data, so
// only http(s) is fetched (plain http only to this machine, like every request of the game), the reply is
// capped in size, the whole fetch in time, and the bytes are decoded by the platform's picture decoder on
// a thread of its own, never on the game's. The picture comes back on the main thread; any failure comes
// back as no picture (the screen keeps its placeholder) with the reason, which goes to the log.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/texture.h"

namespace ks {

class PictureFetch {
  public:
    struct Limits {
        size_t maxBytes = 1u << 20;  // a profile picture is a few tens of KiB
        double timeoutSeconds = 8;   // from the start to the decoded picture
        int side = 128;              // the picture is cropped square and scaled to this many pixels
    };
    /// `picture` is null on failure, `why` says what went wrong.
    using Done = std::function<void(TexturePtr picture, const std::string& why)>;

    /// Starts fetching `url`; `done` runs once on the main thread unless the fetch is cancelled or destroyed
    /// first.
    PictureFetch(const std::string& url, Done done, Limits limits);
    explicit PictureFetch(const std::string& url, Done done) : PictureFetch(url, std::move(done), Limits{}) {}
    ~PictureFetch();  // cancels
    PictureFetch(const PictureFetch&) = delete;
    PictureFetch& operator=(const PictureFetch&) = delete;

    /// `done` will not run; the transfer and the decoding stop as soon as they can.
    void cancel();
    /// `done` has run (or will never run: cancelled).
    bool finished() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace ks
