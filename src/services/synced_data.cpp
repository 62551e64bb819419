#include "services/synced_data.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "data/car_data.h"
#include "data/constants.h"
#include "data/data_controller.h"
#include "data/utilities.h"
#include "platform/device/device_facts.h"
#include "platform/engine/log.h"
#include "platform/gameservice/game_service.h"
#include "platform/l10n/localization.h"
#include "platform/prefs/preference_store.h"
#include "services/application_controller.h"
#include "services/game_server_address.h"

namespace ks {

// ---- Record fields ----

void to_json(Json& j, const SyncedData& r) {
    j = Json::object();
    j["gameTypes"] = r.gameTypes;
    j["freeOffers"] = r.freeOffers;
    j["multiplayerEnabled"] = r.multiplayerEnabled;
    j["newVersion"] = r.newVersion;
    j["multiplayerCarLimit"] = r.multiplayerCarLimit;
    j["rematchMaxDiff"] = r.rematchMaxDiff;
    j["rematchPercent"] = r.rematchPercent;
    j["freeCoinsForMultiplayer"] = r.freeCoinsForMultiplayer;
    j["countryCode"] = r.countryCode;
    j["countryName"] = r.countryName;
    j["versionCode"] = r.versionCode;
}

void from_json(const Json& j, SyncedData& r) {
    json_detail::requireObject(j, "SyncedData");
    r = SyncedData{};
    r.carried_ = 0;
    auto carried = [&j](const char* name) {
        auto it = j.find(name);
        return it != j.end() && !it->is_null();
    };
    auto list = [&](const char* name, auto& field, SyncedData::Field bit) {
        if (!carried(name)) return;
        json_detail::readField(j, name, field);
        r.carried_ |= bit;
    };
    list("gameTypes", r.gameTypes, SyncedData::GameTypes);
    list("freeOffers", r.freeOffers, SyncedData::FreeOffers);
    json_detail::readField(j, "multiplayerEnabled", r.multiplayerEnabled);
    json_detail::readField(j, "newVersion", r.newVersion);
    json_detail::readField(j, "multiplayerCarLimit", r.multiplayerCarLimit);
    json_detail::readField(j, "rematchMaxDiff", r.rematchMaxDiff);
    json_detail::readField(j, "rematchPercent", r.rematchPercent);
    json_detail::readField(j, "freeCoinsForMultiplayer", r.freeCoinsForMultiplayer);
    list("countryCode", r.countryCode, SyncedData::CountryCode);
    list("countryName", r.countryName, SyncedData::CountryName);
    json_detail::readField(j, "versionCode", r.versionCode);
}

void from_json(const Json& j, SyncData& r) {
    json_detail::requireObject(j, "SyncData");
    r = SyncData{};
    if (auto it = j.find("settings"); it != j.end() && !it->is_null()) {
        try {
            from_json(*it, r.settings);
        } catch (const std::exception& e) {
            throw std::invalid_argument(std::string("settings: ") + e.what());
        }
        r.hasSettings = true;
        r.settingsJson = it->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Read wide and checked: a conversion to int would quietly wrap an id beyond 32 bits into another
    // player's.
    int64_t userID = 0;
    json_detail::readField(j, "userID", userID);
    if (userID < 0 || userID > INT32_MAX) throw std::invalid_argument("userID: outside 0..2147483647");
    r.userID = static_cast<int>(userID);
    if (auto it = j.find("pass"); it != j.end() && !it->is_null()) {
        json_detail::readField(j, "pass", r.pass);
        // Only a pass of the server's own form is stored: anything else (a broken or hostile server's
        // megabytes, control characters) would be sent back in every later form. The message names the
        // rule, never the value.
        const bool serverForm = r.pass.size() == 64 && std::all_of(r.pass.begin(), r.pass.end(), [](char c) {
                                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                });
        if (!serverForm) throw std::invalid_argument("pass: not 64 lower-case hex digits");
        r.hasPass = true;
    }
}

SyncedData SyncedData::builtIn() {
    // What a first launch with no server plays with: one room per level, the four store offers, and
    // multiplayer open once the player owns two cars.
    auto room = [](int id, std::string name, std::string level, int km, int bet, Color32 color) {
        MultiPlayerGameType t;
        t.RoomID = id;
        t.Name = std::move(name);
        t.Level = std::move(level);
        t.TargetDistance = km;
        t.Bet = bet;
        t.Color = color;
        return t;
    };
    auto offer = [](FreeOfferType type, int coins) {
        FreeOfferData o;
        o.offerType = static_cast<int>(type);
        o.coins = coins;
        return o;
    };
    SyncedData d;
    d.gameTypes = {room(1, "Village Sprint", "village", 2, 250, {122, 201, 67, 255}),
                   room(3, "Desert Dash", "desert", 3, 2500, {240, 170, 60, 255}),
                   room(5, "City Rush", "city", 4, 5000, {64, 150, 235, 255}),
                   room(7, "Winter Chase", "winter", 5, 10000, {150, 220, 250, 255})};
    d.freeOffers = {offer(FreeOfferType::FBLIKE, 500), offer(FreeOfferType::SIGNIN, 1000),
                    offer(FreeOfferType::RATE, 750), offer(FreeOfferType::TWITTER, 500)};
    d.multiplayerEnabled = true;
    d.newVersion = false;
    d.multiplayerCarLimit = 2;
    d.rematchMaxDiff = 5.0f;
    d.rematchPercent = 40.0f;
    d.freeCoinsForMultiplayer = 1000;
    d.countryCode = "US";
    d.countryName = "United States";
    d.versionCode = Constants::versionCode;
    return d;
}

// ---- Restore and apply ----

void SyncedData::Initialize() {
    PreferenceStore& store = preferences();
    const std::string stored = store.getString(storageKey, "");
    if (stored.empty()) {
        isReady_ = true;
        return;
    }
    Result<SyncedData> record = readRecord<SyncedData>(stored);
    if (!record) {
        Log::error("Settings deserilization error");
    } else if (record->versionCode < versionCode) {
        // A record in an older format may lack what this version reads; the built-in one is safer.
        store.deleteKey(storageKey);
    } else {
        SetValuesWithObject(*record);
    }
    // Any stored text counts: the menu opens without waiting for the server.
    isSynced_ = true;
    isReady_ = true;
}

void SyncedData::SetValuesWithObject(const SyncedData& data) {
    // The store rebuilds its rows on every applied reply, changed or not.
    const bool offersChangedNow = isReady_;
    if (data.carries(GameTypes)) gameTypes = data.gameTypes;
    if (data.carries(FreeOffers)) freeOffers = data.freeOffers;
    multiplayerEnabled = data.multiplayerEnabled;
    newVersion = data.newVersion;
    multiplayerCarLimit = data.multiplayerCarLimit;
    rematchMaxDiff = data.rematchMaxDiff;
    rematchPercent = data.rematchPercent;
    freeCoinsForMultiplayer = data.freeCoinsForMultiplayer;
    if (data.carries(CountryCode)) countryCode = data.countryCode;
    if (data.carries(CountryName)) countryName = data.countryName;
    versionCode = data.versionCode;
    if (offersChangedNow) offersChanged.raise();
}

// ---- Sync form ----

FormFields SyncedData::FormData() {
    DataController& profile = DataController::instance();
    GameService& service = gameService();
    FormFields form;
    form.reserve(24);
    form.emplace_back("user_id", std::to_string(profile.user_id()));
    form.emplace_back("pass", profile.pass());
    form.emplace_back("uuid", deviceFacts().deviceUniqueId);
    form.emplace_back("os", "android");
    if (service.isSignedIn()) form.emplace_back("gpgs_id", service.playerId());
    form.emplace_back("sync_type", "ALL");
    form.emplace_back("name", profile.username());
    form.emplace_back("wins", std::to_string(profile.wins()));
    form.emplace_back("token", profile.pushToken());
    form.emplace_back("launchcount", std::to_string(profile.launchCount()));
    form.emplace_back("coins", std::to_string(profile.coins()));
    form.emplace_back("offer_app_completed", profile.offerAppCompleted());
    form.emplace_back("tickets", std::to_string(profile.tickets()));
    if (const std::vector<CarData>* cars = DataController::catalogue())
        for (const CarData& car : *cars)
            if (car.isPurchased()) form.emplace_back("cars[]", car.model);
    form.emplace_back("minigame_spin_count", std::to_string(profile.miniGameSpinCount()));
    form.emplace_back("advertising_id", Utilities::getAdID());
    form.emplace_back("referrer", profile.appLink());
    form.emplace_back("language", Localization::instance().currentLanguageCode());
    form.emplace_back("version", std::to_string(Constants::versionCode));
    form.emplace_back("quality", std::to_string(profile.qualityLevel()));
    return form;
}

// ---- Sync exchange ----

void SyncedData::SyncWithWeb(SyncedDelegate callback) {
    // The exchange runs on the app services object because it outlives every scene change.
    ApplicationController* host = ApplicationController::instance();
    if (!host) {
        Log::error("Sync requested with no app services running");
        if (callback) callback(false);
        return;
    }
    // The sync form lists the player's cars and the server keeps that list as the record of them: a
    // catalogue that failed to load would wipe it, so no sync goes out without one.
    if (!host->catalogueError.empty() || host->cars.empty()) {
        Log::error("Sync skipped: the car catalogue is not loaded");
        if (callback) callback(false);
        return;
    }
    host->startRoutine(syncWhenFree(std::move(callback)));
}

Routine SyncedData::syncWhenFree(SyncedDelegate callback) {
    // Requests queue behind the running exchange, so each one gets its own exchange, in turn.
    while (isSyncing_) co_await WaitForRealSeconds{0.5f};

    isSyncing_ = true;
    const std::string url = GameServerAddress::urlFor(Constants::urlSync);
    HttpRequest request;
    if (url.empty()) {
        Log::error("Sync failed: no game server address");
        finish(callback, false);
        co_return;
    }
    request = HttpClient::shared().postForm(url, FormData());
    co_await request;

    const HttpReply& reply = request.reply();
    if (!reply.ok) {
        Log::error("Sync failed: " + reply.error);
        finish(callback, false);
        co_return;
    }
    finish(callback, applyReply(reply.body));
}

void SyncedData::finish(const SyncedDelegate& callback, bool success) {
    // Cleared before the caller hears back, so a callback that throws cannot leave every later sync queued
    // behind this one forever.
    isSyncing_ = false;
    if (callback) callback(success);
}

bool SyncedData::applyReply(const std::string& body) {
    // The reply carries the player's pass: what goes to the log is its length and the reason, never its text.
    const std::string size = std::to_string(body.size()) + " bytes";
    Result<Json> parsed = parseJson(body);
    if (!parsed) {
        Log::error("Sync reply is not JSON (" + size + ")");
        return false;
    }
    if (parsed->is_null()) {
        Log::error("gecersiz settings datasi");
        return false;
    }
    Result<SyncData> data = recordFromJson<SyncData>(*parsed);
    if (!data) {
        Log::error("Sync reply unreadable (" + size + "): " + data.error());
        return false;
    }

    DataController& profile = DataController::instance();
    if (data->hasSettings) {
        preferences().setString(storageKey, data->settingsJson);
        SetValuesWithObject(data->settings);
    }
    if (data->userID > 0 && data->userID != profile.user_id()) {
        profile.setUser_id(data->userID);
        userIDChanged.raise();
    }
    if (data->hasPass) profile.setPass(data->pass);
    return true;
}

}  // namespace ks
