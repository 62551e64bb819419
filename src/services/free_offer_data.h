#pragma once
// One free-coin offer of the server settings: what the player does for it and how many coins it pays.
#include <string>

#include "data/enums.h"
#include "platform/json/json_record.h"

namespace ks {

struct FreeOfferData {
    int offerType = 0;  // a FreeOfferType; the store shows FBLIKE, SIGNIN, RATE and TWITTER offers
    int coins = 0;
    double revenue = 0;  // not read by the game
    // An app to install; not read by the offers the store shows.
    std::string appName, appPackage, appLink, appIcon;

    FreeOfferType type() const { return static_cast<FreeOfferType>(offerType); }
    bool operator==(const FreeOfferData&) const = default;
};
KS_JSON_RECORD(FreeOfferData, offerType, coins, revenue, appName, appPackage, appLink, appIcon)

}  // namespace ks
