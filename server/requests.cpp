/*
 * Turns form fields into typed requests, refusing values no game would send. Each request reader
 * starts with readCredentials, and only the sync reader lets a player come without any. Only shape
 * and range are settled here: whether a pass matches is PassKeeper's work, and whether stats suit
 * the car is checkRun's. Car records stay as the JSON text received, and checkCarData is what lets
 * readClaimedCar parse them later without checks of its own.
 */
#include "server/requests.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "server/pass_keeper.h"
#include "server/request_error.h"
#include "server/settings_record.h"

namespace kestrune::server {
namespace {

constexpr std::int64_t kMaxCount = 2147483647;  // wins, coins, tickets: the game's 32-bit counters
constexpr std::size_t kMaxCars = 256;
constexpr std::size_t kMaxCarDataBytes = 2048;
// Stat values are a few hundred at most once upgraded; anything far beyond is not a car of the game.
constexpr double kMaxStat = 100000.0;
constexpr std::int64_t kMaxPartIndex = 100000;

// A number in range is not enough: the room must also be in the settings, so later code can look
// it up by this id.
std::int64_t roomOf(const FormFields& form, const SettingsRecord& settings) {
    std::int64_t room = form.integer("room_id", 1, kMaxId);
    if (!settings.hasRoom(room)) throw RequestError(400, "room_id: no such room");
    return room;
}

// -1 is "no part". Positive numbers are read as unsigned, so a huge one must not be converted to signed
// first: 18446744073709551615 would come out as -1 and pass.
bool isPartIndex(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxPartIndex);
    // The parser stores negative whole numbers as signed, so -1 passes here and -2 does not. A
    // fraction such as 1.5 matches neither branch and is refused.
    return v.is_number_integer() && v.get<std::int64_t>() >= -1 && v.get<std::int64_t>() <= kMaxPartIndex;
}

}  // namespace

// With allowNew, a form holding neither field yields default credentials. One field alone does not
// count as new and goes on to the checks, where user id 0 is accepted only under allowNew.
Credentials readCredentials(const FormFields& form, bool allowNew) {
    Credentials c;
    if (allowNew && !form.has("user_id") && !form.has("pass")) return c;
    c.userId = form.integer("user_id", allowNew ? 0 : 1, kMaxId);
    const std::string& pass = form.required("pass");
    // A pass of the wrong shape can never match; it is refused later like any other wrong pass.
    if (pass.size() > 2 * PassKeeper::kPassLength) throw RequestError(400, "pass: too long");
    c.pass = pass;
    return c;
}

// Limits are generous: a sync refused for a long platform name or a long install referrer would keep
// failing at every start, so they only stop what no game sends.
SyncRequest readSyncRequest(const FormFields& form) {
    SyncRequest r;
    r.credentials = readCredentials(form, true);
    PlayerProfile& p = r.profile;
    p.uuid = form.text("uuid", Charset::Token, 1, 128);
    p.os = form.text("os", Charset::LowerName, 1, 16);
    // An absent id is kept as an empty string, so the profile does not tell the two apart.
    p.gpgsId = form.optionalText("gpgs_id", Charset::Token, 1, 128).value_or("");
    // The field must be present and well formed, but its value is not used.
    form.text("sync_type", Charset::Token, 1, 16);
    p.name = form.text("name", Charset::DisplayName, 1, 64);
    p.wins = form.integer("wins", 0, kMaxCount);
    p.pushToken = form.text("token", Charset::Token, 0, 4096);
    p.launchCount = form.integer("launchcount", 0, kMaxCount);
    p.coins = form.integer("coins", 0, kMaxCount);
    p.offerAppCompleted = form.text("offer_app_completed", Charset::Token, 0, 8192);
    p.tickets = form.integer("tickets", 0, kMaxCount);
    std::vector<std::string> cars = form.all("cars[]");
    if (cars.size() > kMaxCars) throw RequestError(400, "cars[]: too many");
    for (const auto& car : cars) {
        // One bad entry refuses the whole sync rather than being dropped, so a stored car list is
        // never a silently shortened one. Duplicates are kept as sent.
        if (car.empty() || car.size() > 64) throw RequestError(400, "cars[]: bad length");
        if (!matchesCharset(car, Charset::Token)) throw RequestError(400, "cars[]: bad characters");
    }
    p.cars = std::move(cars);
    p.miniGameSpinCount = form.integer("minigame_spin_count", 0, kMaxCount);
    p.advertisingId = form.text("advertising_id", Charset::Token, 0, 64);
    p.referrer = form.text("referrer", Charset::Printable, 0, 2048);
    p.language = form.text("language", Charset::Token, 0, 16);
    p.version = form.integer("version", 1, kMaxCount);
    p.quality = form.integer("quality", 0, 2);
    return r;
}

