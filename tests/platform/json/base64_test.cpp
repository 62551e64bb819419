#include "platform/json/base64.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(Base64Test, Rfc4648TestVectorsEncodeAndDecode) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(256)}) {
        std::span<const uint8_t> part(all.data(), n);
        auto back = base64Decode(base64Encode(part));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, std::vector<uint8_t>(part.begin(), part.end()));
    }
    EXPECT_EQ(base64Encode(std::vector<uint8_t>{0xfb, 0xff}), "+/8=");
}

TEST(Base64Test, StrictDecodeRejectsEverythingButCanonicalText) {
    const char* rejects[] = {
        "Zg",        // padding left out
        "Zg=",       // length not a multiple of 4
        "Zg==Zg==",  // padding in the middle
        "Z===",      // three pad characters
        "====",      // only padding
        "Zh==",      // unused bits set (canonical is Zg==)
        "Zm9=",      // unused bits set (canonical is Zm8=)
        "Zm9v\n",    // line break
        "Zm 9",      // space
        "Zm9-",      // URL-safe alphabet is a different encoding
        "Zm9_",
        "Zm9\x80",  // non-ASCII
        "=Zm9",
    };
    for (const char* r : rejects) EXPECT_FALSE(base64Decode(r).has_value()) << r;
}

}  // namespace
}  // namespace ks
