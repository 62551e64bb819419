// The settings record: restoring it at start, applying records with and without their list and text fields,
// and the sync form.
#include "services/synced_data.h"

#include <gtest/gtest.h>

#include "data/constants.h"
#include "platform/l10n/localization.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

class SyncedDataTest : public ServicesTest {};

// Reads a record for a test that expects it to be valid. A function that returns a value cannot
// use a fatal assertion, so an unreadable record is marked as a failure and an empty record is
// returned for the test to continue with.
SyncedData readSettings(const std::string& json) {
    Result<SyncedData> r = readRecord<SyncedData>(json);
    if (!r) ADD_FAILURE() << r.error() << " in " << json;
    return r ? *r : SyncedData{};
}

TEST_F(SyncedDataTest, ARecordAppliesItsNumbersAlwaysAndItsListsAndTextsOnlyWhenItCarriesThem) {
    struct Case {
        const char* what;
        const char* record;
        size_t rooms;  // the built-in record has 4
        bool multiplayer;
        int carLimit;
        std::string country;
    };
    // A missing number or flag is applied as 0 or false: the third record has no
    // multiplayerCarLimit and ends with 0. Lists and texts differ: when absent or null they keep
    // the 4 built-in rooms and "US". An empty list does count as carried, so the last record
    // leaves 0 rooms.
    const Case cases[] = {
        {"everything",
         R"({"gameTypes":[{"RoomID":9,"Name":"Dune","Level":"desert","TargetDistance":3,"Bet":100}],
            "freeOffers":[],"multiplayerEnabled":true,"multiplayerCarLimit":5,"countryCode":"DE",
            "countryName":"Germany","versionCode":72})",
         1, true, 5, "DE"},
        {"no rooms keeps the rooms",
         R"({"multiplayerEnabled":true,"multiplayerCarLimit":3,"versionCode":72})", 4, true, 3, "US"},
        {"null rooms keep the rooms", R"({"gameTypes":null,"countryCode":null,"multiplayerEnabled":true})", 4,
         true, 0, "US"},
        {"no flag turns multiplayer off", R"({"gameTypes":[],"countryCode":"TR"})", 0, false, 0, "TR"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new built-in record, since "kept" can only be told from
        // "replaced" if the values before are known.
        SyncedData settings = SyncedData::builtIn();
        settings.SetValuesWithObject(readSettings(c.record));
        EXPECT_EQ(settings.gameTypes.size(), c.rooms) << c.what;
        EXPECT_EQ(settings.multiplayerEnabled, c.multiplayer) << c.what;
        EXPECT_EQ(settings.multiplayerCarLimit, c.carLimit) << c.what;
        EXPECT_EQ(settings.countryCode, c.country) << c.what;
    }
}

TEST_F(SyncedDataTest, RoomsReadEveryFieldAndRefuseAColourChannelOutsideABytesRange) {
    SyncedData s = readSettings(R"({"gameTypes":[{"RoomID":4,"Name":"Desert Marathon","Level":"desert",
        "TargetPoint":0,"TargetDistance":8,"Bet":7500,"Color":{"r":214,"g":120,"b":36,"a":255},"Online":12}]})");
    ASSERT_EQ(s.gameTypes.size(), 1u);
    const MultiPlayerGameType& room = s.gameTypes[0];
    EXPECT_EQ(room.RoomID, 4);
    EXPECT_EQ(room.Name, "Desert Marathon");
    EXPECT_EQ(room.Level, "desert");
    EXPECT_EQ(room.TargetDistance, 8);
    EXPECT_EQ(room.Bet, 7500);
    EXPECT_EQ(room.Color, (Color32{214, 120, 36, 255}));
    EXPECT_EQ(room.Online, 12);

    // One byte holds 0 to 255, and 300 - 256 = 44 is what a plain narrowing would leave. The
    // reader must refuse the whole record instead.
    Result<SyncedData> wrapped = readRecord<SyncedData>(R"({"gameTypes":[{"Color":{"r":300}}]})");
    EXPECT_FALSE(wrapped) << "a red of 300 must not quietly become 44";
}

TEST_F(SyncedDataTest, OffersChangedFiresForEveryRecordAppliedAfterStartButNotForTheRestore) {
    int fired = 0;
    // Subscribing before Initialize() matters, because a notification sent during the restore
    // would otherwise go unseen and the check for 0 would prove nothing.
    Subscription token = SyncedData::offersChanged.subscribe([&] { ++fired; });
    store().setString(SyncedData::storageKey, R"({"freeOffers":[],"versionCode":72})");
    SyncedData settings = SyncedData::builtIn();
    settings.Initialize();
    EXPECT_EQ(fired, 0) << "restoring the stored record is not a change the store screen must hear of";
    // The empty list shows that the stored record was really applied, so the count of 0 does not
    // come from a restore that never took place.
    EXPECT_TRUE(settings.freeOffers.empty());
    // Neither of these two records carries offers and both are the same, yet each must fire once,
    // taking the count from 0 to 2.
    settings.SetValuesWithObject(readSettings(R"({"multiplayerEnabled":true})"));
    settings.SetValuesWithObject(readSettings(R"({"multiplayerEnabled":true})"));
    EXPECT_EQ(fired, 2) << "every applied reply rebuilds the offers, changed or not";
}

