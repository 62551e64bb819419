#pragma once
// One free-coin offer of the server settings: what the player does for it and how many coins it pays, and
// whether the player has started it this run (the flags live only as long as the app runs) and completed it
// (kept in the profile, so it pays once per profile).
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

    /// One flag per kind for the whole app run (two offers of one kind share it); false for other kinds.
    bool offerStarted() const;
    void setOfferStarted(bool value) const;
    /// The profile's flag of the kind; false for kinds without one.
    bool offerCompleted() const;
    /// Pays the coins and sets the completed flag in one write, once: false (nothing paid) when the offer
    /// was completed already or its kind has no flag.
    bool pay() const;
    /// Every started flag back to false (a new run of the app; tests).
    static void resetStartedFlags();

  private:
    static inline bool offerFacebookStarted = false, offerSigninStarted = false, offerTwitterStarted = false,
                       offerRateStarted = false;
    static bool* startedFlag(FreeOfferType t);
};
KS_JSON_RECORD(FreeOfferData, offerType, coins, revenue, appName, appPackage, appLink, appIcon)

}  // namespace ks
