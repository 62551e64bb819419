/*
 * Turns the operator's settings JSON into a checked record, serialised once for reuse. load reads
 * the file and hands its text to fromJson, which parses it and copies each field, through a
 * Checker, into a fresh object instead of passing the input on. The first failed check throws
 * SettingsError, so a record is returned only when everything passed. Because the JSON type keeps
 * insertion order, the order of the assignments is the order of fields in the output, and the text
 * is dumped after the last of them.
 */
#include "server/settings_record.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace kestrune::server {
namespace {

using Json = nlohmann::ordered_json;

// Collects the context of every check so an error reads "file: gameTypes[2].Level: ...".
struct Checker {
    // Starts every message: the file's path when called through load, otherwise whatever name the
    // caller gave.
    std::string origin;

    // Never returns, so the checks below can use a value straight after the test that guards it.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw SettingsError(origin + ": " + where + ": " + what);
    }

    // The object must already be known to be a JSON object, since it.key() throws the library's
    // own error on an array. An empty where means the top level, whose fields are named without a
    // leading dot.
    void onlyFields(const Json& object, const std::string& where,
                    std::initializer_list<const char*> allowed) const {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* name : allowed) known = known || it.key() == name;
            if (!known) fail(where.empty() ? it.key() : where + "." + it.key(), "unknown field");
        }
    }

    // The returned reference points into the parsed input, so it is valid only while that document
    // lives.
    const Json& field(const Json& object, const std::string& where, const char* name) const {
        auto it = object.find(name);
        if (it == object.end()) fail(where.empty() ? name : where + "." + name, "missing");
        return *it;
    }

    static std::string path(const std::string& where, const char* name) {
        return where.empty() ? std::string(name) : where + "." + name;
    }

    // Both bounds are inclusive. A number written with a fraction, such as 5.0, is refused because
    // the parser stores it as floating point.
    long long integer(const Json& object, const std::string& where, const char* name, long long min,
                      long long max) const {
        const Json& v = field(object, where, name);
        if (!v.is_number_integer()) fail(path(where, name), "must be a whole number");
        // An unsigned value too large for long long turns negative here: 18446744073709551615
        // becomes -1. The callers' minimums are 0 or 1, so the range check refuses it.
        long long n = v.get<long long>();
        if (n < min || n > max)
            fail(path(where, name), "must be between " + std::to_string(min) + " and " + std::to_string(max));
        return n;
    }

    // Accepts whole numbers as well as fractions, so both 20 and 20.5 pass for a range of 0 to
    // 100.
    double number(const Json& object, const std::string& where, const char* name, double min,
                  double max) const {
        const Json& v = field(object, where, name);
        if (!v.is_number()) fail(path(where, name), "must be a number");
        double n = v.get<double>();
        if (!std::isfinite(n) || n < min || n > max) {
            std::ostringstream range;
            range << "must be between " << min << " and " << max;
            fail(path(where, name), range.str());
        }
        return n;
    }

    bool flag(const Json& object, const std::string& where, const char* name) const {
        const Json& v = field(object, where, name);
        if (!v.is_boolean()) fail(path(where, name), "must be true or false");
        return v.get<bool>();
    }

    // The limit counts bytes of UTF-8, not characters: a 64-byte name holds at most 21 characters
    // of three bytes each.
    std::string text(const Json& object, const std::string& where, const char* name, std::size_t maxLength,
                     bool allowEmpty) const {
        const Json& v = field(object, where, name);
        if (!v.is_string()) fail(path(where, name), "must be text");
        std::string s = v.get<std::string>();
        if (!allowEmpty && s.empty()) fail(path(where, name), "must not be empty");
        if (s.size() > maxLength)
            fail(path(where, name), "longer than " + std::to_string(maxLength) + " bytes");
        return s;
    }
};

constexpr long long kMaxInt32 = 2147483647;
const char* const kLevels[] = {"village", "desert", "city", "winter"};

// Builds a new room field by field. A field added here must also join the onlyFields list, or
// files that contain it are refused.
Json room(const Checker& c, const Json& in, const std::string& where) {
    if (!in.is_object()) c.fail(where, "must be an object");
    c.onlyFields(in, where,
                 {"RoomID", "Name", "Level", "TargetPoint", "TargetDistance", "Bet", "Color", "Online"});
    Json out;
    out["RoomID"] = c.integer(in, where, "RoomID", 1, kMaxInt32);
    out["Name"] = c.text(in, where, "Name", 64, false);
    std::string level = c.text(in, where, "Level", 32, false);
    bool known = false;
    for (const char* l : kLevels) known = known || level == l;
    if (!known) c.fail(where + ".Level", "must be one of village, desert, city, winter");
    out["Level"] = level;
    // Either target may be 0 on its own, and both may be set together; only the pair 0 and 0 is
    // refused below.
    long long targetPoint = c.integer(in, where, "TargetPoint", 0, kMaxInt32);
    long long targetDistance = c.integer(in, where, "TargetDistance", 0, 1000);
    // A room with neither target would be a race that never ends.
    if (targetPoint == 0 && targetDistance == 0) c.fail(where, "needs TargetPoint or TargetDistance above 0");
    out["TargetPoint"] = targetPoint;
    out["TargetDistance"] = targetDistance;
    // The winner is paid twice the bet: keep that within the game's 32-bit coin counts.
    out["Bet"] = c.integer(in, where, "Bet", 0, kMaxInt32 / 2);
    const Json& color = c.field(in, where, "Color");
    std::string colorWhere = where + ".Color";
    if (!color.is_object()) c.fail(colorWhere, "must be an object with r, g, b, a");
    c.onlyFields(color, colorWhere, {"r", "g", "b", "a"});
    Json outColor;
    for (const char* channel : {"r", "g", "b", "a"})
        outColor[channel] = c.integer(color, colorWhere, channel, 0, 255);
    out["Color"] = outColor;
    out["Online"] = c.integer(in, where, "Online", 0, kMaxInt32);
    return out;
}

