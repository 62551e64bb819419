/*
 * Parses JSON text with a nesting limit, flattens objects into string maps, and converts bytes to
 * and from Base64. Text passes a plain depth scan before the JSON library sees it, and problems
 * come back as a failed Result. readBytes throws instead, because the record readers that call it
 * turn exceptions into failures. The Base64 encoder and decoder rely on alphabet and sextet being
 * exact inverses.
 */
#include <cmath>

#include "platform/json/base64.h"
#include "platform/json/json_record.h"

namespace ks {

namespace json_detail {
// Collects into a local vector and moves it out at the end, so a bad element leaves out untouched.
// An empty array does replace it with an empty vector.
void readBytes(const Json& j, std::vector<uint8_t>& out) {
    if (!j.is_array()) throw std::invalid_argument(std::string("byte array expected, not ") + j.type_name());
    std::vector<uint8_t> bytes;
    bytes.reserve(j.size());
    for (const Json& b : j) {
        // The type test comes first because get would throw its own error on a string. Floats such
        // as 3.0 are refused too. Unsigned values beyond int64_t turn negative in the conversion
        // and fail the lower bound.
        if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) {
            throw std::invalid_argument("byte array holds " + b.dump() + ", not a number 0..255");
        }
        bytes.push_back(static_cast<uint8_t>(b.get<int64_t>()));
    }
    out = std::move(bytes);
}
}  // namespace json_detail

namespace {

// Depth outside strings, so "[[[[..." is refused before anything recursive touches it.
bool tooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // Brackets inside strings are plain text. Tracking the backslash keeps an escaped quote
        // from ending the string early, which would make later brackets count.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly maxJsonDepth open brackets pass; the next one is refused at once, without
            // scanning the rest.
            if (++depth > maxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            // Stray closers can take the depth below zero, but the parser rejects such text at the
            // first of them.
            --depth;
        }
    }
    return false;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
    if (tooDeep(text))
        return Result<Json>::failure("JSON nested deeper than " + std::to_string(maxJsonDepth));
    // With exceptions off, malformed text yields a discarded value, which must be checked before
    // use.
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return Result<Json>::failure("not valid JSON");
    return Result<Json>::success(std::move(j));
}

Result<std::map<std::string, std::string>> readKeyValueMap(std::string_view text) {
    using Map = std::map<std::string, std::string>;
    Result<Json> j = parseJson(text);
    if (!j) return Result<Map>::failure(j.error());
    if (!j->is_object())
        return Result<Map>::failure(std::string("expected a JSON object, not ") + j->type_name());
    Map out;
    for (auto it = j->begin(); it != j->end(); ++it) {
        const Json& v = it.value();
        if (v.is_null()) continue;
        // Strings are copied directly because dump would add quotes and escapes; [1, 2] becomes
        // the text "[1,2]".
        if (v.is_string())
            out[it.key()] = v.get<std::string>();
        else
            out[it.key()] = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return Result<Map>::success(std::move(out));
}

// ---- Base64 ----

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the position of c in alphabet, or -1 for anything else, including '='.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: 1, 2, 3 gives 0, 16, 8, 3, or
        // "AQID".
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte yields two characters and "==", two yield three and "=". The single byte
    // 255 splits into 63 and 48, giving "/w==".
    if (rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Empty text decodes to an empty vector, not to nullopt.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int s[4];
        for (int k = 0; k < 4; ++k) {
            // Only the counted padding in the last group reads as zero. In "A===" pad is 2, so the
            // '=' at position 1 goes to sextet and is refused.
            bool padded = last && k >= 4 - static_cast<int>(pad);
            s[k] = padded ? 0 : sextet(text[i + k]);
            if (s[k] < 0) return std::nullopt;  // stray '=' or a character outside the alphabet
        }
        uint32_t v = (uint32_t(s[0]) << 18) | (uint32_t(s[1]) << 12) | (uint32_t(s[2]) << 6) | uint32_t(s[3]);
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (last && pad == 2) {
            // One byte uses only the top 8 of 24 bits. "/w==" leaves the rest zero, while "/x=="
            // leaves 0x1000 and is refused.
            if (v & 0xFFFF) return std::nullopt;  // non-zero unused bits
            break;
        }
        out.push_back(static_cast<uint8_t>(v >> 8));
        if (last && pad == 1) {
            if (v & 0xFF) return std::nullopt;
            break;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace ks
