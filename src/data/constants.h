#pragma once
// Game-wide named constants: identity and version, the stat ceilings every upgrade step is based on, the
// achievement thresholds, the game-service ids, links and the game server's request paths. Ids and links
// live here and nowhere else, so a deployment changes them in one place.
#include <string_view>

namespace ks {

struct Constants {
    // Identity and version. versionCode is what the game server sees as "version".
    static constexpr std::string_view appName = "Kestrune";
    static constexpr int versionCode = 72;
    static constexpr std::string_view versionName = "1.6.2";
    static constexpr bool isROW = false;

    // Stat ceilings: the full length of the garage's stat bars, and the base of the upgrade steps (each level
    // adds 3 % of the ceiling).
    static constexpr float topMaxSpeed = 260.0f;
    static constexpr float topAcceleration = 100.0f;
    static constexpr float topHandling = 250.0f;
    static constexpr float topBraking = 250.0f;
    static constexpr float topNitro = 8.0f;

    // The coins a new profile starts with.
    static constexpr int startingCoins = 5000;
    /// The level a race runs on before the player has chosen one.
    static constexpr const char* defaultLevel = "desert";

    // Achievement thresholds: "achievement" + family + tier + unit word.
    static constexpr float achievementNoBrakeBronzeDuration = 20.0f;  // seconds without braking
    static constexpr float achievementNoBrakeSilverDuration = 50.0f;
    static constexpr float achievementNoBrakeGoldDuration = 90.0f;
    static constexpr int achievementAroundTheWorldBronzeMetres = 5000;
    static constexpr int achievementAroundTheWorldSilverMetres = 15000;
    static constexpr int achievementAroundTheWorldGoldMetres = 20000;
    static constexpr int achievementTheChampionBronzeScore = 10000;
    static constexpr int achievementTheChampionSilverScore = 50000;
    static constexpr int achievementTheChampionGoldScore = 100000;
    static constexpr int achievementOnFireBronzeCount = 10;  // score multiplier reached
    static constexpr int achievementOnFireSilverCount = 30;
    static constexpr int achievementOnFireGoldCount = 50;
    static constexpr float achievementCoffeeBreakBronzeDuration = 80.0f;  // seconds of one time-attack race
    static constexpr float achievementCoffeeBreakSilverDuration = 120.0f;
    static constexpr float achievementCoffeeBreakGoldDuration = 150.0f;
    static constexpr int achievementUndeathBronzeCount = 30;  // near passes in one race
    static constexpr int achievementUndeathSilverCount = 50;
    static constexpr int achievementUndeathGoldCount = 80;
    static constexpr int achievementRichieRichBronzeCount = 3;  // cars owned
    static constexpr int achievementRichieRichSilverCount = 5;
    static constexpr int achievementRichieRichGoldCount = 8;
    static constexpr int achievementRacerBronzeCount = 3;  // multiplayer races won
    static constexpr int achievementRacerSilverCount = 10;
    static constexpr int achievementRacerGoldCount = 30;

    // Achievement ids of the game service, one per family and tier.
    static constexpr std::string_view achievementNoBrakeBronze = "ach_nobrake_bronze";
    static constexpr std::string_view achievementNoBrakeSilver = "ach_nobrake_silver";
    static constexpr std::string_view achievementNoBrakeGold = "ach_nobrake_gold00";
    static constexpr std::string_view achievementAroundTheWorldBronze = "ach_aroundw_bronze";
    static constexpr std::string_view achievementAroundTheWorldSilver = "ach_aroundw_silver";
    static constexpr std::string_view achievementAroundTheWorldGold = "ach_aroundw_gold00";
    static constexpr std::string_view achievementTheChampionBronze = "ach_champio_bronze";
    static constexpr std::string_view achievementTheChampionSilver = "ach_champio_silver";
    static constexpr std::string_view achievementTheChampionGold = "ach_champio_gold00";
    static constexpr std::string_view achievementOnFireBronze = "ach_onfire0_bronze";
    static constexpr std::string_view achievementOnFireSilver = "ach_onfire0_silver";
    static constexpr std::string_view achievementOnFireGold = "ach_onfire0_gold00";
    static constexpr std::string_view achievementCoffeeBreakBronze = "ach_coffeeb_bronze";
    static constexpr std::string_view achievementCoffeeBreakSilver = "ach_coffeeb_silver";
    static constexpr std::string_view achievementCoffeeBreakGold = "ach_coffeeb_gold00";
    static constexpr std::string_view achievementUndeathBronze = "ach_undeath_bronze";
    static constexpr std::string_view achievementUndeathSilver = "ach_undeath_silver";
    static constexpr std::string_view achievementUndeathGold = "ach_undeath_gold00";
    static constexpr std::string_view achievementRichieRichBronze = "ach_richier_bronze";
    static constexpr std::string_view achievementRichieRichSilver = "ach_richier_silver";
    static constexpr std::string_view achievementRichieRichGold = "ach_richier_gold00";
    static constexpr std::string_view achievementRacerBronze = "ach_racer00_bronze";
    static constexpr std::string_view achievementRacerSilver = "ach_racer00_silver";
    static constexpr std::string_view achievementRacerGold = "ach_racer00_gold00";