Json offer(const Checker& c, const Json& in, const std::string& where) {
    if (!in.is_object()) c.fail(where, "must be an object");
    c.onlyFields(in, where, {"offerType", "coins", "revenue", "appName", "appPackage", "appLink", "appIcon"});
    Json out;
    out["offerType"] = c.integer(in, where, "offerType", 0, 4);
    out["coins"] = c.integer(in, where, "coins", 0, 1000000);
    out["revenue"] = c.number(in, where, "revenue", 0, 1e9);
    // These four texts may be empty, but they must be present: leaving one out still fails as
    // missing.
    for (const char* name : {"appName", "appPackage", "appLink", "appIcon"})
        out[name] = c.text(in, where, name, 512, true);
    return out;
}

}  // namespace

// An empty file gets past the read checks and is then refused by fromJson as invalid JSON.
SettingsRecord SettingsRecord::load(const std::string& path, const std::string& countryCode) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SettingsError(path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw SettingsError(path + ": cannot be read");
    return fromJson(text.str(), countryCode, path);
}

SettingsRecord SettingsRecord::fromJson(const std::string& text, const std::string& countryCode,
                                        const std::string& origin) {
    Checker c{origin};
    Json in;
    try {
        in = Json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw SettingsError(origin + ": not valid JSON (" + e.what() + ")");
    }
    if (!in.is_object()) c.fail("(top level)", "must be an object");
    // countryCode and countryName are not accepted from the file, because they are filled in below
    // from the caller's code.
    c.onlyFields(in, "",
                 {"versionCode", "multiplayerEnabled", "newVersion", "multiplayerCarLimit", "rematchMaxDiff",
                  "rematchPercent", "freeCoinsForMultiplayer", "gameTypes", "freeOffers", "countryNames"});

    SettingsRecord s;
    // An alias of the record inside s, so each assignment to out below fills the object that is
    // returned.
    Json& out = s.record_;
    const Json& rooms = c.field(in, "", "gameTypes");
    if (!rooms.is_array()) c.fail("gameTypes", "must be a list");
    out["gameTypes"] = Json::array();
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        std::string where = "gameTypes[" + std::to_string(i) + "]";
        Json r = room(c, rooms[i], where);
        // Read before r is moved into the list, which leaves r without its fields.
        long long id = r["RoomID"].get<long long>();
        // insert reports false when the id is already in the set. The same set later answers
        // hasRoom, so it holds exactly the ids of the accepted rooms.
        if (!s.roomIds_.insert(id).second) c.fail(where + ".RoomID", "repeats room " + std::to_string(id));
        out["gameTypes"].push_back(std::move(r));
    }
    const Json& offers = c.field(in, "", "freeOffers");
    if (!offers.is_array()) c.fail("freeOffers", "must be a list");
    out["freeOffers"] = Json::array();
    for (std::size_t i = 0; i < offers.size(); ++i)
        out["freeOffers"].push_back(offer(c, offers[i], "freeOffers[" + std::to_string(i) + "]"));

    out["multiplayerEnabled"] = c.flag(in, "", "multiplayerEnabled");
    out["newVersion"] = c.flag(in, "", "newVersion");
    out["multiplayerCarLimit"] = c.integer(in, "", "multiplayerCarLimit", 0, 1000);
    out["rematchMaxDiff"] = c.number(in, "", "rematchMaxDiff", 0, 3600);
    out["rematchPercent"] = c.number(in, "", "rematchPercent", 0, 100);
    out["freeCoinsForMultiplayer"] = c.integer(in, "", "freeCoinsForMultiplayer", 0, 1000000);

    const Json& names = c.field(in, "", "countryNames");
    if (!names.is_object()) c.fail("countryNames", "must be an object of code: name");
    // Every entry is checked, not just the one for this server's country, so a bad name elsewhere
    // in the list also stops the load.
    for (auto it = names.begin(); it != names.end(); ++it) {
        const std::string& code = it.key();
        // The length test comes first, so the two characters are read only when both exist.
        bool wellFormed =
            code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
        if (!wellFormed) c.fail("countryNames." + code, "country codes are two upper-case letters");
        // The type test must stay first: get on a value that is not text would throw the library's
        // type error instead of a SettingsError naming the entry.
        if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>().size() > 64)
            c.fail("countryNames." + code, "must be a name of 1 to 64 bytes");
    }
    // Only the matching name goes into the record; the full list of countries is left out of it.
    auto country = names.find(countryCode);
    if (country == names.end())
        c.fail("countryNames", "has no name for the server's country \"" + countryCode + "\"");
    out["countryCode"] = countryCode;
    out["countryName"] = country->get<std::string>();

    // The game deletes a stored record whose versionCode is below its own, so it must always be sent.
    s.versionCode_ = static_cast<int>(c.integer(in, "", "versionCode", 1, kMaxInt32));
    out["versionCode"] = s.versionCode_;
    // Must follow the last assignment to out, otherwise text() would lack fields that record()
    // has.
    s.text_ = out.dump();
    return s;
}

}  // namespace kestrune::server
