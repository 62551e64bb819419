// Another player's picture comes from an address in their data: only a whole, small enough PNG or JPEG
// fetched over http(s) in time becomes a picture; everything else leaves the placeholder, and a slow host
// never holds the game up.
#include "multiplayer/picture_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/render/renderer.h"
#include "services_fixture.h"
#include "support/loopback_server.h"

namespace ks::services_testing {
namespace {

// Drives PictureFetch against a loopback web server and checks which addresses end in a texture,
// which end in a reason, and that a cancelled request stays quiet. SetUp gives the server two
// generated PNGs, an HTML page and a delayed reply; the fetch helper then runs one request and
// steps game frames until its callback fires. greenPng goes through a temporary file because
// writePng writes to a path, and the process id in the file's name keeps test processes that run
// side by side apart.
std::string greenPng(int side) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    // Four bytes make a pixel: green (byte 1) and alpha (byte 3) become 255, while red and blue
    // stay 0. The first test looks for that 255 again in pixels[1].
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 3] = 255;
    const auto file =
        std::filesystem::temp_directory_path() /
        ("kestrune-picture-" + std::to_string(::getpid()) + "-" + std::to_string(side) + ".png");
    EXPECT_TRUE(writePng(file.string(), side, side, rgba));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    return bytes;
}

class PictureFetchTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        const std::string small = greenPng(48), big = greenPng(400);
        // The handlers hold their own copies of the bytes, because small and big are gone once
        // SetUp returns and the requests come later.
        host_.server.Get("/small.png", [small](const httplib::Request&, httplib::Response& res) {
            res.set_content(small, "image/png");
        });
        host_.server.Get("/big.png", [big](const httplib::Request&, httplib::Response& res) {
            res.set_content(big, "image/png");
        });
        host_.server.Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>not a picture</body></html>", "text/html");
        });
        host_.server.Get("/slow.png", [small](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            res.set_content(small, "image/png");
        });
        host_.start();
    }

    struct Outcome {
        TexturePtr picture;
        std::string why;
    };
    // An empty result means no answer came within 5000 frames, which differs from an answer with a
    // null picture. The callback writes to out by reference, so out is declared before the
    // PictureFetch and outlives it.
    std::optional<Outcome> fetch(const std::string& url, PictureFetch::Limits limits) {
        std::optional<Outcome> out;
        PictureFetch fetch(
            url,
            [&](TexturePtr p, const std::string& why) {
                out = Outcome{p, why};
            },
            limits);
        pumpUntil([&] { return out.has_value(); }, 5000);
        return out;
    }

    testing_support::LoopbackServer<> host_;
};

TEST_F(PictureFetchTest, ASmallPictureArrivesAsASquareTexture) {
    // The served picture is 48 pixels wide and 32 are asked for, so the size checks also prove
    // that it was scaled.
    auto out = fetch(host_.url("/small.png"), {.side = 32});
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->picture) << out->why;
    EXPECT_EQ(out->picture->width(), 32);
    EXPECT_EQ(out->picture->height(), 32);
    EXPECT_EQ(out->picture->pixels[1], 255) << "the picture's green did not come through";
}

TEST_F(PictureFetchTest, EveryFailureLeavesNoPictureWithItsReason) {
    struct Case {
        const char* what;
        std::string url;
        PictureFetch::Limits limits;
        // Only this part of the reason has to appear, so the wording around it may change.
        const char* reason;
    };
    const Case cases[] = {
        {"larger than the cap", host_.url("/big.png"), {.maxBytes = 2000}, "larger than"},
        // The slow host answers a whole picture after 0.9 s: a picture here means the time-out never cut in.
        {"too slow", host_.url("/slow.png"), {.timeoutSeconds = 0.3}, ""},
        {"not a picture", host_.url("/page.png"), {}, "not a PNG or JPEG"},
        {"not there", host_.url("/missing.png"), {}, "404"},
        {"a file on this machine", "file:///etc/passwd", {}, "not an http(s) address"},
        {"another scheme", "ftp://127.0.0.1/small.png", {}, "not an http(s) address"},
        {"plain http to another machine", "http://192.0.2.1/small.png", {}, "plain http"},
        {"nothing", "", {}, "not an http(s) address"},
    };
    for (const Case& c : cases) {
        auto out = fetch(c.url, c.limits);
        ASSERT_TRUE(out) << c.what << ": never answered";
        EXPECT_FALSE(out->picture) << c.what;
        EXPECT_NE(out->why.find(c.reason), std::string::npos) << c.what << ": " << out->why;
    }
}

TEST_F(PictureFetchTest, ACancelledFetchNeverAnswers) {
    bool answered = false;
    {
        PictureFetch fetch(host_.url("/slow.png"), [&](TexturePtr, const std::string&) { answered = true; });
        // A few frames let the request get going before the cancel; finished() must then hold at
        // once, without another frame.
        game_->step(3);
        fetch.cancel();
        EXPECT_TRUE(fetch.finished());
    }
    PictureFetch other(host_.url("/small.png"), [&](TexturePtr, const std::string&) { answered = true; });
    other.cancel();
    // The condition is never true, so all 100 frames run, at least 100 ms in total, and an answer
    // from the second fetch would have time to show itself.
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace ks::services_testing
