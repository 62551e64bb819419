/*
 * Turns a URL-encoded body into a list of decoded name and value pairs and hands them out one
 * checked field at a time. FormFields::parse splits the raw text before it decodes the pieces, so
 * an escaped '&' or '=' stays part of a value. The typed getters look a name up through required
 * or optional, which refuse a repeated field, and then check its content. They read only the list
 * that parse filled; the pointers and references that required, optional and entries return point
 * into it and end with the FormFields object.
 */
#include "server/form_fields.h"

#include <charconv>

#include "server/request_error.h"

namespace kestrune::server {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape shrinks three bytes to one, so the output never outgrows the reserved size. "a%2Bb+c"
// becomes "a+b c": only a literal '+' turns into a space.
std::string decode(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must exist before they are read: for "%4", i + 2 is 2, not below the
            // size 2, so it is refused.
            if (i + 2 >= part.size()) throw RequestError(400, "bad form encoding");
            int hi = hexDigit(part[i + 1]), lo = hexDigit(part[i + 2]);
            if (hi < 0 || lo < 0) throw RequestError(400, "bad form encoding");
            char decoded = static_cast<char>(hi * 16 + lo);
            // A NUL inside a value would cut it short in any C API downstream.
            if (decoded == '\0') throw RequestError(400, "bad form encoding");
            out.push_back(decoded);
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at s[i]; returns its length or 0 when it is not valid (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    std::size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Tested before the loop reads on, so a sequence cut off by the end of the text is refused and
    // not read past.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Indexed by length, so the first two entries only fill the places. C0 80 has length 2 and
    // decodes to 0, below 0x80, and is refused as overlong.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

// An empty value passes for every set, so a field that must hold something needs a minLength of at
// least 1.
bool matchesCharset(std::string_view value, Charset charset) {
    switch (charset) {
        case Charset::Token:
            for (char c : value)
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == ':' || c == '-'))
                    return false;
            return true;
        case Charset::LowerName:
            for (char c : value)
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
                    return false;
            return true;
        case Charset::Hex:
            for (char c : value)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
            return true;
        case Charset::Printable:
            for (char c : value)
                if (c < 0x20 || c > 0x7e) return false;
            return true;
        case Charset::Base64: {
            if (value.size() % 4 != 0) return false;
            std::size_t padding = 0;
            for (std::size_t i = 0; i < value.size(); ++i) {
                char c = value[i];
                if (c == '=') {
                    ++padding;
                    continue;
                }
                if (padding > 0) return false;  // data after padding
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/'))
                    return false;
            }
            // With the length a multiple of four, "QQ==" passes with two padding characters and
            // "A===" is refused with three.
            return padding <= 2;
        }
        case Charset::DisplayName:
            for (std::size_t i = 0; i < value.size();) {
                char32_t cp;
                std::size_t len = utf8Sequence(value, i, cp);
                // cp can be unset when len is 0, so len is tested first; past this line len is at
                // least 1 and the loop advances.
                if (len == 0 || isControl(cp)) return false;
                i += len;
            }
            return true;
    }
    return false;
}

// Counts the bytes that do not continue a sequence, which equals the code points only in valid
// UTF-8, so matchesCharset has to come first. C3 A9 counts as 1.
std::size_t characterLength(std::string_view value, Charset charset) {
    if (charset != Charset::DisplayName) return value.size();
    std::size_t n = 0;
    for (char c : value)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    // Plain decimal only: no '+', no spaces, no leading zeros beyond "0" itself, at most 19 digits.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return std::nullopt;
    if (text[digits] == '0' && text.size() > digits + 1) return std::nullopt;
    if (text == "-0") return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so "12x" is caught by end, and a
    // value beyond 64 bits by ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

FormFields FormFields::parse(std::string_view body, std::size_t maxFields) {
    FormFields form;
    if (body.empty()) return form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view part = body.substr(start, end - start);
        if (!part.empty()) {
            if (form.entries_.size() >= maxFields) throw RequestError(400, "too many form fields");
            // Splits at the first '=', so "a=b=c" gives the value "b=c"; without an '=' the whole
            // part is the name and the value is empty.
            std::size_t eq = part.find('=');
            std::string name = decode(part.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1));
            if (name.empty()) throw RequestError(400, "bad form encoding");
            form.entries_.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return form;
}

std::size_t FormFields::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& [key, value] : entries_)
        if (key == name) ++n;
    return n;
}

std::vector<std::string> FormFields::all(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : entries_)
        if (key == name) values.push_back(value);
    return values;
}

// Goes on after a match, since only a full pass shows whether the name is repeated.
const std::string* FormFields::optional(std::string_view name) const {
    const std::string* found = nullptr;
    for (const auto& [key, value] : entries_) {
        if (key != name) continue;
        if (found) throw RequestError(400, std::string(name) + ": repeated");
        found = &value;
    }
    return found;
}

const std::string& FormFields::required(std::string_view name) const {
    const std::string* value = optional(name);
    if (!value) throw RequestError(400, std::string(name) + ": missing");
    return *value;
}

std::string FormFields::text(std::string_view name, Charset charset, std::size_t minLength,
                             std::size_t maxLength) const {
    auto value = optionalText(name, charset, minLength, maxLength);
    if (!value) throw RequestError(400, std::string(name) + ": missing");
    return *value;
}

std::optional<std::string> FormFields::optionalText(std::string_view name, Charset charset,
                                                    std::size_t minLength, std::size_t maxLength) const {
    const std::string* value = optional(name);
    if (!value) return std::nullopt;
    // Bytes are capped first so a huge value is never walked character by character.
    if (value->size() > maxLength * 4) throw RequestError(400, std::string(name) + ": too long");
    if (!matchesCharset(*value, charset)) throw RequestError(400, std::string(name) + ": bad characters");
    std::size_t length = characterLength(*value, charset);
    // The cap above lets four bytes per character through, so with maxLength 20 a 50-byte Token
    // passes it and is refused here.
    if (length > maxLength) throw RequestError(400, std::string(name) + ": too long");
    if (length < minLength) throw RequestError(400, std::string(name) + ": too short");
    return *value;
}

std::int64_t FormFields::integer(std::string_view name, std::int64_t min, std::int64_t max) const {
    const std::string& value = required(name);
    auto parsed = parseInteger(value, min, max);
    if (!parsed) {
        // Tell apart "not a number" from "a number out of range": the second is a client logic fault.
        bool numeric = parseInteger(value, INT64_MIN, INT64_MAX).has_value();
        // For a range of 0 to 255, "300" is out of range and "12x" is not a number; digits beyond
        // 64 bits fail both parses and also count as not a number.
        throw RequestError(400, std::string(name) + (numeric ? ": out of range" : ": not a number"));
    }
    return *parsed;
}

// Compares the whole text, so "true", "01" and an empty value are refused.
bool FormFields::flag(std::string_view name) const {
    const std::string& value = required(name);
    if (value == "1") return true;
    if (value == "0") return false;
    throw RequestError(400, std::string(name) + ": must be 0 or 1");
}

}  // namespace kestrune::server