    // Leaderboard ids.
    static constexpr std::string_view leaderboardOneWay = "lb_oneway_00000000";
    static constexpr std::string_view leaderboardTwoWay = "lb_twoway_00000000";
    static constexpr std::string_view leaderboardTimeAttack = "lb_timeattack_0000";
    static constexpr std::string_view leaderboardMaxDistance = "lb_maxdistance_000";

    // Event ids (counters of the game service).
    static constexpr std::string_view eventCoinsCollected = "ev_coinscollected0";
    static constexpr std::string_view eventMadeNearMisses = "ev_madenearmisses0";
    static constexpr std::string_view eventDrivedKilometers = "ev_drivedkilometer";
    static constexpr std::string_view eventDrivedHighSpeed = "ev_drivedhighspeed";
    static constexpr std::string_view eventPurchasedRim = "ev_purchasedrim000";
    static constexpr std::string_view eventPurchasedCar = "ev_purchasedcar000";
    static constexpr std::string_view eventPurchasedColor = "ev_purchasedcolor0";
    static constexpr std::string_view eventPurchasedVinyl = "ev_purchasedvinyl0";
    static constexpr std::string_view eventWonGame = "ev_wongame00000000";

    // Other values.
    static constexpr int guaranteedCar = 2;          // the prize-game spin that always wins a car
    static constexpr int pushIDInterval1 = 86400;    // 1 day, seconds
    static constexpr int pushIDInterval2 = 604800;   // 7 days
    static constexpr int pushIDInterval3 = 2592000;  // 30 days
    static constexpr int pushIDInterval5 = 172800;   // 2 days; there is no fourth interval
    static constexpr int ApplicationControllerDimensionControl = 1;
    static constexpr int ApplicationControllerDimensionCamera = 2;

    // Links.
    static constexpr std::string_view facebookPage = "kestrunegame";
    static constexpr std::string_view facebookPageID = "100000000000000";
    static constexpr std::string_view twitterHandle = "kestrunegame";
    static constexpr std::string_view googlePlusURL = "https://kestrune.example/store";
    static constexpr std::string_view marketURL = "market://details?id=com.kestrune.game";
    static constexpr std::string_view facebookAppLinkURL = "https://kestrune.example/applink";
    static constexpr std::string_view urlIntelligentRedirect = "https://kestrune.example/get";

    // Request paths on the game server; the base address is a setting of the game (default: the embedded
    // server). urlBundleSceneFile's {file} is the level id, and the bundle file extension follows it.
    static constexpr std::string_view urlSync = "/cmd/sync_v3";
    static constexpr std::string_view urlMultiplayerSaveGame = "/cmd/savegame2";
    static constexpr std::string_view urlMultiplayerFindGame = "/cmd/findgame_ios";
    static constexpr std::string_view urlMultiplayerCancelGame = "/cmd/cancelgame";
    static constexpr std::string_view urlMultiplayerRoomsOnline = "/cmd/rooms_online";
    static constexpr std::string_view urlBundleSceneFile = "/bundle/scene/{file}";
    static constexpr std::string_view sceneBundleExtension = ".ksbundle";
    static constexpr std::string_view urlLocalizationFile = "/static/localization/{version}.csv";
    static constexpr std::string_view urlLocalizationFacebookPreviewImage = "/static/img/fbpreview.jpg";
    static constexpr std::string_view urlGetBatch = "/cmd/getbatch";
    static constexpr std::string_view urlCheckBatch = "/cmd/checkbatch";
    static constexpr std::string_view urlSyncContacts = "/cmd/pb";
};

}  // namespace ks