// Throws RequestError(400) naming the field unless the text is a JSON object with a model, three
// part indexes and five stats. Members beyond these are ignored.
void checkCarData(const std::string& field, const std::string& json) {
    // The size is tested before parsing, so the parser sees at most 2048 bytes.
    if (json.size() > kMaxCarDataBytes) throw RequestError(400, field + ": too long");
    // The last argument turns exceptions off: malformed text comes back as a discarded value and
    // ends as a 400 like the other faults.
    auto car = nlohmann::json::parse(json, nullptr, false);
    if (car.is_discarded() || !car.is_object()) throw RequestError(400, field + ": not a car record");
    auto model = car.find("CarModel");
    // The order of the tests matters: get_ref throws on a value that is not a string, and a
    // missing member must not be dereferenced.
    if (model == car.end() || !model->is_string() || model->get_ref<const std::string&>().empty() ||
        model->get_ref<const std::string&>().size() > 64 ||
        !matchesCharset(model->get_ref<const std::string&>(), Charset::Token))
        throw RequestError(400, field + ": bad CarModel");
    for (const char* name : {"ColorID", "DecalID", "TireID"}) {
        auto v = car.find(name);
        if (v == car.end() || !isPartIndex(*v)) throw RequestError(400, field + ": bad " + name);
    }
    for (const char* name : {"MaxSpeed", "Braking", "Handling", "Acceleration", "Nitro"}) {
        auto v = car.find(name);
        // This only bounds the stats roughly, at 0 to 100000; the limit of the particular model is
        // applied when a run is checked.
        if (v == car.end() || !v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0 ||
            v->get<double>() > kMaxStat)
            throw RequestError(400, field + ": bad " + name);
    }
}

FindGameRequest readFindGameRequest(const FormFields& form, const SettingsRecord& settings) {
    FindGameRequest r;
    r.credentials = readCredentials(form, false);
    r.roomId = roomOf(form, settings);
    r.carData = form.required("car_data");
    checkCarData("car_data", r.carData);
    // Without a type this is a plain search for a game, and any rematch fields sent along are
    // ignored. A type other than "rematch" is refused, not treated as a plain search.
    if (const std::string* type = form.optional("type")) {
        if (*type != "rematch") throw RequestError(400, "type: unknown");
        r.rematch = true;
        r.gameId = form.integer("game_id", 1, kMaxId);
        // The bot of the bootstrap runs is 0; the opponent raced comes from the server's record anyway.
        r.opponentId = form.integer("opponent_id", 0, kMaxId);
        // The user id is at least 1 here, because new players are not allowed, so opponent 0 never
        // trips this test.
        if (r.opponentId == r.credentials.userId) throw RequestError(400, "opponent_id: is the player");
        r.opponentCar = form.required("opponent_car");
        checkCarData("opponent_car", r.opponentCar);
    }
    return r;
}

SaveGameRequest readSaveGameRequest(const FormFields& form, const SettingsRecord& settings,
                                    std::size_t maxBody) {
    SaveGameRequest r;
    r.credentials = readCredentials(form, false);
    r.version = form.integer("version", 1, kMaxCount);
    r.gameId = form.integer("game_id", 1, kMaxId);
    r.roomId = roomOf(form, settings);
    // The seed spans the whole signed 32-bit range, so negative seeds are valid.
    r.seed = form.integer("seed", -2147483648LL, 2147483647LL);
    r.isPlayer1 = form.flag("is_P1");
    r.didWin = form.flag("did_win");
    r.didFinish = form.flag("did_finish");
    r.carData = form.required("car_data");
    checkCarData("car_data", r.carData);
    // Both recordings may be absent, and the request keeps that apart from a recording that was
    // sent. Four characters are the smallest padded Base64 group, which holds 1 to 3 bytes;
    // maxBody bounds the encoded text, not the decoded bytes.
    r.carPositions = form.optionalText("car_positions", Charset::Base64, 4, maxBody);
    r.ingameData = form.optionalText("ingame_data", Charset::Base64, 4, maxBody);
    return r;
}

CancelGameRequest readCancelGameRequest(const FormFields& form) {
    CancelGameRequest r;
    r.credentials = readCredentials(form, false);
    // Whether such a game exists for this player is left to MatchService::cancelGame, which
    // answers 404 when it does not.
    r.gameId = form.integer("game_id", 1, kMaxId);
    return r;
}

// The room list takes no input of its own, so the credentials are the whole request, and they must
// name an existing id of 1 or more.
Credentials readRoomsOnlineRequest(const FormFields& form) { return readCredentials(form, false); }

}  // namespace kestrune::server
