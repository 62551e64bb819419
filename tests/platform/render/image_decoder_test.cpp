// Other players' pictures are decoded only when they are what they claim: a PNG or JPEG of a sane size,
// cropped to its centre square and scaled; anything else is refused with a reason.
#include "platform/render/image_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/renderer.h"

namespace ks::testing {
namespace {

// A PNG as the game writes screenshots: left half red, right half blue, a green band across the middle.
std::vector<uint8_t> pngOf(int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool band = y >= h / 2 - 2 && y < h / 2 + 2;
            p[0] = !band && x < w / 2 ? 255 : 0;
            p[1] = band ? 255 : 0;
            p[2] = !band && x >= w / 2 ? 255 : 0;
            p[3] = 255;
        }
    const auto file = std::filesystem::temp_directory_path() /
                      ("kestrune-decoder-" + std::to_string(::getpid()) + "-" + std::to_string(w) + ".png");
    EXPECT_TRUE(writePng(file.string(), w, h, rgba));
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    return bytes;
}

// Only the header of a PNG: the signature and an image header claiming this size.
std::vector<uint8_t> pngHeaderClaiming(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
    for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // 8-bit RGBA, then a CRC left at 0
    return b;
}

TEST(ImageDecoder, AWidePictureIsCroppedToItsCentreSquareAndScaled) {
    std::string why;
    auto picture = ImageDecoder::decodeSquare(pngOf(200, 100), 64, why);
    ASSERT_TRUE(picture) << why;
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->height, 64);
    ASSERT_EQ(picture->rgba.size(), 64u * 64 * 4);
    auto at = [&](int x, int y) { return &picture->rgba[(static_cast<size_t>(y) * 64 + x) * 4]; };
    EXPECT_GT(at(4, 8)[0], 200) << "the left of the centre square is the red half";
    EXPECT_GT(at(60, 8)[2], 200) << "the right of the centre square is the blue half";
    EXPECT_GT(at(32, 32)[1], 100) << "the band stays in the middle: the picture was not squeezed";
}

TEST(ImageDecoder, AnythingButASaneSizedPngOrJpegIsRefused) {
    std::vector<uint8_t> truncated = pngOf(40, 40);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a web page", {'<', 'h', 't', 'm', 'l', '>'}},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"a bitmap", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
        {"a PNG claiming 100000 x 100000 pixels", pngHeaderClaiming(100000, 100000)},
        {"a PNG claiming 4096 x 16 pixels", pngHeaderClaiming(4096, 16)},
        {"a PNG cut off half-way", truncated},
        {"a JPEG start and nothing else", {0xff, 0xd8, 0xff, 0xe0, 0, 16}},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ImageDecoder::decodeSquare(c.bytes, 64, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what << ": refused without a reason";
    }
}

}  // namespace
}  // namespace ks::testing
