#pragma once
// Pictures that come from outside the game (other players' profile pictures): decoded from bytes into an
// RGBA texture of a fixed square size. Only PNG and JPEG are read, recognised by their first bytes, and a
// picture's size is checked from its header before anything is decoded, so a crafted file can neither pick
// one of the decoder's rarer formats nor make it allocate a huge image. Safe to call from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, row 0 at the top
};

class ImageDecoder {
  public:
    /// Largest width or height of a picture that is decoded at all.
    static constexpr int maxSourceSide = 2048;

    /// The picture cropped to its centre square and scaled to side x side, or none with the reason in `why`
    /// (not a PNG or JPEG, damaged, empty, or larger than maxSourceSide).
    static std::optional<DecodedPicture> decodeSquare(const std::vector<uint8_t>& bytes, int side,
                                                      std::string& why);
};

}  // namespace ks
