#pragma once
// Plain records read and written by their public field names.
//
//   struct RoomData { int Bet = 0; std::string Level; std::vector<uint8_t> Seed; };
//   KS_JSON_RECORD(RoomData, Bet, Level, Seed)      // in the record's namespace, once
//   Result<RoomData> r = readRecord<RoomData>(text);   // recordFromJson<RoomData>(json) for parsed values
//   std::string text = writeRecord(room);
//
// Reading keeps a field's default when the field is missing or null, ignores unknown fields, reads lists and
// nested records (a nested record keeps its own defaults), and byte arrays as arrays of numbers 0..255. A
// field of the wrong kind, or text that is not JSON, makes the whole read fail with a message.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/json_result.h"

namespace ks {

using Json = nlohmann::json;

namespace json_detail {
// Bytes are checked one by one: the general conversion would quietly wrap 300 to 44.
void readBytes(const Json& j, std::vector<uint8_t>& out);

template <class T>
inline constexpr bool isWholeNumber =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <class T>
inline constexpr bool isWholeNumberList = false;
template <class T>
inline constexpr bool isWholeNumberList<std::vector<T>> = isWholeNumber<T>;

// The library's own conversion is a bare cast: a reply's 4294967296 would wrap to 0 in an int, and 1e300
// into an int is undefined. Numbers the field cannot hold are refused; fractions still drop as before.
template <class T>
void readWholeNumber(const Json& j, T& out) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (!std::in_range<T>(v)) throw std::out_of_range(j.dump() + " is out of range");
        out = static_cast<T>(v);
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (!std::in_range<T>(v)) throw std::out_of_range(j.dump() + " is out of range");
        out = static_cast<T>(v);
    } else if (j.is_number_float()) {
        // [lowest, highest + 1) after dropping the fraction; both bounds are powers of two, exact in a
        // double.
        const double v = std::trunc(j.get<double>());
        const double above = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lowest = std::is_signed_v<T> ? -above : 0.0;
        if (!(v >= lowest && v < above)) throw std::out_of_range(j.dump() + " is out of range");
        out = static_cast<T>(v);
    } else {
        j.get_to(out);  // not a number: the library names the kind it found
    }
}

template <class T>
void readValue(const Json& j, T& out) {
    if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        readBytes(j, out);
    } else if constexpr (isWholeNumber<T>) {
        readWholeNumber(j, out);
    } else if constexpr (isWholeNumberList<T>) {
        if (!j.is_array()) throw std::invalid_argument(std::string("list expected, not ") + j.type_name());
        T items(j.size());
        for (std::size_t i = 0; i < items.size(); ++i) readWholeNumber(j[i], items[i]);
        out = std::move(items);
    } else {
        j.get_to(out);
    }
}

template <class T>
void readField(const Json& j, const char* name, T& field) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return;
    try {
        readValue(*it, field);
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string(name) + ": " + e.what());
    }
}
inline void requireObject(const Json& j, const char* type) {
    if (!j.is_object())
        throw std::invalid_argument(std::string(type) + " must be a JSON object, not " + j.type_name());
}
}  // namespace json_detail

#define KS_JSON_WRITE_FIELD_(f) j[#f] = r.f;
#define KS_JSON_READ_FIELD_(f) ::ks::json_detail::readField(j, #f, r.f);

/// Declares to_json/from_json for `Type` with the listed fields; use in the namespace of `Type`.
#define KS_JSON_RECORD(Type, ...)                                                    \
    [[maybe_unused]] inline void to_json(::nlohmann::json& j, const Type& r) {       \
        j = ::nlohmann::json::object();                                              \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KS_JSON_WRITE_FIELD_, __VA_ARGS__)) \
    }                                                                                \
    [[maybe_unused]] inline void from_json(const ::nlohmann::json& j, Type& r) {     \
        ::ks::json_detail::requireObject(j, #Type);                                  \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KS_JSON_READ_FIELD_, __VA_ARGS__))  \
    }

/// Parses JSON text; fails on malformed text and on nesting deeper than maxJsonDepth (a hostile reply must
/// not exhaust the stack of code that walks the result).
Result<Json> parseJson(std::string_view text);
inline constexpr int maxJsonDepth = 128;

/// Reads `T` from an already parsed value, starting from a default-constructed T.
template <class T>
Result<T> recordFromJson(const Json& j) {
    try {
        T value{};
        from_json(j, value);
        return Result<T>::success(std::move(value));
    } catch (const std::exception& e) {
        return Result<T>::failure(e.what());
    }
}

template <class T>
Result<T> readRecord(std::string_view text) {
    Result<Json> j = parseJson(text);
    if (!j) return Result<T>::failure(j.error());
    return recordFromJson<T>(*j);
}

/// Reads a JSON array of records (e.g. the car catalogue).
template <class T>
Result<std::vector<T>> readRecordList(std::string_view text) {
    Result<Json> j = parseJson(text);
    if (!j) return Result<std::vector<T>>::failure(j.error());
    if (!j->is_array())
        return Result<std::vector<T>>::failure("expected a JSON array, not " + std::string(j->type_name()));
    std::vector<T> out;
    for (const Json& item : *j) {
        Result<T> r = recordFromJson<T>(item);
        if (!r) return Result<std::vector<T>>::failure(r.error());
        out.push_back(std::move(*r));
    }
    return Result<std::vector<T>>::success(std::move(out));
}

template <class T>
std::string writeRecord(const T& value) {
    Json j;
    to_json(j, value);
    // Replace, not throw, on invalid UTF-8 in text fields (a plate text typed on a foreign keyboard).
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// A JSON object's members as text: strings as they are, numbers in their JSON spelling, true/false, and
/// nested arrays or objects as their JSON text; null members are left out. Fails unless the text is an
/// object.
Result<std::map<std::string, std::string>> readKeyValueMap(std::string_view text);

}  // namespace ks
