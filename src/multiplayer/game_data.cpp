/*
 * Turns a server reply into a GameData, or into a reason why it cannot be raced. The small readers
 * come first and differ in how they treat bad input: int32Of and bytesOf report it, while textOf,
 * statOf and itemIndex fall back to an empty or zero value. readGameData uses the first kind where
 * a game depends on the field and the second where a default will do. It stops at the first
 * problem, so no partly filled game is returned.
 */
#include "multiplayer/game_data.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/car_data.h"

namespace ks {
namespace {

using json = nlohmann::json;

// Counted in bytes, so a name in a multi-byte script keeps fewer characters.
constexpr size_t longestName = 64;

std::optional<int32_t> int32Of(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, and these are compared before any
    // narrowing: 4294967297 would otherwise turn into 1. A number written as 5.0 is a float and
    // has already been turned away.
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    const auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::string textOf(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return "";
    std::string text = it->get<std::string>();
    if (text.size() > longestName) {
        // Cut on a character boundary: never leave half a UTF-8 sequence.
        size_t cut = longestName;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

// An out-of-range value is dropped to 0, not clamped: 100000 is kept, 100001 reads as 0.
float statOf(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) && v >= 0 && v <= 100000 ? static_cast<float>(v) : 0;
}

// An empty list also gives 0, so the result alone does not prove that the item exists.
int itemIndex(const json& j, const char* name, size_t listSize) {
    const auto v = int32Of(j, name);
    return v && *v >= 0 && static_cast<size_t>(*v) < listSize ? *v : 0;
}

// A missing or null field is an empty list, while a wrong type or an element outside 0 to 255 is
// no list at all. The caller relies on the difference, because an event stream may be empty but
// not malformed.
std::optional<std::vector<uint8_t>> bytesOf(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return std::vector<uint8_t>{};
    if (!it->is_array()) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(it->size());
    for (const json& b : *it) {
        if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(b.get<uint64_t>()));
    }
    return bytes;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test; it is
// case-sensitive.
bool isWebAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace

// `why` is written only on failure; after a success it still holds whatever the caller had in it.
std::optional<GameData> readGameData(const std::string& reply, int32_t askedRoom, const CarLookup& cars,
                                     std::string& why) {
    // With exceptions turned off, malformed text comes back as a discarded value, which has to be
    // tested before anything else.
    const json j = json::parse(reply, nullptr, false);
    if (j.is_discarded()) {
        why = "the reply is not JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        why = "the reply holds no game";
        return std::nullopt;
    }
    GameData game;
    const auto gameId = int32Of(j, "GameID");
    if (!gameId || *gameId <= 0) {
        why = "the reply has no game id";
        return std::nullopt;
    }
    game.GameID = *gameId;
    const auto room = int32Of(j, "RoomID");
    if (!room || *room != askedRoom) {
        why = "the game is not of the asked room";
        return std::nullopt;
    }
    game.RoomID = *room;
    // A missing or non-boolean side leaves the default, player 1.
    if (auto it = j.find("IsPlayer1"); it != j.end() && it->is_boolean()) game.IsPlayer1 = it->get<bool>();
    game.Seed = int32Of(j, "Seed").value_or(0);

    auto opponent = j.find("Opponent");
    if (opponent == j.end() || !opponent->is_object()) {
        why = "the game has no opponent";
        return std::nullopt;
    }
    GameUserData& o = game.Opponent;
    o.UserID = int32Of(*opponent, "UserID").value_or(0);
    o.Name = textOf(*opponent, "Name");
    o.Country = textOf(*opponent, "Country");
    o.Wins = std::max(0, int32Of(*opponent, "Wins").value_or(0));
    if (auto url = opponent->find("PictureURL"); url != opponent->end() && url->is_string() &&
                                                 url->get<std::string>().size() <= 2048 &&
                                                 isWebAddress(url->get<std::string>()))
        o.PictureURL = url->get<std::string>();

    auto car = opponent->find("CarData");
    if (car == opponent->end() || !car->is_object()) {
        why = "the opponent has no car";
        return std::nullopt;
    }
    auto model = car->find("CarModel");
    // An empty lookup function counts as an unknown model instead of being called, which would
    // throw.
    const CarData* known =
        model != car->end() && model->is_string() && cars ? cars(model->get<std::string>()) : nullptr;
    if (!known) {
        why = "the opponent's car is not a car of the game";
        return std::nullopt;
    }
    o.CarData.CarModel = known->model;
    // The ids are checked against this model's own lists, so the car has to be resolved first.
    o.CarData.ColorID = itemIndex(*car, "ColorID", known->availableColors.size());
    o.CarData.DecalID = itemIndex(*car, "DecalID", known->availableDecals.size());
    o.CarData.TireID = itemIndex(*car, "TireID", known->availableTires.size());
    o.CarData.MaxSpeed = statOf(*car, "MaxSpeed");
    o.CarData.Braking = statOf(*car, "Braking");
    o.CarData.Handling = statOf(*car, "Handling");
    o.CarData.Acceleration = statOf(*car, "Acceleration");
    o.CarData.Nitro = statOf(*car, "Nitro");

    auto run = j.find("MultiplayerData");
    if (run == j.end() || !run->is_object()) {
        why = "the game has no recorded run";
        return std::nullopt;
    }
    auto positions = bytesOf(*run, "OpponentPositions");
    auto events = bytesOf(*run, "IngameData");
    if (!positions || !events) {
        why = "the recorded run is not a list of bytes";
        return std::nullopt;
    }
    if (positions->empty()) {
        why = "the recorded run is empty";
        return std::nullopt;
    }
    // The check needs both streams intact, so it runs before they are moved into the game below.
    if (auto bad = MultiplayerData::checkStreams(*positions, *events)) {
        why = *bad;
        return std::nullopt;
    }
    // An empty event list is handed on as no stream, so a run without events looks the same
    // whether the field was absent, null or [].
    std::optional<std::vector<uint8_t>> eventStream;
    if (!events->empty()) eventStream = std::move(*events);
    game.MultiplayerData = ks::MultiplayerData(std::move(*positions), std::move(eventStream));
    return game;
}

}  // namespace ks
