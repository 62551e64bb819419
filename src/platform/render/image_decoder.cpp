/*
 * Turns PNG or JPEG bytes into a square RGBA picture of the requested side. The signature and the
 * header's dimensions are checked before the full decode, then the centre is cropped and scaled in
 * one resize call. Each failure returns nullopt with its reason in why, which success leaves
 * untouched.
 */
#include "platform/render/image_decoder.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace ks {

namespace {

bool startsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
    // The size test comes first because std::equal reads magic.size() bytes without checking the
    // end of the input.
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

struct StbFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};

}  // namespace

std::optional<DecodedPicture> ImageDecoder::decodeSquare(const std::vector<uint8_t>& bytes, int side,
                                                         std::string& why) {
    if (side <= 0 || side > maxSourceSide) {
        why = "bad picture size asked for";
        return std::nullopt;
    }
    const bool png = startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    const bool jpeg = startsWith(bytes, {0xff, 0xd8, 0xff});
    if (!png && !jpeg) {
        why = "not a PNG or JPEG picture";
        return std::nullopt;
    }
    // stb takes the length as an int, so this must precede the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        why = "picture too large";
        return std::nullopt;
    }
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Reads the dimensions without decoding pixels, so an oversized picture is refused before its
    // pixel buffer is allocated.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        why = std::string("damaged picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || w > maxSourceSide || h > maxSourceSide) {
        why = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is refused";
        return std::nullopt;
    }
    int dw = 0, dh = 0;
    // The final 4 forces RGBA output whatever the file holds; the offsets and strides below rely
    // on it.
    std::unique_ptr<unsigned char, StbFree> pixels(
        stbi_load_from_memory(data, length, &dw, &dh, &channels, 4));
    // The header is checked again by the decoder; what it decodes must be what the header said.
    if (!pixels || dw != w || dh != h) {
        why = std::string("damaged picture (") + (pixels ? "size changed" : stbi_failure_reason()) + ")";
        return std::nullopt;
    }
    // The centre square, so a wide or tall picture fills the round frame without being squeezed.
    const int square = std::min(w, h);
    // For 640 x 480, square is 480, x0 is 80 and y0 is 0, so start lies 320 bytes in.
    const int x0 = (w - square) / 2, y0 = (h - square) / 2;
    const unsigned char* start = pixels.get() + (static_cast<size_t>(y0) * w + x0) * 4;
    DecodedPicture out;
    out.width = out.height = side;
    out.rgba.resize(static_cast<size_t>(side) * side * 4);
    // The source stride stays the full row, w * 4, to step over the cropped margins.
    if (!stbir_resize_uint8(start, square, square, w * 4, out.rgba.data(), side, side, side * 4, 4)) {
        why = "picture could not be scaled";
        return std::nullopt;
    }
    return out;
}

}  // namespace ks
