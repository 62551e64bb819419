#pragma once
// The fields of a URL-encoded form post, read strictly: every value the game sends is outside input, so
// each one is checked for presence, length, characters and range before any of it is used. A field that
// fails throws RequestError(400) naming the field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::server {

/// Which characters a text field may hold.
enum class Charset {
    Token,        // A-Z a-z 0-9 . _ : -   (ids, tokens, codes)
    LowerName,    // a-z 0-9 _ . -         (model and level ids)
    Hex,          // 0-9 a-f               (issued passes)
    Printable,    // ASCII 0x20-0x7e       (links, referrers)
    DisplayName,  // valid UTF-8 without control characters (player names)
    Base64,       // RFC 4648 standard alphabet with padding
};

class FormFields {
  public:
    /// Parses "a=1&b=2" with %XX and '+' decoding. Malformed escapes, too many fields or NUL bytes throw.
    static FormFields parse(std::string_view body, std::size_t maxFields = 256);

    std::size_t count(std::string_view name) const;
    bool has(std::string_view name) const { return count(name) > 0; }
    std::vector<std::string> all(std::string_view name) const;

    /// A field that must appear exactly once.
    const std::string& required(std::string_view name) const;
    /// A field that may be absent but never repeated.
    const std::string* optional(std::string_view name) const;

    std::string text(std::string_view name, Charset charset, std::size_t minLength,
                     std::size_t maxLength) const;
    std::optional<std::string> optionalText(std::string_view name, Charset charset, std::size_t minLength,
                                            std::size_t maxLength) const;
    /// A decimal integer (optional leading '-') within [min, max].
    std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max) const;
    /// "1" or "0".
    bool flag(std::string_view name) const;

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

/// Whether value holds only characters of the set (and, for DisplayName, is valid UTF-8).
bool matchesCharset(std::string_view value, Charset charset);
/// Length in characters: code points for DisplayName, bytes otherwise.
std::size_t characterLength(std::string_view value, Charset charset);
/// Parses a decimal integer within [min, max]; nothing on any other text.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max);

}  // namespace kestrune::server
