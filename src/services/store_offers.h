#pragma once
// The store's offer rules apart from its screen: which offers are shown, and paying the offers that send the
// player out of the game (like, follow, rate) when the player comes back after more than five seconds of real
// time away. Nothing checks that the player really did it; each offer pays once per profile, whatever the
// player does with the back button, restarts or the clock.
#include <vector>

#include "services/free_offer_data.h"

namespace ks {

class StoreOffers {
  public:
    /// Real seconds away after which a return pays the started offers.
    static constexpr float awaySecondsToPay = 5;
    /// An app link still in the foreground after this long was not handled: the web page opens instead.
    static constexpr float appLinkSeconds = 3;

    /// The offers the store shows, in the settings' order: the four kinds the store knows, not completed.
    static std::vector<FreeOfferData> openOffers(const std::vector<FreeOfferData>& settingsOffers);

    /// The app went to the background at this real time.
    void applicationPaused(float realtime);
    /// The app came back: every started like, follow or rate offer among the rows is paid when the player
    /// was away long enough; returns the offers paid, in row order. A return too early pays nothing and
    /// leaves the offers started.
    std::vector<FreeOfferData> applicationResumed(float realtime, const std::vector<FreeOfferData>& rows);

    float timePaused = 0;  // real time of the last trip to the background; 0 = none
};

}  // namespace ks