TEST_F(SyncedDataTest, InitializeRestoresKeepsOrDropsTheStoredRecord) {
    struct Case {
        const char* what;
        const char* stored;  // nullptr: nothing stored
        bool synced;
        bool keyKept;
        std::string countryName;
        bool logsError;
    };
    // The version decides what happens to readable text: 72 and 90 are restored, while 71 or no
    // version removes the key and leaves the built-in "United States". Broken text is logged but
    // stays stored. isSynced() is true whenever something was stored, even if it was then dropped
    // or could not be read.
    const Case cases[] = {
        {"first launch", nullptr, false, false, "United States", false},
        {"current record", R"({"countryName":"Turkey","versionCode":72})", true, true, "Turkey", false},
        {"newer record", R"({"countryName":"Japan","versionCode":90})", true, true, "Japan", false},
        {"outdated record", R"({"countryName":"Brazil","versionCode":71})", true, false, "United States",
         false},
        {"no version at all", R"({"countryName":"Brazil"})", true, false, "United States", false},
        {"broken text", "{not json", true, true, "United States", true},
    };
    for (const Case& c : cases) {
        // Several cases leave their record in the store, so the key is removed first. Without this
        // the result of a case would depend on the one before it.
        store().deleteKey(SyncedData::storageKey);
        if (c.stored) store().setString(SyncedData::storageKey, c.stored);
        Log::startCapture();
        SyncedData settings = SyncedData::builtIn();
        settings.Initialize();
        EXPECT_TRUE(settings.isReady()) << c.what;
        EXPECT_EQ(settings.isSynced(), c.synced) << c.what;
        EXPECT_EQ(store().hasKey(SyncedData::storageKey), c.keyKept) << c.what;
        EXPECT_EQ(settings.countryName, c.countryName) << c.what;
        // logLine() gives a negative number when the text was not logged, so the comparison turns
        // the search into yes or no.
        EXPECT_EQ(logLine("Settings deserilization error") >= 0, c.logsError) << c.what;
    }
}

TEST_F(SyncedDataTest, FormCarriesTheProfileInOrderWithOneCarFieldPerOwnedCar) {
    ApplicationController& app = createServices();
    ASSERT_TRUE(app.catalogueError.empty()) << app.catalogueError;
    profile().setUser_id(812);
    profile().setPass("p4ss");
    profile().setUsername("Ayla");
    profile().setWins(3);
    profile().setPushToken("tok-1");
    profile().setTickets(9);
    profile().setAppLink("link-7");
    profile().setMiniGameSpinCount(2);
    // Own the first and third car of the catalogue as well as what the start gives.
    profile().setCarPurchased(app.cars.at(2).model, true);
    // The expected cars are gathered from the catalogue itself, so the test does not depend on
    // which cars the start gives, only on their order.
    std::vector<std::string> owned;
    for (const CarData& car : app.cars)
        if (car.isPurchased()) owned.push_back(car.model);
    // With fewer than two owned cars, neither the repeated field nor its order would be tested.
    ASSERT_GE(owned.size(), 2u);

    // FormData() looks at the service's sign-in state each time it builds a form, so the same
    // profile gives a form without gpgs_id here and one with it further down.
    gameService_->signedIn = false;
    FormFields form = SyncedData::FormData();
    std::vector<std::string> names;
    for (auto& [n, v] : form) names.push_back(n);
    std::vector<std::string> expected = {
        "user_id", "pass",  "uuid",        "os",    "sync_type",           "name",
        "wins",    "token", "launchcount", "coins", "offer_app_completed", "tickets"};
    // The car fields sit between tickets and minigame_spin_count. With two owned cars the form has
    // 12 + 2 + 6 = 20 fields.
    for (size_t i = 0; i < owned.size(); ++i) expected.push_back("cars[]");
    for (const char* n :
         {"minigame_spin_count", "advertising_id", "referrer", "language", "version", "quality"})
        expected.push_back(n);
    EXPECT_EQ(names, expected) << "no gpgs_id while signed out";

    // Returns the first field of that name, which is why the repeated "cars[]" fields are gathered
    // separately below. The "<missing>" text keeps an absent field apart from an empty one.
    auto value = [&form](const std::string& name) {
        for (auto& [n, v] : form)
            if (n == name) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(value("user_id"), "812");
    EXPECT_EQ(value("pass"), "p4ss");
    EXPECT_EQ(value("uuid"), "0d6f3c2a-5b1e-4e8a-9c7d-112233445566");
    EXPECT_EQ(value("os"), "android");
    EXPECT_EQ(value("sync_type"), "ALL");
    EXPECT_EQ(value("name"), "Ayla");
    EXPECT_EQ(value("wins"), "3");
    EXPECT_EQ(value("token"), "tok-1");
    EXPECT_EQ(value("tickets"), "9");
    EXPECT_EQ(value("referrer"), "link-7");
    EXPECT_EQ(value("minigame_spin_count"), "2");
    EXPECT_EQ(value("language"), Localization::instance().currentLanguageCode());
    EXPECT_EQ(value("version"), std::to_string(Constants::versionCode));
    EXPECT_EQ(value("quality"), std::to_string(profile().qualityLevel()));
    std::vector<std::string> cars;
    for (auto& [n, v] : form)
        if (n == "cars[]") cars.push_back(v);
    EXPECT_EQ(cars, owned) << "owned cars in catalogue order";

    gameService_->signedIn = true;
    FormFields signedIn = SyncedData::FormData();
    // Guards the index below. Signed in, user_id, pass, uuid and os take places 0 to 3, gpgs_id
    // takes 4, and sync_type moves to 5.
    ASSERT_GT(signedIn.size(), 5u);
    EXPECT_EQ(signedIn[4], (std::pair<std::string, std::string>{"gpgs_id", "gs-7731"}))
        << "the game-service id follows \"os\" when signed in";
}

}  // namespace
}  // namespace ks::services_testing
