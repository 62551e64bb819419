#pragma once
// The server settings: multiplayer rooms and terms, free-coin offers, rematch tuning, the player's country,
// and whether a newer version of the game exists. The game server sends them in the sync reply; the last
// record received is kept under the preference key "settings" so the next start begins with it even
// offline. SyncedData is both the record and the object that runs the sync with the server.
//
// Sections: record fields · restore and apply · sync form · sync exchange.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/routine.h"
#include "platform/json/json_record.h"
#include "platform/net/http_client.h"
#include "services/free_offer_data.h"
#include "services/multi_player_game_type.h"

namespace ks {

class SyncedData {
  public:
    using SyncedDelegate = std::function<void(bool success)>;

    // The record's fields, which are also its JSON names. A record read from JSON starts from zero: a
    // number or flag the server leaves out reads as 0 or false.
    std::vector<MultiPlayerGameType> gameTypes;
    std::vector<FreeOfferData> freeOffers;
    bool multiplayerEnabled = false;
    bool newVersion = false;          // the main menu reminds at most once an hour
    int multiplayerCarLimit = 0;      // owned cars needed before multiplayer opens
    float rematchMaxDiff = 0;         // seconds between the two finish times below which a rematch may come
    float rematchPercent = 0;         // chance (0-100) that the opponent then offers it
    int freeCoinsForMultiplayer = 0;  // paid the first time the player starts a multiplayer game
    std::string countryCode;          // printed on licence plates
    std::string countryName;          // shown on the multiplayer screens
    int versionCode = 0;              // format of the record; an older stored one is dropped at start

    /// What the game plays with before any record was restored or received.
    static SyncedData builtIn();
    /// The settings object of this run, held by the boot object (Init); null until boot made it. The app
    /// services reach it here to ask for syncs.
    static SyncedData* live() { return live_; }
    static void setLive(SyncedData* settings) { live_ = settings; }

    /// Restores the stored record; once, at start-up, before anything reads the settings.
    void Initialize();
    /// Applies a record field by field: lists and texts it does not carry keep their current values;
    /// numbers and flags are always taken. Fires offersChanged when applied after Initialize.
    void SetValuesWithObject(const SyncedData& data);
    /// The sync form: the player's profile summary in the order the server reads it.
    static FormFields FormData();
    /// Queues one sync exchange on the app services object; exchanges run one after another, never side by
    /// side. `callback` (may be empty) hears whether the exchange succeeded.
    void SyncWithWeb(SyncedDelegate callback = {});

    bool isSyncing() const { return isSyncing_; }
    /// A stored record was found at start (even an outdated or unreadable one); never changes afterwards.
    bool isSynced() const { return isSynced_; }
    /// The stored record has been restored (Initialize ran).
    bool isReady() const { return isReady_; }

    static inline Event<> offersChanged;
    static inline Event<> userIDChanged;
    // For the exit screen; no step of the sync raises them.
    static inline Event<> settingsReady;
    static inline Event<> exitAppsChanged;
    static inline Event<> videoSettingsChanged;

    /// The preference key of the stored record.
    static constexpr const char* storageKey = "settings";

    // Which list and text fields a record carried; a record made in code carries them all.
    enum Field : uint8_t { GameTypes = 1, FreeOffers = 2, CountryCode = 4, CountryName = 8, AllFields = 15 };
    bool carries(Field f) const { return (carried_ & f) != 0; }

  private:
    friend void from_json(const Json& j, SyncedData& r);
    Routine syncWhenFree(SyncedDelegate callback);
    /// Applies a sync reply's text; false (logged) when it cannot be used.
    bool applyReply(const std::string& body);
    void finish(const SyncedDelegate& callback, bool success);

    static inline SyncedData* live_ = nullptr;
    bool isReady_ = false;
    bool isSyncing_ = false;
    bool isSynced_ = false;
    uint8_t carried_ = AllFields;
};

void to_json(Json& j, const SyncedData& r);
/// Fails (throws, as every record read does) on a field of the wrong kind; missing fields read as above.
void from_json(const Json& j, SyncedData& r);

/// The sync reply.
struct SyncData {
    bool hasSettings = false;
    SyncedData settings;       // when hasSettings
    std::string settingsJson;  // the record as it came, which is what the game stores
    int userID = 0;
    bool hasPass = false;
    std::string pass;  // when hasPass
};
void from_json(const Json& j, SyncData& r);

/// A second record of the settings family; no exchange of the game uses it yet.
struct ServerSettings {
    int UserID = 0;
    std::string Country;
    std::vector<MultiPlayerGameType> GameTypes;
};
KS_JSON_RECORD(ServerSettings, UserID, Country, GameTypes)

}  // namespace ks
